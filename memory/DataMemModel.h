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
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/DebugRun.h"
#include "link/Link.h"
#include "link/UiPort.h"
#include "memory/DataFormat.h"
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
    // line. The loaded image is the starting state: DataMemPrev becomes
    // DataMemImg, so nothing shows as changed (a load during a recorded run
    // goes into its newest record as M: lines, for the replay). Redraws the view when it is shown, and the replayed view while
    // the spool file viewer is open. False when the file cannot be read.
    bool LDatImg();
    // Reads the named areas from the target into DataMemImg, 64 bytes at a
    // time, each byte once per pass; a read that did not complete leaves its
    // bytes as they were. False when a read did not complete.
    bool LoadMem();
    // Rows from DataMemImg against DataMemPrev; each changed 16/32-bit word
    // is written once as an M: line while a recording run's spool file is
    // open, however many areas show it; then the shown values become
    // DataMemPrev (not while the debugger holds the step's record back: see
    // DebugRun::dataRecordHeld).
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

    // ---- Formats and exports ----
    // The format entry `e` is read in: the one chosen for it (remembered by
    // the data image file's name and the entry's name, so a reload or the
    // next session finds it), else the entry's default.
    AreaFormat formatOf(int e) const;
    // Chooses a format for entry `e`; one that does not fit its kind is refused.
    bool setFormat(int e, const AreaFormat& f);
    // The remembered choices, "file: entry" -> format key, for the desktop to
    // keep between sessions; restoring skips names it does not know.
    std::map<std::string, std::string> rememberedFormats() const { return m_formats; }
    void restoreFormats(const std::map<std::string, std::string>& formats);
    // Entry `e` in its format, from the images last shown.
    AreaValues area(int e) const;
    // The other plottable entries read in the same format as `e`: they can
    // share its chart.
    std::vector<int> sameFormat(int e) const;
    // Writes the areas' values as CSV to `path` (written beside it, then
    // renamed over it). One event-log line on success; a message box saying
    // why on failure, and the file at `path` is left as it was.
    bool exportCsv(const std::vector<int>& areas, const std::string& path);
    // The same careful write for a picture of the chart the window encoded.
    bool exportPicture(std::string_view pngBytes, const std::string& path);

    bool showsReplay() const { return m_replayShown; }

private:
    bool viewShown() const { return m_settings && m_settings->mnuVData; }
    std::string formatName(int e) const;
    // A recorded run's spool file is open: changes go into it as M: lines.
    bool recording() const;
    // One M: line per changed 16/32-bit word of `rows` (DataMemImg against DataMemPrev).
    void recordChanges(const std::vector<MemRow>& rows);
    bool exported(bool ok, const std::string& what, const std::string& path, const std::string& error);
    void show(const DataImg& now, const DataImg& prev, bool replay);
    void logLine(const std::string& text);

    link::Link& m_link;
    UiPort& m_ui;
    DataMemView* m_view = nullptr;
    debugger::DebugRun* m_run = nullptr;
    const debugger::DebugSettings* m_settings = nullptr;
    std::vector<MemRow> m_rows;
    DataImg m_shownNow{}, m_shownPrev{};  // the images last shown
    bool m_replayShown = false;
    std::map<std::string, std::string> m_formats;  // "file: entry" -> format key
};

}  // namespace kiv::memory
