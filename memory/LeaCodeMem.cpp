/*
 * Model behind the Lea Code Memory window. It keeps a listing of the PC copy of the ROM grouped by
 * command labels and a grid of up to eight 32-byte rows of code RAM from 3C00h. Its actions copy,
 * expand, compact or edit the code and load or save it as files. Edits go into the shared
 * CodeImage, which keeps bytes pending until sent is called for them after a write the target did
 * not refuse. The image's change notice redraws the grid. Each target action holds a link
 * Operation and then an AccessScope, and the view is told what to redraw through DispLeaRom,
 * DispLeaRam, romScrolled and viewTextsChanged.
 */
#include "memory/LeaCodeMem.h"

#include <algorithm>
#include <sstream>

#include "codefiles/CodeFiles.h"
#include "debugger/DebugRun.h"
#include "debugger/Listing.h"
#include "memory/LeaCodeXpnd.h"
#include "text/Hex.h"
#include "text/ParseNum.h"
#include "text/SaveBeside.h"
#include "text/Trim.h"

namespace kiv::memory {

namespace {

constexpr uint16_t kCodeRamAdr = 0x3C00;
// One past the last code RAM byte: code RAM is 3C00h..3FFFh, 1024 bytes.
constexpr int32_t kCodeRamEnd = 0x4000;
// Writes to the target go in pieces of at most this many bytes.
constexpr size_t kCopyChunk = 128;
// Bytes saved or loaded for each run size option optSiz 0..3 when the window is not shown.
constexpr int32_t kFileSizes[4] = {128, 256, 368, 512};

std::string wordText(std::span<const uint8_t> img, size_t at) {
    return text::hexFixed(codeWord(img, at), 8);
}

// Each action that talks to the target starts with a clear block flag, so an
// earlier refusal does not silence it, and leaves it clear: a refusal shows
// its one message per action.
struct AccessScope {
    link::Link& link;
    // Every access of the window runs the access routines: a target
    // connected since the window opened (a restarted one) gets them first.
    explicit AccessScope(link::Link& l) : link(l) {
        link.AccBlocked = false;
        if (!link.AccFktLoaded) link.DnLdAccFkt();
    }
    ~AccessScope() { link.AccBlocked = false; }
};

}  // namespace

// Each named table entry gives a blank line, a header of name and brief, and its code. The code
// runs from its code number times 32 up to the next start above it or the ROM end, as lines of an
// address and eight words. Example: codes 2 and 5 give lines at 0x0040, 0x0060 and 0x0080 for the
// first command. kMaxCodeLines caps code lines over the whole listing, not per command.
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
        size_t end = rom.size();
        for (size_t s : starts)
            if (s > p0 && s < end) end = s;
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

LeaCodeMem::LeaCodeMem(link::Link& link, UiPort& ui, CodeImage& LeaCodeImg,
                       std::array<uint8_t, link::kLeaRomImgSize>& LeaRomImg, const link::LeaCmdTable& labels)
    : m_link(link), m_ui(ui), m_img(LeaCodeImg), m_code(LeaCodeImg.bytes()), m_rom(LeaRomImg), m_labels(labels) {
    // Whoever changed the code, the grid shows it (and what is pending).
    m_imgSub = m_img.subscribe([this](const CodeChange&) {
        if (m_view && shown) m_view->DispLeaRam();
    });
}

void LeaCodeMem::logTimed(const std::string& text) { m_ui.log(m_ui.timeOfDay() + ": " + text); }

void LeaCodeMem::formLoad() {
    link::Link::Operation hold(m_link, "Lea Code Memory");
    if (!hold) return;
    m_loaded = true;
    // The AccessScope comes after the Operation, so its destructor clears the block flag before
    // the operation ends.
    AccessScope acc(m_link);
    // The ROM is uploaded once per model, at the first opening; later openings only rebuild the
    // listing from the PC copy.
    if (!RomUploaded) {
        // The upload logs its own line ("Uploading Rom-Code (30sec)") for its dots
        // and, when it is cut short, " Aborted".
        if (m_view) m_view->uploadRunning(true);
        m_link.UpLdRomCode(m_rom);
        if (m_view) m_view->uploadRunning(false);
        // Marked even when it failed: Upload ROM Code retries.
        RomUploaded = true;
    }
    DispLeaRom();
    RamStart = kCodeRamAdr;
    RamLen = 0x100;
    if (m_view) m_view->viewTextsChanged();
    // Clears a refusal left by the ROM upload, so the code RAM read below starts with a clear
    // flag.
    m_link.AccBlocked = false;
    // The target's code would replace changes it has not received yet.
    if (const CodeRange p = m_img.pending(); !p.empty()) {
        logTimed("Lea Code Memory: the code at " + p.text() +
                 " has changes the target has not received yet; they are kept (the next debug step sends them), "
                 "Refresh reads the target's code");
    } else {
        uploadCodeRam(m_link, m_img);
    }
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
    // Addresses past the last code line's 32 bytes are pulled back to its last byte, so a far
    // address lands on the last line.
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
        // Without an exact line, the highest code line starting below the address wins. Example:
        // with code lines only at 0x0040 and 0x0060, address 0x0090 lands on 0x0060.
        if (start <= adr && (best < 0 || start > bestStart)) {
            best = static_cast<int>(i);
            bestStart = start;
        }
    }
    // With no code line at or below the address the listing stays where it is.
    if (best < 0) return;
    m_romTop = best;
    if (m_view) m_view->romScrolled();
}

