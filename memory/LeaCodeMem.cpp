#include "memory/LeaCodeMem.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "codefiles/CodeFiles.h"
#include "debugger/DebugRun.h"
#include "debugger/Listing.h"
#include "memory/LeaCodeXpnd.h"
#include "text/Hex.h"
#include "text/ParseNum.h"

namespace kiv::memory {

namespace {

constexpr uint16_t kCodeRamAdr = 0x3C00;
constexpr int32_t kCodeRamEnd = 0x4000;
constexpr size_t kCopyChunk = 128;
constexpr int32_t kFileSizes[4] = {128, 256, 368, 512};

std::string wordText(std::span<const uint8_t> img, size_t at) {
    return text::hexFixed(codeWord(img, at), 8);
}

std::string trimmed(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Each action that talks to the target starts with a clear block flag, so an
// earlier refusal does not silence it, and leaves it clear: a refusal shows
// its one message per action.
struct AccessScope {
    link::Link& link;
    explicit AccessScope(link::Link& l) : link(l) { link.AccBlocked = false; }
    ~AccessScope() { link.AccBlocked = false; }
};

}  // namespace

std::vector<std::string> romListing(const link::LeaCmdTable& labels, std::span<const uint8_t> rom) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < labels.kEntries; ++i)
        if (!labels.LeaCmdName[i].empty()) starts.push_back(size_t{labels.LeaCmdCode[i]} * 32);
    std::vector<std::string> lines;
    int codeLines = 0;
    for (size_t i = 0; i < labels.kEntries && codeLines < LeaCodeMem::kMaxCodeLines; ++i) {
        if (labels.LeaCmdName[i].empty()) continue;
        lines.emplace_back();
        lines.push_back(labels.LeaCmdName[i] + "   " + labels.LeaCmdBrief[i]);
        // Each command from its own start, so that a table out of ROM order
        // still lists each command's code under its own header.
        const size_t p0 = size_t{labels.LeaCmdCode[i]} * 32;
        size_t end = p0 + 128;
        for (size_t s : starts)
            if (s > p0 && s < end) end = s;
        end = std::min(end, rom.size());
        for (size_t p = p0; p + 32 <= end && codeLines < LeaCodeMem::kMaxCodeLines; p += 32, ++codeLines) {
            std::string line = "0x" + text::hexFixed(static_cast<uint32_t>(p), 4);
            for (size_t k = 0; k < 8; ++k) line += " " + wordText(rom, p + 4 * k);
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

std::vector<std::string> listingRowTexts(std::span<const uint8_t> code, uint16_t startAdr, bool suppressNops) {
    const debugger::Listing l = debugger::buildListing(code, kCodeRamAdr, startAdr, startAdr, suppressNops);
    std::vector<std::string> rows;
    for (const debugger::ListingRow& r : l.rows) rows.push_back(r.columnText);
    return rows;
}

LeaCodeMem::LeaCodeMem(link::Link& link, UiPort& ui, std::array<uint8_t, link::kLeaCodeImgSize>& LeaCodeImg,
                       std::array<uint8_t, link::kLeaRomImgSize>& LeaRomImg, const link::LeaCmdTable& labels)
    : m_link(link), m_ui(ui), m_code(LeaCodeImg), m_rom(LeaRomImg), m_labels(labels) {}

void LeaCodeMem::logTimed(const std::string& text) { m_ui.log(m_ui.timeOfDay() + ": " + text); }

void LeaCodeMem::formLoad() {
    link::Link::Operation hold(m_link, "Lea Code Memory");
    if (!hold) return;
    m_loaded = true;
    AccessScope acc(m_link);
    if (!m_link.AccFktLoaded) m_link.DnLdAccFkt();
    if (!RomUploaded) {
        // The upload logs its own line ("Uploading Rom-Code (30sec)") for its dots.
        if (m_view) m_view->uploadRunning(true);
        m_link.UpLdRomCode(m_rom);
        if (m_link.AccBlocked) m_ui.appendToLastLog(" Aborted");
        if (m_view) m_view->uploadRunning(false);
        // Marked even when it failed: Upload ROM Code retries.
        RomUploaded = true;
    }
    DispLeaRom();
    RamStart = kCodeRamAdr;
    RamLen = 0x100;
    if (m_view) m_view->viewTextsChanged();
    m_link.AccBlocked = false;
    m_link.UpLdRamCode(m_code);
    if (m_view) m_view->DispLeaRam();
}

// ---- ROM listing ----

void LeaCodeMem::DispLeaRom() {
    m_romPicker.clear();
    for (size_t i = 0; i < m_labels.kEntries; ++i)
        if (!m_labels.LeaCmdName[i].empty()) m_romPicker.push_back(m_labels.LeaCmdName[i] + " ");
    m_romLines = romListing(m_labels, m_rom);
    m_romTop = 0;
    if (m_view) {
        m_view->DispLeaRom();
        m_view->romScrolled();
    }
}

void LeaCodeMem::setRomTop(int line) {
    m_romTop = std::clamp(line, 0, std::max(0, static_cast<int>(m_romLines.size()) - 1));
}

void LeaCodeMem::scrollRomTo(uint16_t romByteAdr) {
    const uint32_t adr = std::min<uint32_t>(romByteAdr, kRomLastLine + 31u);
    // The code line whose 32 bytes hold the address; failing that, the last
    // code line below it.
    int best = -1;
    uint32_t bestStart = 0;
    for (size_t i = 0; i < m_romLines.size(); ++i) {
        const std::string& l = m_romLines[i];
        if (l.compare(0, 2, "0x") != 0) continue;
        const uint32_t start = *text::hexValue(std::string_view(l).substr(2, 4));
        if (start <= adr && adr < start + 32) {
            best = static_cast<int>(i);
            break;
        }
        if (start <= adr && (best < 0 || start > bestStart)) {
            best = static_cast<int>(i);
            bestStart = start;
        }
    }
    if (best < 0) return;
    m_romTop = best;
    if (m_view) m_view->romScrolled();
}

void LeaCodeMem::cmbRomStart_Click(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_romPicker.size()) return;
    const std::string& label = m_romPicker[static_cast<size_t>(index)];
    for (size_t i = 0; i < m_romLines.size(); ++i) {
        if (m_romLines[i].compare(0, label.size(), label) == 0) {
            m_romTop = static_cast<int>(i);
            if (m_view) m_view->romScrolled();
            return;
        }
    }
}

void LeaCodeMem::cmbRomStart_Enter(const std::string& text) {
    const auto v = text::ParseNum(trimmed(text), 16);
    if (!v || *v < 0) {
        m_ui.message("Not a ROM address: " + text);
        return;
    }
    scrollRomTo(static_cast<uint16_t>(std::min<int32_t>(*v, 0x2FFF)));
}

uint16_t LeaCodeMem::copySource() const {
    // Headers, blank lines and anything else not a code line are passed
    // over to the next code line.
    for (size_t i = static_cast<size_t>(std::max(0, m_romTop)); i < m_romLines.size(); ++i) {
        const std::string& l = m_romLines[i];
        if (l.compare(0, 2, "0x") == 0) return static_cast<uint16_t>(*text::hexValue(std::string_view(l).substr(2, 4)));
    }
    return 0;
}

// ---- RAM grid ----

uint16_t LeaCodeMem::drawnStart() const {
    const int32_t s = std::clamp<int32_t>(viewStartOrDefault(), kCodeRamAdr, 0x3FE0);
    return static_cast<uint16_t>(s & ~31);
}

std::vector<RamRow> LeaCodeMem::ramRows() const {
    const uint16_t start = drawnStart();
    const int32_t len = std::min<int32_t>((std::max<int32_t>(RamLen, 0) + 31) / 32 * 32, 512);
    std::vector<RamRow> rows;
    for (int r = 0; r < 8 && 32 * r < len && start + 32 * r < kCodeRamEnd; ++r) {
        const uint16_t adr = static_cast<uint16_t>(start + 32 * r);
        RamRow row{kRowY + kRowDy * r, "0x" + text::hexFixed(adr, 4), {}};
        for (size_t k = 0; k < 8; ++k) row.words[k] = wordText(m_code, adr - kCodeRamAdr + 4 * k);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string LeaCodeMem::ramStartText() const { return text::hexText(static_cast<uint32_t>(viewStartOrDefault())); }
std::string LeaCodeMem::ramLenText() const { return text::hexText(static_cast<uint32_t>(RamLen)); }

void LeaCodeMem::cmbRamStart_Click(int index) {
    if (index < 0 || index > 7) return;
    RamStart = kCodeRamAdr + 128 * index;
    if (m_view) m_view->DispLeaRam();
}

void LeaCodeMem::cmbCRamLen_Click(int index) {
    if (index < 0 || index > 3) return;
    RamLen = 128 * (index + 1);
    if (m_view) m_view->DispLeaRam();
}

bool LeaCodeMem::cmbRamStart_Enter(const std::string& text) {
    const auto v = text::ParseNum(trimmed(text), 16);
    if (!v || *v < kCodeRamAdr || *v > 0x3FFC || *v % 4 != 0) {
        m_ui.message("Lea Code RAM start must be a word address from 3C00 to 3FFC: " + text);
        if (m_view) m_view->viewTextsChanged();
        return false;
    }
    RamStart = *v;
    if (m_view) m_view->DispLeaRam();
    return true;
}

bool LeaCodeMem::cmbCRamLen_Enter(const std::string& text) {
    const auto v = text::ParseNum(trimmed(text), 16);
    if (!v || *v < 4 || *v > 0x400) {
        m_ui.message("Lea Code RAM length must be from 4 to 400 bytes (hex): " + text);
        if (m_view) m_view->viewTextsChanged();
        return false;
    }
    RamLen = *v;
    if (m_view) m_view->DispLeaRam();
    return true;
}

void LeaCodeMem::btnCRamRef_Click() {
    {
        link::Link::Operation hold(m_link, "Refresh Lea Code RAM");
        if (!hold) return;
        AccessScope acc(m_link);
        m_link.UpLdRamCode(m_code);
    }
    if (m_view) {
        m_view->viewTextsChanged();
        m_view->DispLeaRam();
    }
}

// ---- Writes to the target ----

void LeaCodeMem::writeRam(uint16_t adr, size_t count) {
    codefiles::LinkCodeTarget target(m_link);
    for (size_t off = 0; off < count; off += kCopyChunk) {
        const size_t n = std::min(kCopyChunk, count - off);
        const size_t i = adr + off - kCodeRamAdr;
        target.writeBlock(static_cast<uint16_t>(adr + off), std::span<const uint8_t>(m_code).subspan(i, n));
    }
}

void LeaCodeMem::copyFromRom(bool expand) {
    link::Link::Operation hold(m_link, expand ? "Expand2Ram" : "Copy2Ram");
    if (!hold) return;
    AccessScope acc(m_link);
    const uint16_t start = viewStartOrDefault();
    RamStart = start;
    RamLen = (std::max<int32_t>(RamLen, 0) + 3) / 4 * 4;
    size_t src = copySource();
    const size_t dst = start - kCodeRamAdr;
    const size_t len = static_cast<size_t>(RamLen);
    size_t n = 0;
    if (!expand) {
        n = std::min({len, m_rom.size() - src, m_code.size() - dst});
        std::copy_n(m_rom.begin() + static_cast<std::ptrdiff_t>(src), n,
                    m_code.begin() + static_cast<std::ptrdiff_t>(dst));
    } else {
        // Each ROM word followed by a filler; only the words written here
        // get their loop length corrected.
        while (n < len && src + 4 <= m_rom.size() && dst + n + 4 <= m_code.size()) {
            putCodeWord(m_code, dst + n, expandLoop(codeWord(m_rom, src)));
            src += 4;
            n += 4;
            if (n >= len || dst + n + 4 > m_code.size()) break;
            putCodeWord(m_code, dst + n, kNopWord);
            n += 4;
        }
    }
    writeRam(start, n);
    if (m_view) m_view->DispLeaRam();
    refreshDebuggerView();
}

void LeaCodeMem::btnCopyCode_Click() { copyFromRom(false); }
void LeaCodeMem::btnExp2Ram_Click() { copyFromRom(true); }

// ---- One RAM word ----

std::optional<std::string> LeaCodeMem::grid_MouseMove(double x, double y) const {
    if (x < kWordX || x >= kGridRight || y < kRowY || y >= kGridBottom) return std::nullopt;
    const int col = static_cast<int>((x - kWordX) / kWordDx);
    const int row = static_cast<int>((y - kRowY) / kRowDy);
    return "0x" + text::hexText(drawnStart() + 32u * static_cast<uint32_t>(row) + 4u * static_cast<uint32_t>(col));
}

std::optional<EditBox> LeaCodeMem::grid_MouseUp(double x, double y) {
    if (x < kWordX || x >= kGridRight || y < kRowY || y >= kGridBottom) return std::nullopt;
    const int col = static_cast<int>((x - kWordX) / kWordDx);
    const int row = static_cast<int>((y - kRowY) / kRowDy);
    const int32_t adr = drawnStart() + 32 * row + 4 * col;
    if (adr >= kCodeRamEnd) return std::nullopt;
    RamEditAdr = adr;
    return EditBox{static_cast<uint16_t>(adr), kWordX + kWordDx * col, kRowY + kRowDy * row};
}

bool LeaCodeMem::txtLRamWr_Enter(const std::string& text) {
    const std::string t = trimmed(text);
    const auto v = text::hexValue(t);
    if (!v || RamEditAdr < kCodeRamAdr || RamEditAdr + 4 > kCodeRamEnd) {
        m_ui.message("Not a Lea code word (1 to 8 hex digits): " + text);
        return false;
    }
    link::Link::Operation hold(m_link, "Write Lea Code RAM");
    if (!hold) return false;
    AccessScope acc(m_link);
    putCodeWord(m_code, static_cast<size_t>(RamEditAdr - kCodeRamAdr), *v);
    writeRam(static_cast<uint16_t>(RamEditAdr), 4);
    if (m_view) m_view->DispLeaRam();
    return true;
}

// ---- Action menu ----

void LeaCodeMem::mnuAUpload_Click() {
    link::Link::Operation hold(m_link, "Upload ROM Code");
    if (!hold) return;
    if (!m_link.AccFktLoaded) m_link.DnLdAccFkt();
    if (m_view) m_view->uploadRunning(true);
    m_link.UpLdRomCode(m_rom);
    if (m_view) m_view->uploadRunning(false);
    if (m_link.AccBlocked) m_ui.appendToLastLog(" Aborted");
    else RomUploaded = true;
    m_link.AccBlocked = false;
    if (m_loaded) DispLeaRom();
}

void LeaCodeMem::raiseDownload(size_t end) {
    if (!m_run) return;
    m_run->CodeDirty = true;
    m_run->DnLdEnd = std::max<int16_t>(m_run->DnLdEnd, static_cast<int16_t>(end));
}

void LeaCodeMem::mnuAXpnd_Click() {
    applyLayout(expandCode(m_code, viewStartOrDefault(), static_cast<size_t>(std::max(RamLen, 0))));
}

void LeaCodeMem::mnuAComp_Click() {
    applyLayout(compactCode(m_code, viewStartOrDefault(), static_cast<size_t>(std::max(RamLen, 0))));
}

// Expand and Compact end alike: a refusal is shown; otherwise the changed
// words reach the target at the next step and both views redraw.
void LeaCodeMem::applyLayout(const LayoutResult& r) {
    if (!r.ok()) {
        m_ui.message(r.refusal);
        return;
    }
    raiseDownload(r.end);
    refreshDebuggerView();
    if (m_view && shown) m_view->DispLeaRam();
}

void LeaCodeMem::refreshDebuggerView() {
    if (refreshDebugger) refreshDebugger();
}

// ---- File menu ----

void LeaCodeMem::afterLoad() {
    refreshDebuggerView();
    if (m_view && shown) m_view->DispLeaRam();
}

bool LeaCodeMem::mnuLDump_Click(const std::string& path) {
    if (path.empty()) return false;
    std::string error;
    const auto bytes = codefiles::readCodeFile(path, error);
    if (!bytes) {
        m_ui.message("Cannot load " + error);
        return false;
    }
    std::istringstream in(*bytes);
    uint16_t start = 0x3C00;
    size_t limit = 128;
    if (RamStart >= kCodeRamAdr) {
        start = static_cast<uint16_t>(RamStart);
        limit = static_cast<size_t>(std::max(RamLen, 0));
    } else if (m_run) {
        start = m_run->CmdStartAdr;
        limit = static_cast<size_t>(kFileSizes[std::clamp(m_run->optSiz, 0, 3)]);
    }
    link::Link::Operation hold(m_link, "Load Hex Dump");
    if (!hold) return false;
    codefiles::LoadResult r;
    {
        AccessScope acc(m_link);
        codefiles::LinkCodeTarget target(m_link);
        r = codefiles::loadHexDump(in, m_code, start, limit, target);
    }
    if (!r.error.empty()) m_ui.message(r.error);
    afterLoad();
    return r.error.empty();
}

bool LeaCodeMem::mnuLLCode_Click(const std::string& path) {
    if (path.empty()) return false;
    std::string error;
    const auto bytes = codefiles::readCodeFile(path, error);
    if (!bytes) {
        m_ui.message("Cannot load " + error);
        return false;
    }
    std::istringstream in(*bytes);
    link::Link::Operation hold(m_link, "Load Block Code");
    if (!hold) return false;
    codefiles::LoadResult r;
    {
        AccessScope acc(m_link);
        codefiles::LinkCodeTarget target(m_link);
        r = codefiles::loadBlockCode(in, m_code, target);
    }
    if (!r.error.empty()) m_ui.message(r.error);
    afterLoad();
    return r.error.empty();
}

void LeaCodeMem::mnuSD_Click(const std::string& path) {
    if (path.empty()) return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        m_ui.message("Cannot write " + path);
        return;
    }
    uint16_t start = 0x3C00;
    size_t count = 128;
    if (shown && RamStart >= kCodeRamAdr) {
        start = static_cast<uint16_t>(RamStart);
        count = static_cast<size_t>(std::max(RamLen, 0));
    } else if (m_run) {
        start = m_run->CmdStartAdr;
        count = static_cast<size_t>(kFileSizes[std::clamp(m_run->optSiz, 0, 3)]);
    }
    codefiles::saveHexDump(out, path, m_ui.dateText(), m_ui.timeOfDay(), m_code, start, count);
}

void LeaCodeMem::mnuSW_Click(const std::string& path) {
    if (path.empty()) return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        m_ui.message("Cannot write " + path);
        return;
    }
    const uint16_t start = m_run ? m_run->CmdStartAdr : kCodeRamAdr;
    const bool suppress = m_run && m_run->SupprNops;
    codefiles::saveWideListing(out, path, m_ui.dateText(), m_ui.timeOfDay(), listingRowTexts(m_code, start, suppress));
}

}  // namespace kiv::memory
