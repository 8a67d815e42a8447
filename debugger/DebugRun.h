#pragma once
// The debugger window's model: the PC-side LEA state of the target, the
// selected command, the code download, and the debug run (start, single
// step, multi-step with break, full-speed run, abort) with its spool
// recording and replay. The window draws from it and forwards user actions
// to it; it holds no logic of its own.
//
// Target access goes through the control window's Link. Every operation
// that talks to the target runs as one link operation: while it waits for
// the target, window events are processed, and an action that would start a
// second target operation is held off (busy()).

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "debugger/RegDefs.h"
#include "lea/RegFile.h"
#include "debugger/RegView.h"
#include "link/Link.h"
#include "memory/CodeImage.h"
#include "spool/SpoolReplay.h"
#include "spool/SpoolWriter.h"

namespace kiv::debugger {

// Menu check marks of the control window that the debugger reads.
struct DebugSettings {
    bool mnuFSSGen = false;      // "&Record during Steping"
    bool mnuFSDUpd = false;      // "Show &Reg Updates on Multi-Steps"
    bool mnuFSDMemU = false;     // "Show &Memory Updates on Multi-Steps"
    bool mnuVData = false;       // the data memory window is shown
    bool mnuFSSDateTm = false;   // "Filename with &DateTime"
    bool mnuFSSInclMem = false;  // "&Include Memory in Spool Views"
};

// What the model asks of the debugger window. The drawing procedures stay in
// the window; the model calls them where the window redraws.
struct DebugView {
    virtual ~DebugView() = default;
    virtual void dispCode() = 0;                      // the listing from LeaCodeImg
    virtual void DispReg() = 0;                       // the registers; then markRegsShown()
    virtual void PutCCursor(std::optional<int> row) = 0;  // highlight a row, or hide the labels
    virtual void showState(const std::optional<std::string>& caption) = 0;  // lblState, repainted
    virtual void controlsChanged() = 0;               // enabled states from controls()
    virtual bool assemblerVisible() const = 0;        // frmCAss is shown
    virtual bool cursorShown() const = 0;             // lblExec(0) is visible
    virtual void refreshDataMemory() {}               // LoadMem + dispMEM, when that window is shown
    virtual void dispSplCode() = 0;                   // the listing from the replayed code image
    virtual void DispSpl() = 0;                       // the registers from the replay images
    virtual void dispSpool() {}                       // the data memory view from the replay image
    virtual void commandListChanged() {}              // the code changed: the command list again
};

// Enabled states of the debugger window's controls.
struct DebugControls {
    bool btnStart = true, btnRun = true, btnCondStp = true, cmbSelCmd = true, btnClr = true;
    bool btnStep = false, btnNumStep = false, btnAbrt = false, btnBrk = false;
    bool txtSplGoto = false, btnSplRewStp = false, btnSplFwd = false;
};

class DebugRun {
public:
    // Over the code image every window shares (its change notice redraws
    // the listing), or over a plain array of the caller's own.
    DebugRun(link::Link& link, UiPort& ui, memory::CodeImage& LeaCodeImg, const DebugSettings& settings);
    DebugRun(link::Link& link, UiPort& ui, std::array<uint8_t, 1024>& LeaCodeImg, const DebugSettings& settings);
    DebugRun(const DebugRun&) = delete;
    DebugRun& operator=(const DebugRun&) = delete;

    memory::CodeImage& codeImage() { return m_img; }

    void setView(DebugView* view) { m_view = view; }

    // ---- LEA state ----
    LeaPerImage LeaPerRegs{}, LeaPerPrev{};
    LeaRegImage LeaRegBuf{}, LeaRegPrev{};
    uint32_t RegFileBase = 0;
    RegDefs Defs;

    // Reads the peripheral block and the saved register file from the target.
    // A read that did not complete leaves its image as it was.
    void GetRegBuf();
    // Writes one 16-bit word to the target.
    void WLMMReg(uint32_t adr, uint16_t value);
    // The register view has shown the images: the previous copies follow.
    void markRegsShown() { markShown(LeaPerRegs, LeaRegBuf, LeaPerPrev, LeaRegPrev); }

    // ---- Selected command and code download ----
    uint16_t CmdStartAdr = 0x3C00;
    bool CodeDirty = false;
    int16_t DnLdEnd = 0;
    int optSiz = 0;                // 0..3: download 128, 256, 368 or 512 bytes at start
    bool SupprNops = false;        // chkSupprNops
    // Sends every byte of LeaCodeImg changed since the last download
    // (wherever it lies) and, while CodeDirty, the selected command's range
    // up to DnLdEnd. A download the link ended stays due.
    void codeDownload();