void LeaCodeMem::cmbRomStart_Click(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_romPicker.size()) return;
    const std::string& label = m_romPicker[static_cast<size_t>(index)];
    for (size_t i = 0; i < m_romLines.size(); ++i) {
        // Picker entries end in a space, so a name matches its own header (name followed by three
        // spaces) and not a longer name beginning with the same letters.
        if (m_romLines[i].compare(0, label.size(), label) == 0) {
            m_romTop = static_cast<int>(i);
            if (m_view) m_view->romScrolled();
            return;
        }
    }
}

void LeaCodeMem::cmbRomStart_Enter(const std::string& text) {
    const auto v = text::ParseNum(text::trimmed(text, " "), 16);
    if (!v || *v < 0) {
        m_ui.message("Not a ROM address: " + text);
        return;
    }
    // Negative or unparsable text is refused; anything above 2FFFh is clamped to it.
    scrollRomTo(static_cast<uint16_t>(std::min<int32_t>(*v, 0x2FFF)));
}

uint16_t LeaCodeMem::copySource() const {
    // Headers, blank lines and anything else not a code line are passed
    // over to the next code line.
    for (size_t i = static_cast<size_t>(std::max(0, m_romTop)); i < m_romLines.size(); ++i) {
        const std::string& l = m_romLines[i];
        if (l.compare(0, 2, "0x") == 0) return static_cast<uint16_t>(*text::hexValue(std::string_view(l).substr(2, 4)));
    }
    // Zero when no code line follows the top line, so a copy then starts at the ROM's first byte.
    return 0;
}

// ---- RAM grid ----

uint16_t LeaCodeMem::drawnStart() const {
    // The start is clamped to 3C00h..3FE0h, then rounded down to a row boundary. Example: 3C44h
    // gives 3C40h, and 3FFCh gives 3FE0h.
    const int32_t s = std::clamp<int32_t>(viewStartOrDefault(), kCodeRamAdr, 0x3FE0);
    return static_cast<uint16_t>(s & ~31);
}

