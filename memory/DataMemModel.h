#pragma once
// The data memory window's model: the PC copy of target data memory
// 2C00h-4BFFh (DataMemImg) with the values last shown (DataMemPrev), the data
// image file's entry table and presets, loading a file (LDatImg), reading
// the named areas back from the target (LoadMem), and what the window shows
// (dispMEM live, dispSpool from the replay), with changed values marked and
// written to the spool file as M: lines while a run is recorded.
//
// Target access goes through the control window's Link; LDatImg and LoadMem
// each run as one link operation (nested inside a step when the debugger
// refreshes the view). The window draws rows() and forwards clicks.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "debugger/DebugRun.h"
#include "link/Link.h"
#include "link/UiPort.h"
#include "memory/DataImage.h"

namespace kiv::memory {

struct MemCell {
    std::string text;     // 2, 4 or 8 hex digits
    bool changed = false; // differs from the previous image: drawn red
    uint16_t address = 0;
};

enum class RowKind { Heading, Preset, Name, Data };

// One line of the view, 180 twips high.
struct MemRow {
    RowKind kind = RowKind::Name;
    int entry = -1;            // index into the entry table
    int preset = -1;           // Preset rows: the btnCmd index
    std::string text;          // heading, name, "Copy: 0x0010 0x0B10 0x0B30", or "0x2C00:"
    std::string leaWord;       // Data rows: the LEA word address (address / 4), 3 digits
    size_t valueSize = 0;      // Data rows: bytes per value
    std::vector<MemCell> values;
};

// The rows for `entries` over the image `now`, changes against `prev`. A row
// width of 0 falls back to the entry's length.
std::vector<MemRow> memRows(const std::vector<DimEntry>& entries, const DataImg& now, const DataImg& prev);

// A 16- or 32-bit entry as a plot: value against index, signed, with the
// values shown before and which of them changed.
struct PlotSeries {
    std::string name;
    int bits = 16;
    std::vector<int64_t> now, prev;
    std::vector<bool> changed;
};
PlotSeries plotSeries(const DimEntry& e, const DataImg& now, const DataImg& prev);

// What the model tells the window: draw the rows, caption and buttons again.
struct DataMemView {
    virtual ~DataMemView() = default;
    virtual void dataChanged() = 0;
};

class DataMemModel {
public:
    DataMemModel(link::Link& link, UiPort& ui);

    void setView(DataMemView* view) { m_view = view; }
    // The debugger whose run this window follows: its spool writer takes the
    // M: lines, its replay feeds dispSpool, its peripheral block takes the
    // presets; the debugger reads DataMemImg for its live replay.
    void attachDebugger(debugger::DebugRun* run, const debugger::DebugSettings* settings);
    // Scrolls the LEA code memory window's ROM list to the line of a ROM byte
    // address and redraws it; set by whoever owns that window.
    std::function<void(uint16_t romByteAdr)> scrollRomList;
    // Redraws the debugger's listing and registers (dispCode, DispReg).
    std::function<void()> redrawDebugger;

    // ---- State ----
    DataImg DataMemImg{}, DataMemPrev{};
    std::string fileName;  // the data image file; set by the file dialog or AutoRun
    std::string title;
    std::vector<DimEntry> entries;

    // ---- Operations ----
    // Loads `fileName`: the entry table, DataMemImg, and the initial
    // contents written to the target in runs of at most 64 bytes (skipped
    // without a connected line). Rejected fields are logged with their file
    // line. Redraws the view when it is shown, and the replayed view while
    // the spool file viewer is open. False when the file cannot be read.
    bool LDatImg();
    // Reads the named areas from the target into DataMemImg, 64 bytes at a
    // time, each byte once per pass; a read that did not complete leaves its
    // bytes as they were.
    void LoadMem();
    // Rows from DataMemImg against DataMemPrev; changed 16/32-bit values are
    // written as M: lines while a recording run's spool file is open; then
    // the shown values become DataMemPrev (not while the debugger holds the
    // step's record back: see DebugRun::dataRecordHeld).
    void dispMEM();
    // Rows from the replayed data image, without M: lines.
    void dispSpool();
    void btnRef_Click() {
        LoadMem();
        dispMEM();
    }
    void btnReload_Click() { LDatImg(); }
    // Applies preset n (0..15): scrolls the ROM list (command ≠ 0), sets CMD,
    // SRC0 and SRC1 in the debugger's peripheral block and redraws it.
    void btnCmd_Click(int n);

    // ---- What the view shows ----
    std::string caption() const { return "Data Memory Image - " + title; }
    const std::vector<MemRow>& rows() const { return m_rows; }
    // Entry indexes of the presets, in btnCmd order.
    std::vector<int> presets() const;
    // Entries that can be plotted (16- and 32-bit areas).
    std::vector<int> plottable() const;
    // The plot of entry `e` from the images last shown.
    PlotSeries plot(int e) const;
    bool showsReplay() const { return m_replayShown; }

private:
    bool viewShown() const { return m_settings && m_settings->mnuVData; }
    void show(const DataImg& now, const DataImg& prev, bool replay);
    void logLine(const std::string& text);

    link::Link& m_link;
    UiPort& m_ui;
    DataMemView* m_view = nullptr;
    debugger::DebugRun* m_run = nullptr;
    const debugger::DebugSettings* m_settings = nullptr;
    std::vector<MemRow> m_rows;
    DataImg m_plotNow{}, m_plotPrev{};
    bool m_replayShown = false;
};

}  // namespace kiv::memory
