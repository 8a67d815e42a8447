#include "memory/DataMemModel.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "text/Hex.h"

namespace kiv::memory {

namespace {

bool differs(const DataImg& a, const DataImg& b, size_t off, size_t n) {
    return !std::equal(a.begin() + off, a.begin() + off + n, b.begin() + off);
}

// The entry's bytes that lie inside the image.
size_t shownLength(const DimEntry& e) {
    if (e.address < kDataBase || e.address >= kDataEnd) return 0;
    return std::min<size_t>(e.length, kDataEnd - e.address);
}

}  // namespace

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
            const size_t blank = e.name.find(' ');
            std::string text = e.name.substr(0, blank) + ": ";
            if (blank != std::string::npos) text += e.name.substr(e.name.find_first_not_of(' ', blank) == std::string::npos
                                                                      ? e.name.size()
                                                                      : e.name.find_first_not_of(' ', blank));
            rows.push_back({RowKind::Preset, idx, preset++, std::move(text), {}, 0, {}});
            continue;
        }
        rows.push_back({RowKind::Name, idx, -1, e.name, {}, 0, {}});
        const size_t size = std::max<size_t>(valueSize(e.kind), 1);
        const size_t len = shownLength(e);
        const size_t width = e.rowWidth ? e.rowWidth : len;
        for (size_t r = 0; r < len; r += width) {
            const uint32_t adr = e.address + static_cast<uint32_t>(r);
            MemRow row{RowKind::Data, idx, -1, "0x" + text::hexFixed(adr, 4) + ":", text::hexFixed(adr / 4, 3),
                       size, {}};
            for (size_t k = r; k < std::min(r + width, len); k += size) {
                const size_t off = e.address - kDataBase + k;
                const size_t n = std::min(size, kDataImgSize - off);
                row.values.push_back({text::hexFixed(valueAt(now, off, n), static_cast<int>(2 * size)),
                                      differs(now, prev, off, n), static_cast<uint16_t>(e.address + k)});
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

PlotSeries plotSeries(const DimEntry& e, const DataImg& now, const DataImg& prev) {
    PlotSeries s;
    s.name = e.name;
    const size_t size = e.kind == DimKind::Words32 ? 4 : 2;
    s.bits = static_cast<int>(8 * size);
    const size_t len = shownLength(e);
    for (size_t k = 0; k + size <= len; k += size) {
        const size_t off = e.address - kDataBase + k;
        const auto asSigned = [&](const DataImg& img) -> int64_t {
            const uint32_t v = valueAt(img, off, size);
            return size == 2 ? int64_t{static_cast<int16_t>(v)} : int64_t{static_cast<int32_t>(v)};
        };
        s.now.push_back(asSigned(now));
        s.prev.push_back(asSigned(prev));
        s.changed.push_back(differs(now, prev, off, size));
    }
    return s;
}

DataMemModel::DataMemModel(link::Link& link, UiPort& ui) : m_link(link), m_ui(ui) {}

void DataMemModel::attachDebugger(debugger::DebugRun* run, const debugger::DebugSettings* settings) {
    if (m_run) m_run->DataMemImg = nullptr;
    m_run = run;
    m_settings = settings;
    if (m_run) m_run->DataMemImg = &DataMemImg;
}

void DataMemModel::logLine(const std::string& text) { m_ui.log(m_ui.timeOfDay() + ": " + text); }

bool DataMemModel::LDatImg() {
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
                std::copy(w.bytes.begin(), w.bytes.end(), m_link.WrBuf.begin());
                m_link.WrMem(w.address, static_cast<uint16_t>(w.bytes.size()));
            }
        }
    }
    if (viewShown()) dispMEM();
    if (m_run && m_run->viewerOpen()) dispSpool();
    return true;
}

void DataMemModel::LoadMem() {
    link::Link::Operation op(m_link, "LoadMem");
    if (!op) return;
    // Areas may overlap or share bytes in any order: a byte read once in
    // this pass is not read again.
    std::vector<bool> read(kDataImgSize, false);
    for (const DimEntry& e : entries) {
        if (e.kind == DimKind::Preset || e.kind == DimKind::Block) continue;
        const size_t first = e.address >= kDataBase ? e.address - kDataBase : kDataImgSize;
        const size_t end = first + shownLength(e);
        size_t i = first;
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
            }
            if (m_link.AccBlocked) return;
            std::fill_n(read.begin() + i, n, true);
            i += n;
        }
    }
}

void DataMemModel::show(const DataImg& now, const DataImg& prev, bool replay) {
    m_rows = memRows(entries, now, prev);
    m_plotNow = now;
    m_plotPrev = prev;
    m_replayShown = replay;
    if (m_view) m_view->dataChanged();
}

void DataMemModel::dispMEM() {
    show(DataMemImg, DataMemPrev, false);
    // A step without a record of its own: the changes stay marked against
    // the values last recorded and go into the record that follows.
    if (m_run && m_run->dataRecordHeld()) return;
    const bool record = m_run && m_settings && m_settings->mnuFSSGen && m_run->Spool.SplOpen;
    for (const MemRow& row : m_rows) {
        if (row.kind != RowKind::Data) continue;
        for (const MemCell& c : row.values) {
            const size_t off = c.address - kDataBase;
            const size_t n = std::min(row.valueSize, kDataImgSize - off);
            if (c.changed && record && (row.valueSize == 2 || row.valueSize == 4)) {
                m_run->Spool.writeMemLine(static_cast<uint16_t>(off), valueAt(DataMemPrev, off, n),
                                          valueAt(DataMemImg, off, n), row.valueSize == 4);
            }
            std::copy_n(DataMemImg.begin() + off, n, DataMemPrev.begin() + off);
        }
    }
}

void DataMemModel::dispSpool() {
    if (!m_run) return;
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

PlotSeries DataMemModel::plot(int e) const {
    if (e < 0 || static_cast<size_t>(e) >= entries.size()) return {};
    return plotSeries(entries[static_cast<size_t>(e)], m_plotNow, m_plotPrev);
}

void DataMemModel::btnCmd_Click(int n) {
    const std::vector<int> p = presets();
    if (n < 0 || static_cast<size_t>(n) >= p.size()) return;
    const DimEntry& e = entries[static_cast<size_t>(p[static_cast<size_t>(n)])];
    Preset preset;
    std::string error;
    if (!parsePreset(e.name, preset, error)) {
        // A preset without a command does nothing; one that does not read says so.
        if (error.rfind("no command", 0) != 0) logLine(error);
        return;
    }
    if (preset.cmd != 0 && scrollRomList) scrollRomList(presetScrollAdr(preset.cmd));
    if (!m_run) return;
    lea::setWord16(m_run->LeaPerRegs, lea::per::kCmd, preset.cmd);
    lea::setWord16(m_run->LeaPerRegs, lea::per::kSrc0, preset.src0);
    lea::setWord16(m_run->LeaPerRegs, lea::per::kSrc1, preset.src1);
    if (redrawDebugger) redrawDebugger();
}

}  // namespace kiv::memory
