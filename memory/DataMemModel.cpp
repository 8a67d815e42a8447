/*
 * Keeps the PC copy of target data memory in step with the target and the spool file, and builds
 * the rows the view draws. LDatImg reads a data image file into DataMemImg and the entry table and
 * writes its initial contents to the target. LoadMem reads the entries' areas back. dispMEM turns
 * DataMemImg into rows marked against DataMemPrev, records changed words while recording, then
 * advances DataMemPrev; dispSpool draws the replayed images instead. area, formatOf and the
 * exports work from the images last shown, so a plot follows whichever view was drawn last.
 */
#include "memory/DataMemModel.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "text/Hex.h"
#include "text/SaveBeside.h"

namespace kiv::memory {

namespace {

// Compares n bytes starting at off; callers clip n so the range stays inside the image.
bool differs(const DataImg& a, const DataImg& b, size_t off, size_t n) {
    return !std::equal(a.begin() + off, a.begin() + off + n, b.begin() + off);
}

}  // namespace

// A Block entry gives one heading row and a Preset one preset row, numbered in entry order. Any
// other entry gives a name row, then data rows of rowWidth bytes each. With a value size of 2, a
// row width of 8 and a shown length of 20, data rows start at offsets 0, 8 and 16 and hold 4, 4
// and 2 values.
std::vector<MemRow> memRows(const std::vector<DimEntry>& entries, const DataImg& now, const DataImg& prev) {
    std::vector<MemRow> rows;
    int preset = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const DimEntry& e = entries[i];
        const int idx = static_cast<int>(i);
        if (e.kind == DimKind::Block) {
            rows.push_back({RowKind::Heading, idx, -1, e.name, {}, 0, {}});
            continue;
        }
        if (e.kind == DimKind::Preset) {
            // The first word becomes the label and the rest, after its run of blanks, follows a
            // colon: "Copy   0x0010 0x0B10" gives "Copy: 0x0010 0x0B10". A name with no blank, or
            // only trailing blanks, gives "Copy: ".
            const size_t blank = e.name.find(' ');
            std::string text = e.name.substr(0, blank) + ": ";
            if (blank != std::string::npos) text += e.name.substr(e.name.find_first_not_of(' ', blank) == std::string::npos
                                                                      ? e.name.size()
                                                                      : e.name.find_first_not_of(' ', blank));
            rows.push_back({RowKind::Preset, idx, preset++, std::move(text), {}, 0, {}});
            continue;
        }
        rows.push_back({RowKind::Name, idx, -1, e.name, {}, 0, {}});
        // A value size of 0 is treated as 1 byte, so the value loop always advances.
        const size_t size = std::max<size_t>(valueSize(e.kind), 1);
        const size_t len = shownLength(e);
        const size_t width = e.rowWidth ? e.rowWidth : len;
        for (size_t r = 0; r < len; r += width) {
            const uint32_t adr = e.address + static_cast<uint32_t>(r);
            // The first column is the byte address; the second is that address divided by 4.
            MemRow row{RowKind::Data, idx, -1, "0x" + text::hexFixed(adr, 4) + ":", text::hexFixed(adr / 4, 3),
                       size, {}};
            for (size_t k = r; k < std::min(r + width, len); k += size) {
                const size_t off = e.address - kDataBase + k;
                // The last value is clipped at the image's end, so neither valueAt nor differs
                // reads past it.
                const size_t n = std::min(size, kDataImgSize - off);
                row.values.push_back({text::hexFixed(valueAt(now, off, n), static_cast<int>(2 * size)),
                                      differs(now, prev, off, n), static_cast<uint16_t>(e.address + k)});
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

DataMemModel::DataMemModel(link::Link& link, UiPort& ui) : m_link(link), m_ui(ui) {}

void DataMemModel::attachDebugger(debugger::DebugRun* run, const debugger::DebugSettings* settings) {
    // The previous run stops pointing at this model's image before the new run is taken.
    if (m_run) m_run->DataMemImg = nullptr;
    m_run = run;
    m_settings = settings;
    if (m_run) m_run->DataMemImg = &DataMemImg;
}

void DataMemModel::logLine(const std::string& text) { m_ui.log(m_ui.timeOfDay() + ": " + text); }

bool DataMemModel::LDatImg() {
    // With no file name, nothing is loaded, but the views are still redrawn and the call returns
    // true.
    if (!fileName.empty()) {
        std::string error;
        const auto bytes = readDimFile(fileName, error);
        if (!bytes) {
            m_ui.message("Data image " + error);
            return false;
        }
        std::istringstream in(*bytes);
        // The whole load is one operation, so nothing else talks to the
        // target between its writes.
        link::Link::Operation op(m_link, "LDatImg");
        // A refused operation returns before the image or the entry table changes.
        if (!op) return false;
        DimFile f = readDataImage(in, DataMemImg);
        title = std::move(f.title);
        entries = std::move(f.entries);
        const std::string name = std::filesystem::path(fileName).filename().string();
        for (const DimRejection& r : f.rejected)
            logLine(name + " line " + std::to_string(r.line) + ": " + r.text + "; the rest of the file is not read");
        if (!m_link.portOpen()) {
            if (!f.writes.empty()) logLine(name + ": no target connected, the initial data was not written");
        } else {
            for (const DimWrite& w : f.writes) {
                // Each write is staged in WrBuf and then sent, with its length as a 16-bit count.
                std::copy(w.bytes.begin(), w.bytes.end(), m_link.WrBuf.begin());
                m_link.WrMem(w.address, static_cast<uint16_t>(w.bytes.size()));
            }
        }
        // The loaded image is where a run starts: its values are no change.
        // A load in the middle of a recorded run still changed the target:
        // the spool file takes it with the newest record, so a replay shows
        // what the view showed.
        if (recording()) recordChanges(memRows(entries, DataMemImg, DataMemPrev));
        DataMemPrev = DataMemImg;
    }
    // The live view and the replayed view are checked separately, so one load can redraw both.
    if (viewShown()) dispMEM();
    if (m_run && m_run->viewerOpen()) dispSpool();
    return true;
}

bool DataMemModel::LoadMem() {
    link::Link::Operation op(m_link, "LoadMem");
    if (!op) return false;
    bool complete = true;
    // Areas may overlap or share bytes in any order: a byte read once in
    // this pass is not read again.
    std::vector<bool> read(kDataImgSize, false);
    for (const DimEntry& e : entries) {
        if (e.kind == DimKind::Preset || e.kind == DimKind::Block) continue;
        const size_t first = e.address >= kDataBase ? e.address - kDataBase : kDataImgSize;
        const size_t end = first + shownLength(e);
        size_t i = first;
        // Within an area, bytes already read are skipped one at a time, and the next run of unread
        // bytes, at most kWriteRun long, goes in one request. For areas at offsets 0-9 and 4-13,
        // with kWriteRun at least 10, the first area is one read of 0-9 and the second only reads
        // 10-13.
        while (i < end) {
            if (read[i]) {
                ++i;
                continue;
            }
            size_t n = 0;
            while (i + n < end && n < kWriteRun && !read[i + n]) ++n;
            if (m_link.RdMem(static_cast<uint32_t>(kDataBase + i), static_cast<uint16_t>(n)) &&
                m_link.rdBufLen() >= n) {
                std::copy_n(m_link.RdBuf.begin(), n, DataMemImg.begin() + i);
            } else {
                // A failed or short read leaves those bytes as they were, but they are still
                // marked read, so the pass does not retry them.
                complete = false;
            }
            // A blocked link ends the pass at once; the bytes read so far stay in the image.
            if (m_link.AccBlocked) return false;
            std::fill_n(read.begin() + i, n, true);
            i += n;
        }
    }
    return complete;
}

void DataMemModel::show(const DataImg& now, const DataImg& prev, bool replay) {
    m_rows = memRows(entries, now, prev);
    m_shownNow = now;
    m_shownPrev = prev;
    m_replayShown = replay;
    if (m_view) m_view->dataChanged();
}

void DataMemModel::dispMEM() {
    // Rows are built before DataMemPrev is advanced below, so changed values show red this time.
    show(DataMemImg, DataMemPrev, false);
    // A step without a record of its own: the changes stay marked against
    // the values last recorded and go into the record that follows.
    if (m_run && m_run->dataRecordHeld()) return;
    if (recording()) recordChanges(m_rows);
    // Only bytes shown in data rows are copied to DataMemPrev; bytes outside every area keep their
    // old previous values.
    for (const MemRow& row : m_rows) {
        if (row.kind != RowKind::Data) continue;
        for (const MemCell& c : row.values) {
            const size_t off = c.address - kDataBase;
            std::copy_n(DataMemImg.begin() + off, std::min(row.valueSize, kDataImgSize - off), DataMemPrev.begin() + off);
        }
    }
}

bool DataMemModel::recording() const {
    // Recording needs an attached run and settings, the spool generation option on, and an open
    // spool file.
    return m_run && m_settings && m_settings->mnuFSSGen && m_run->Spool.SplOpen;
}

void DataMemModel::recordChanges(const std::vector<MemRow>& rows) {
    // Areas may overlap: a change several areas show is recorded once, by
    // the first word that holds it, with the old value from before this
    // refresh.
    std::vector<bool> recorded(kDataImgSize, false);
    for (const MemRow& row : rows) {
        // Only 16- and 32-bit values are recorded; byte-sized values and non-data rows are
        // skipped.
        if (row.kind != RowKind::Data || (row.valueSize != 2 && row.valueSize != 4)) continue;
        for (const MemCell& c : row.values) {
            const size_t off = c.address - kDataBase;
            const size_t n = std::min(row.valueSize, kDataImgSize - off);
            bool news = false;
            // A word counts as new when any of its bytes changed and no earlier written word
            // covered that byte. The whole word, old and new value, is then written and all its
            // bytes are marked.
            for (size_t k = off; k < off + n; ++k) news = news || (DataMemImg[k] != DataMemPrev[k] && !recorded[k]);
            if (!news) continue;
            m_run->Spool.writeMemLine(static_cast<uint16_t>(off), valueAt(DataMemPrev, off, n), valueAt(DataMemImg, off, n),
                                      row.valueSize == 4);
            std::fill_n(recorded.begin() + off, n, true);
        }
    }
}

void DataMemModel::dispSpool() {
    if (!m_run) return;
    // The replayed images go through the same row builder; the flag lets the chart title say it is
    // a replay.
    show(m_run->Replay.SplDataImg, m_run->Replay.SplDataPrev, true);
}

std::vector<int> DataMemModel::presets() const {
    std::vector<int> out;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].kind == DimKind::Preset) out.push_back(static_cast<int>(i));
    return out;
}

std::vector<int> DataMemModel::plottable() const {
    std::vector<int> out;
    for (size_t i = 0; i < entries.size(); ++i)
        if ((entries[i].kind == DimKind::Words16 || entries[i].kind == DimKind::Words32) && entries[i].length > 0)
            out.push_back(static_cast<int>(i));
    return out;
}

std::string DataMemModel::formatName(int e) const {
    // The name joins the file's base name and the entry's name. The same file in another directory
    // shares its choices, and an entry renamed in the file loses its choice.
    return std::filesystem::path(fileName).filename().string() + ": " + entries[static_cast<size_t>(e)].name;
}

AreaFormat DataMemModel::formatOf(int e) const {
    if (e < 0 || static_cast<size_t>(e) >= entries.size()) return {};
    const DimKind kind = entries[static_cast<size_t>(e)].kind;
    const auto it = m_formats.find(formatName(e));
    if (it != m_formats.end())
        if (const auto f = parseFormat(it->second, kind)) return *f;
    return defaultFormat(kind);
}

bool DataMemModel::setFormat(int e, const AreaFormat& f) {
    // Out-of-range entries and formats that do not fit the kind are refused, and nothing is
    // remembered.
    if (e < 0 || static_cast<size_t>(e) >= entries.size() || !fits(f, entries[static_cast<size_t>(e)].kind)) return false;
    m_formats[formatName(e)] = formatKey(f);
    if (m_view) m_view->dataChanged();
    return true;
}

void DataMemModel::restoreFormats(const std::map<std::string, std::string>& formats) {
    // emplace keeps a choice already made in this session over a restored one with the same name.
    for (const auto& [name, key] : formats) m_formats.emplace(name, key);
}

AreaValues DataMemModel::area(int e) const {
    if (e < 0 || static_cast<size_t>(e) >= entries.size()) return {};
    // Values come from m_shownNow and m_shownPrev, the images last drawn, not from DataMemImg.
    return areaValues(entries[static_cast<size_t>(e)], e, formatOf(e), m_shownNow, m_shownPrev);
}

std::vector<int> DataMemModel::sameFormat(int e) const {
    std::vector<int> out;
    const AreaFormat f = formatOf(e);
    // Only plottable entries are candidates, and e itself is left out.
    for (int k : plottable())
        if (k != e && formatOf(k) == f) out.push_back(k);
    return out;
}

bool DataMemModel::exported(bool ok, const std::string& what, const std::string& path, const std::string& error) {
    if (ok) logLine(what + " saved to " + path);
    else m_ui.message(what + " not saved: " + error);
    return ok;
}

bool DataMemModel::exportCsv(const std::vector<int>& areas, const std::string& path) {
    std::vector<AreaValues> values;
    // Values are gathered from the images last shown before the file is opened.
    for (int e : areas) values.push_back(area(e));
    std::string error;
    const bool ok = text::saveBeside(
        path,
        [&](std::ostream& os) {
            writeCsv(os, values);
            return true;
        },
        error);
    return exported(ok, "CSV of the plotted data", path, error);
}

bool DataMemModel::exportPicture(std::string_view pngBytes, const std::string& path) {
    std::string error;
    const bool ok = text::saveBytesBeside(path, pngBytes, error);
    return exported(ok, "Picture of the plot", path, error);
}

void DataMemModel::btnCmd_Click(int n) {
    const std::vector<int> p = presets();
    // A button index with no matching preset does nothing.
    if (n < 0 || static_cast<size_t>(n) >= p.size()) return;
    const DimEntry& e = entries[static_cast<size_t>(p[static_cast<size_t>(n)])];
    Preset preset;
    std::string error;
    if (!parsePreset(e.name, preset, error)) {
        // A preset without a command does nothing; one that does not read says so.
        if (error.rfind("no command", 0) != 0) logLine(error);
        return;
    }
    // The ROM list scrolls even when no debugger is attached, but only for a nonzero command.
    if (preset.cmd != 0 && scrollRomList) scrollRomList(presetScrollAdr(preset.cmd));
    if (!m_run) return;
    // The three words go into the run's peripheral register block; redrawDebugger then shows them
    // in the listing and registers.
    lea::setWord16(m_run->LeaPerRegs, lea::per::kCmd, preset.cmd);
    lea::setWord16(m_run->LeaPerRegs, lea::per::kSrc0, preset.src0);
    lea::setWord16(m_run->LeaPerRegs, lea::per::kSrc1, preset.src1);
    if (redrawDebugger) redrawDebugger();
}

}  // namespace kiv::memory