    // ---- Debug run ----
    bool DbgRunning = false;
    uint16_t StepOff = 0;
    bool UserBreak = false;
    bool multiStepping() const { return m_multiStep; }
    const DebugControls& controls() const { return m_controls; }

    void btnStart_Click();
    void btnStep_Click();
    // Multi-step by a count of listing lines (stepUntil with that count).
    void btnNumStep_Click(const std::string& txtCnt);
    void btnBrk_Click() { UserBreak = true; }
    void btnRun_Click();
    // During a multi-step, ends the loop after the current step as a user
    // break would, then ends the debug run.
    void btnAbrt_Click();
    void DoAbort();
    // The line to the target is gone (its port lost, a hang-up). An open
    // debug run ends as Abort ends it, but without a word to the target: its
    // spool file gets its closing record, the buttons and the highlight are
    // reset, and one log line says so. A multi-step under way ends first (its
    // requests fail at once on the closed line) and the run right after it.
    // May be called inside a wait of the link.
    void portLost();
    void cmbSelCmd_Click(uint16_t startAdr);
    void chkSupprNops_Click(bool checked);

    // ---- Register editing (PC-side images only; they reach the target with
    // the next step or run) ----
    int SelReg = -1;  // definition entry under the pointer, -1 none
    // Enter in the entry box: stores the value and redraws; editing the PC
    // moves the highlight to its row. False when the entry edits nothing.
    bool enterRegister(int entry, const std::string& text);
    // "Clear Registers".
    void btnClr_Click();

    // ---- Breakpoints and "step until" ----
    // Code byte addresses (3C00h..3FFCh, multiples of 4) of the instructions
    // a multi-step stops before. The set belongs to the debugger, not to one
    // run: it is kept while a run steps, across Start and Abort. Whoever
    // moves code in LeaCodeImg (Insert, Delete) moves the addresses with it.
    std::set<uint16_t> Breakpoints;
    // Adds or removes the breakpoint at `adr`; false (and no change) when
    // `adr` is no instruction address of code RAM.
    bool toggleBreakpoint(uint16_t adr);
    static bool isCodeRamInstruction(uint32_t adr) { return adr >= 0x3C00 && adr <= 0x3FFC && adr % 4 == 0; }

    enum class StopReason {
        Count,        // the count of listing lines is done
        Breakpoint,   // before an instruction with a breakpoint (or a one-off address)
        CmdEnd,       // the command ended (the run is closed), or a viewed history ended
        UserBreak,    // Break, or Abort during the loop (the run is closed then)
        OutsideCode,  // the PC left code RAM before a step
        Failed,       // the target did not answer or refused, or a history move
                      // failed; the messages said why
        HistoryStart, // a walk back reached the run's first record
        NotDone,      // nothing to do: no open run, a multi-step under way, no history
    };
    struct StepUntilResult {
        StopReason reason = StopReason::NotDone;
        long long steps = 0;   // instructions stepped and history records walked
        uint16_t adr = 0;      // Breakpoint: the code byte address stopped before
    };
    // The one multi-step of the debugger. Steps the open run until `lines`
    // listing lines are done (nothing: no count), the command ends, Break or
    // Abort, or the PC, after a step, stands on an instruction in
    // Breakpoints or in `oneOff`. The test runs on the PC side between the
    // steps, from the state each step reads back anyway: a step costs no
    // more than in a plain multi-step. A step that stops at a breakpoint is
    // recorded and shown like any other; the caption and the event log say
    // "Breakpoint at 3C1Ch after N steps" (N: instructions). A run standing
    // on a breakpoint steps off it first. From a rewound history the records
    // are walked forward first, and the target steps only once the newest
    // record is reached, as History Forward does.
    StepUntilResult stepUntil(std::optional<long long> lines, const std::vector<uint16_t>& oneOff = {});
    // "Cond. Step": to the next breakpoint or the command's end.
    StepUntilResult btnCondStp_Click() { return stepUntil(std::nullopt); }
    // Run to an address (run to cursor): to `adr`, a breakpoint or the end.
    StepUntilResult runTo(uint16_t adr) { return stepUntil(std::nullopt, {adr}); }