std::vector<RamRow> LeaCodeMem::ramRows() const {
    const uint16_t start = drawnStart();
    // The length is rounded up to whole 32-byte rows and capped at 512; the loop also stops at
    // eight rows and at the end of code RAM. Example: RamLen 44h (68) gives 96, three rows.
    const int32_t len = std::min<int32_t>((std::max<int32_t>(RamLen, 0) + 31) / 32 * 32, 512);
    std::vector<RamRow> rows;
    for (int r = 0; r < 8 && 32 * r < len && start + 32 * r < kCodeRamEnd; ++r) {
        const uint16_t adr = static_cast<uint16_t>(start + 32 * r);
        RamRow row{kRowY + kRowDy * r, "0x" + text::hexFixed(adr, 4), {}, {}};
        for (size_t k = 0; k < 8; ++k) {
            const size_t i = adr - kCodeRamAdr + 4 * k;
            row.words[k] = wordText(m_code, i);
            // A word shows as pending when any one of its four bytes is.
            row.pending[k] = m_img.pendingAt(i) || m_img.pendingAt(i + 1) || m_img.pendingAt(i + 2) || m_img.pendingAt(i + 3);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string LeaCodeMem::pendingNote() const {
    const CodeRange p = m_img.pending();
    if (p.empty()) return {};
    return "Red: not on the target yet (in " + p.text() + "); the next debug step sends it";
}

std::string LeaCodeMem::ramStartText() const { return text::hexText(static_cast<uint32_t>(viewStartOrDefault())); }
std::string LeaCodeMem::ramLenText() const { return text::hexText(static_cast<uint32_t>(RamLen)); }

void LeaCodeMem::cmbRamStart_Click(int index) {
    if (index < 0 || index > 7) return;
    // The presets are 128 bytes apart: index 3 gives 3D80h.
    RamStart = kCodeRamAdr + 128 * index;
    if (m_view) m_view->DispLeaRam();
}

void LeaCodeMem::cmbCRamLen_Click(int index) {
    if (index < 0 || index > 3) return;
    RamLen = 128 * (index + 1);
    if (m_view) m_view->DispLeaRam();
}

bool LeaCodeMem::cmbRamStart_Enter(const std::string& text) {
    const auto v = text::ParseNum(text::trimmed(text, " "), 16);
    // The start must be a word address inside code RAM; on refusal the view's texts are reset to
    // the current values.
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
    const auto v = text::ParseNum(text::trimmed(text, " "), 16);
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
    // Pending changes would be overwritten by the target's code, so the user must agree first.
    if (const CodeRange p = m_img.pending(); !p.empty() &&
        !m_ui.askYesNo("The code at " + p.text() +
                       " has changes the target has not received yet. Replace them with the target's code?")) {
        return;
    }
    {
        link::Link::Operation hold(m_link, "Refresh Lea Code RAM");
        if (!hold) return;
        AccessScope acc(m_link);
        uploadCodeRam(m_link, m_img);
    }
    if (m_view) {
        m_view->viewTextsChanged();
        m_view->DispLeaRam();
    }
}

// ---- Writes to the target ----

void LeaCodeMem::writeRam(uint16_t adr, size_t count) {
    // Sends the image bytes of code RAM address adr onward in 128-byte pieces. Example: count 300
    // sends 128, 128 and 44 bytes. adr must be at least 3C00h, and adr + count must stay inside
    // the image.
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
    // RamStart is fixed to the start in use, and RamLen rounded up to whole words (5 becomes 8).
    RamStart = start;
    RamLen = (std::max<int32_t>(RamLen, 0) + 3) / 4 * 4;
    size_t src = copySource();
    const size_t dst = start - kCodeRamAdr;
    const size_t len = static_cast<size_t>(RamLen);
    std::vector<uint8_t> out;
    if (!expand) {
        // A plain copy is limited by the length, the ROM left from src and the image left from
        // dst.
        const size_t n = std::min({len, m_rom.size() - src, m_code.size() - dst});
        out.assign(m_rom.begin() + static_cast<std::ptrdiff_t>(src), m_rom.begin() + static_cast<std::ptrdiff_t>(src + n));
    } else {
        // Each ROM word followed by a filler; only the words written here
        // get their loop length corrected.
        const auto put = [&out](uint32_t w) {
            for (size_t k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(w >> (8 * k)));
        };
        // Each ROM word is followed by kNopWord, so len bytes hold len / 8 ROM words. Example: len
        // 16 gives word, filler, word, filler. The filler is dropped when it would pass len or the
        // image end.
        while (out.size() < len && src + 4 <= m_rom.size() && dst + out.size() + 4 <= m_code.size()) {
            const uint32_t w = codeWord(m_rom, src);
            if (loopTooLong(w)) logTimed("Expand2Ram: " + loopNote(static_cast<uint16_t>(start + out.size()), w));
            put(expandLoop(w));
            src += 4;
            if (out.size() >= len || dst + out.size() + 4 > m_code.size()) break;
            put(kNopWord);
        }
    }
    m_img.replace(dst, out, expand ? "Expand2Ram" : "Copy2Ram");
    writeRam(start, out.size());
    // A refused write leaves the bytes pending (red) for the next debug step. The flag is read
    // here, before the AccessScope's destructor clears it at the end of the function.
    if (!m_link.AccBlocked) m_img.sent({dst, dst + out.size()});
    if (m_view) m_view->DispLeaRam();
    refreshDebuggerView();
}

void LeaCodeMem::btnCopyCode_Click() { copyFromRom(false); }
void LeaCodeMem::btnExp2Ram_Click() { copyFromRom(true); }

// ---- One RAM word ----

std::optional<std::string> LeaCodeMem::grid_MouseMove(double x, double y) const {
    // Hit-tests the grid in twips for the hover text. Example: column 2 of row 1 names
    // drawnStart() + 32 + 8.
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
    // Rows past code RAM's end take no edit box.
    if (adr >= kCodeRamEnd) return std::nullopt;
    RamEditAdr = adr;
    return EditBox{static_cast<uint16_t>(adr), kWordX + kWordDx * col, kRowY + kRowDy * row};
}

bool LeaCodeMem::txtLRamWr_Enter(const std::string& text) {
    const std::string t(text::trimmed(text, " "));
    const auto v = text::hexValue(t);
    // The edit address comes from the last grid_MouseUp; it must leave a whole word inside code
    // RAM.
    if (!v || RamEditAdr < kCodeRamAdr || RamEditAdr + 4 > kCodeRamEnd) {
        m_ui.message("Not a Lea code word (1 to 8 hex digits): " + text);
        return false;
    }
    link::Link::Operation hold(m_link, "Write Lea Code RAM");
    if (!hold) return false;
    AccessScope acc(m_link);
    const size_t at = static_cast<size_t>(RamEditAdr - kCodeRamAdr);
    m_img.putWord(at, *v, "Code RAM Word");
    writeRam(static_cast<uint16_t>(RamEditAdr), 4);
    if (!m_link.AccBlocked) m_img.sent({at, at + 4});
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
    // Unlike formLoad, the menu marks the ROM uploaded only when the target did not refuse.
    if (!m_link.AccBlocked) RomUploaded = true;
    m_link.AccBlocked = false;
    // The listing is rebuilt only once the window has been opened; formLoad builds it otherwise.
    if (m_loaded) DispLeaRom();
}

void LeaCodeMem::mnuAXpnd_Click() { layout(true); }
void LeaCodeMem::mnuAComp_Click() { layout(false); }

// Expand and Compact work on a copy: a refusal leaves LeaCodeImg as it was,
// a conversion replaces the range at once, to be downloaded with the next
// step; the views redraw from the change notice.
void LeaCodeMem::layout(bool expand) {
    // The conversion works on a copy, so a refusal leaves the image untouched.
    CodeImage::Bytes work = m_code;
    const uint16_t start = viewStartOrDefault();
    const size_t len = static_cast<size_t>(std::max(RamLen, 0));
    const LayoutResult r = expand ? expandCode(work, start, len) : compactCode(work, start, len);
    for (const std::string& note : r.notes) logTimed((expand ? "Expand: " : "Compact: ") + note);
    if (!r.ok()) {
        m_ui.message(r.refusal);
        return;
    }
    // Only the converted range is replaced; it stays pending until a later download.
    m_img.replace(r.begin, std::span<const uint8_t>(work).subspan(r.begin, r.end - r.begin), expand ? "Expand" : "Compact");
}

void LeaCodeMem::refreshDebuggerView() {
    if (refreshDebugger) refreshDebugger();
}

// ---- File menu ----

FileRange LeaCodeMem::fileRange() const {
    FileRange r;
    int32_t start = kCodeRamAdr, len = 128;
    // The range comes from the shown window's start and length. Failing that, it comes from the
    // run's command start and size option, and lastly it is 3C00h with 128 bytes.
    if (shown && RamStart >= kCodeRamAdr) {
        start = RamStart;
        len = RamLen;
    } else if (m_run) {
        start = m_run->CmdStartAdr;
        len = kFileSizes[std::clamp(m_run->optSiz, 0, 3)];
    }
    if (start < kCodeRamAdr || start > 0x3FFC || start % 4 != 0) {
        r.error = "The selected command 0x" + text::hexFixed(static_cast<uint32_t>(start), 4) +
                  " lies outside Lea Code RAM (0x3C00..0x3FFC); choose a command or open the Lea Code Memory window";
        return r;
    }
    r.start = static_cast<uint16_t>(start);
    // Whole words, so that every word saved is loaded back.
    r.bytes = std::min<size_t>((static_cast<size_t>(std::max(len, 0)) + 3) / 4 * 4, kCodeRamEnd - start);
    return r;
}

void LeaCodeMem::afterLoad() {
    refreshDebuggerView();
    if (m_view && shown) m_view->DispLeaRam();
}

// The loaded bytes replace the image; the words the target took are no
// longer pending.
void LeaCodeMem::applyLoaded(const CodeImage::Bytes& loaded, const std::vector<uint16_t>& stored) {
    m_img.replace(0, loaded, "Load");
    if (m_link.AccBlocked) return;
    // Each stored address marks its four bytes as sent, as image offsets from 3C00h.
    for (uint16_t adr : stored) m_img.sent({size_t{adr} - kCodeRamAdr, size_t{adr} - kCodeRamAdr + 4});
}

namespace {

std::string wordsText(size_t n) { return std::to_string(n) + (n == 1 ? " word" : " words"); }

CodeRange storedRange(const std::vector<uint16_t>& stored) {
    const auto [lo, hi] = std::minmax_element(stored.begin(), stored.end());
    // The span from the lowest stored word to the end of the highest, as image offsets.
    return {size_t{*lo} - kCodeRamAdr, size_t{*hi} + 4 - kCodeRamAdr};
}

}  // namespace

bool LeaCodeMem::mnuLDump_Click(const std::string& path) {
    if (path.empty()) return false;
    std::string error;
    const auto bytes = codefiles::readCodeFile(path, error);
    if (!bytes) {
        m_ui.message("Cannot load " + error);
        return false;
    }
    // The range is checked before the link operation is taken, so a bad range never holds the
    // link.
    const FileRange range = fileRange();
    if (!range.error.empty()) {
        m_ui.message("Cannot load " + path + ": " + range.error);
        return false;
    }
    std::istringstream in(*bytes);
    link::Link::Operation hold(m_link, "Load Hex Dump");
    if (!hold) return false;
    codefiles::LoadResult r;
    {
        AccessScope acc(m_link);
        CodeImage::Bytes loaded = m_code;
        codefiles::LinkCodeTarget target(m_link);
        r = codefiles::loadHexDump(in, loaded, range.start, range.bytes, target);
        // applyLoaded runs inside the scope, where the block flag still shows a refusal; the
        // scope's destructor clears it.
        applyLoaded(loaded, r.stored);
    }
    if (!r.error.empty()) {
        m_ui.message(r.error);
    } else {
        std::string line = "Loaded " + path + ": " + storedRange(r.stored).text() + " (" + wordsText(r.stored.size()) + ")";
        if (r.notLoaded > 0)
            line += "; " + wordsText(r.notLoaded) + " more of the file lie beyond the range " +
                    CodeRange{range.start - size_t{kCodeRamAdr}, range.start - size_t{kCodeRamAdr} + range.bytes}.text() +
                    " and were not loaded";
        logTimed(line);
    }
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
        CodeImage::Bytes loaded = m_code;
        codefiles::LinkCodeTarget target(m_link);
        r = codefiles::loadBlockCode(in, loaded, target);
        applyLoaded(loaded, r.stored);
    }
    // A load cut short by a format error still logs what was stored before it.
    if (!r.stored.empty())
        logTimed("Loaded " + path + ": " + wordsText(r.stored.size()) + " in " + storedRange(r.stored).text() +
                 (r.error.empty() ? "" : ", up to its format error"));
    if (!r.error.empty()) m_ui.message(r.error);
    afterLoad();
    return r.error.empty();
}

bool LeaCodeMem::save(const std::string& path, const std::string& bytes, const std::string& what) {
    std::string error;
    // On failure only the error message is shown and nothing is logged.
    if (!text::saveBytesBeside(path, bytes, error)) {
        m_ui.message(error);
        return false;
    }
    logTimed("Saved " + path + ": " + what);
    return true;
}

void LeaCodeMem::mnuSD_Click(const std::string& path) {
    if (path.empty()) return;
    const FileRange range = fileRange();
    if (!range.error.empty()) {
        m_ui.message("Not saved: " + path + ": " + range.error);
        return;
    }
    std::ostringstream out;
    codefiles::saveHexDump(out, path, m_ui.dateText(), m_ui.timeOfDay(), m_code, range.start, range.bytes);
    // The range's start as an image offset, for the logged span of saved words.
    const size_t from = range.start - size_t{kCodeRamAdr};
    save(path, out.str(), CodeRange{from, from + range.bytes}.text() + " (" + wordsText(range.bytes / 4) + ")");
}

void LeaCodeMem::mnuSW_Click(const std::string& path) {
    if (path.empty()) return;
    // The listing starts at the run's command start, or at 3C00h without a run; NOPs are left out
    // only when the run asks for it.
    const uint16_t start = m_run ? m_run->CmdStartAdr : kCodeRamAdr;
    const bool suppress = m_run && m_run->SupprNops;
    std::ostringstream out;
    const auto rows = listingRowTexts(m_code, start, suppress);
    const size_t lines = codefiles::saveWideListing(out, path, m_ui.dateText(), m_ui.timeOfDay(), rows);
    save(path, out.str(), "the listing from 0x" + text::hexFixed(start, 4) + " (" + std::to_string(lines) + " lines)");
}

}  // namespace kiv::memory