    // ---- Walking the history of a recording run (its spool file) ----
    // True while the state shown is a spool record's rather than the
    // target's: a rewound live replay, or the viewer.
    bool historyShown() const { return m_viewer || (m_replayShown && !m_replayLive); }
    // The images shown: the replay's while historyShown(), else the live ones.
    const LeaRegImage& shownRegs() const { return historyShown() ? Replay.SplRegBuf : LeaRegBuf; }
    const LeaPerImage& shownPer() const { return historyShown() ? Replay.SplPerRegs : LeaPerRegs; }
    // "Rewind Position:" of the record shown (its count + 1) while historyShown().
    int rewindPosition() const { return m_rewindPosition; }
    // True when the record shown is the run's first (its start): nothing
    // earlier can be shown.
    bool atFirstRecord();
    // One record back, never past the run's first record. After the run has
    // ended its closed spool file is walked instead, from its last step.
    // False when nothing moved: no history, the first record, or a move that
    // failed (its message shown).
    bool historyBack();
    // Back record by record until the record shown stands before an
    // instruction in Breakpoints (or `oneOff`), or the first record.
    StepUntilResult reverseUntil(const std::vector<uint16_t>& oneOff = {});
    // One step as a face that walks the history makes it: from a rewound
    // record one record forward; at the newest record one target step.
    StepUntilResult stepForward();

    // True while a target operation of any window is under way.
    bool busy() const { return m_link.busy(); }
    // The target operation under way, empty when the link is idle.
    std::string_view busyWith() const { return m_link.operationName(); }

    // The row of the current instruction in the listing, if it shows.
    std::optional<int> cursorLine() const;

    // ---- Spool ----
    spool::SpoolWriter Spool;
    spool::SpoolReplay Replay;
    std::string spoolDir = ".";    // where spool files are created
    // When set, the spool file's whole path instead (a face that names it).
    std::string spoolPath;
    // The data memory image, owned by the data memory window (live replay).
    const spool::DataImg* DataMemImg = nullptr;

    // "Close Spoolfile Manually".
    void closeSpoolManually();
    // The replay buttons and the go-to box (during a recording run, or in
    // the viewer).
    void btnSplFwd_Click();
    void btnSplRewStp_Click();
    void txtSplGoto_Enter(const std::string& text);
    // The spool file viewer: reads `path` and stands before its first
    // record; an open debug run is ended first as Abort ends it (its spool
    // file gets its closing record) and the log says so. LeaCodeImg is not
    // touched. False (with a message) when the file cannot be read or a
    // target operation is under way; nothing changes then.
    bool openViewer(const std::string& path);
    void closeViewer();
    bool viewerOpen() const { return m_viewer; }
    // True while a multi-step without per-step records shows a step's data
    // memory: the values are shown, but they belong to the record written at
    // the multi-step's end, so no M: line is written and the values last
    // recorded stay the ones compared against.
    bool dataRecordHeld() const { return m_dataRecordHeld; }
    // Draws the listing shown (live, or the history's), its registers and
    // the highlight on the current instruction's row of that listing.
    void redraw();

private:
    void codeChanged(const memory::CodeChange& c);
    bool loopTest() const;
    void applyLoopFix();
    uint16_t loopFixValue(size_t& field) const;
    bool endOfCommand() const;
    void markerUpdate();
    void clampSourcePointers();
    void writeStartRegisters(uint16_t commandWord);
    void startSpool(uint16_t cmdWordBefore);
    void writeStepRecord();
    void writeRegFile();
    void setRunControls(bool open);
    void closeRun(bool releaseHook);
    bool accessRoutines();
    void endRunLost();
    uint16_t runCommandWord() const;
    void view(void (DebugView::*fn)());

    link::Link& m_link;
    UiPort& m_ui;
    std::unique_ptr<memory::CodeImage> m_ownImg;  // over the caller's array
    memory::CodeImage& m_img;
    const std::array<uint8_t, 1024>& m_code;     // m_img's bytes
    const DebugSettings& m_settings;
    DebugView* m_view = nullptr;
    DebugControls m_controls;
    void showReplay(const spool::MoveResult& r);
    spool::ReplayContext replayContext() const;

    bool m_multiStep = false;
    bool m_dataRecordHeld = false;
    bool m_viewer = false;
    // The history display of a live run: shown, on its live end, with a
    // current instruction. Any live redraw ends it.
    bool m_replayShown = false, m_replayLive = false, m_replayCursor = false;
    bool m_abortRequested = false;
    bool m_portLost = false;  // the line was lost during a multi-step: the run ends after it
    int m_rewindPosition = 0;

    bool stopsAt(uint16_t pc, const std::vector<uint16_t>& oneOff) const;
    uint16_t shownPc() const { return word16(shownRegs(), reg::kPC); }
    bool moveHistory(bool forward, spool::MoveResult& r);
    bool reopenEndedHistory();
    // In the viewer: the record just reached shows the state the run ended in.
    bool viewedEnd(const spool::MoveResult& r);
    long long m_endRecord = std::numeric_limits<long long>::max();
    StepUntilResult stopAtBreakpoint(long long steps, uint16_t pc);
    memory::CodeImage::Subscription m_imgSub;  // last: dropped before anything it calls into
};

}  // namespace kiv::debugger
