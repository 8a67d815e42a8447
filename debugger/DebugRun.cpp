#include "debugger/DebugRun.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <vector>

#include "debugger/Listing.h"
#include "spool/SpoolFormat.h"
#include "text/Hex.h"
#include "text/ParseNum.h"

namespace kiv::debugger {

namespace {

// Target addresses of the debug hook and the start sequence.
constexpr uint32_t kHookCtl = 0x0A84;       // 0 while a debug run is open, 1 when it ends
constexpr uint32_t kPerPSP = 0x0A8C;
constexpr uint32_t kStartFlag = 0x0AC0;
constexpr uint32_t kSrc1Lo = 0x0AC8, kSrc1Hi = 0x0ACA, kSrc0Lo = 0x0ACC, kSrc0Hi = 0x0ACE;
constexpr uint32_t kCtxReg = 0x0AD2;
constexpr uint32_t kParamWord = 0x1C00;     // command word the 0AD0h entries copy
constexpr uint32_t kEntryPulse = 0x1CE4;    // one LEA instruction
constexpr uint32_t kEntryStart = 0x1CFE;    // command word in and out again: stops before the first instruction
constexpr uint32_t kEntryRun = 0x1D0A;      // command word left standing: runs the command
constexpr uint16_t kRegFileWords = 0x0EE0;  // saved register file at LEA RAM 3B80h
constexpr uint16_t kStartCommand = 0x01E0;  // command code RAM at 3C00h
constexpr int16_t kDownloadSizes[4] = {128, 256, 368, 512};

uint16_t pcOf(const LeaRegImage& reg) { return word16(reg, reg::kPC); }

}  // namespace

DebugRun::DebugRun(link::Link& link, UiPort& ui, memory::CodeImage& LeaCodeImg, const DebugSettings& settings)
    : m_link(link), m_ui(ui), m_img(LeaCodeImg), m_code(LeaCodeImg.bytes()), m_settings(settings) {
    m_imgSub = m_img.subscribe([this](const memory::CodeChange& c) { codeChanged(c); });
}

DebugRun::DebugRun(link::Link& link, UiPort& ui, std::array<uint8_t, 1024>& LeaCodeImg, const DebugSettings& settings)
    : m_link(link),
      m_ui(ui),
      m_ownImg(std::make_unique<memory::CodeImage>(LeaCodeImg)),
      m_img(*m_ownImg),
      m_code(LeaCodeImg),
      m_settings(settings) {
    m_imgSub = m_img.subscribe([this](const memory::CodeChange& c) { codeChanged(c); });
}

// Whoever changed the code (the code RAM grid, a loaded file, Expand), the
// live listing shows it; a replayed listing shows the spool file's code.
void DebugRun::codeChanged(const memory::CodeChange& c) {
    if (c.changed.empty() || !m_view) return;
    m_view->commandListChanged();
    if (m_viewer || m_replayShown) return;
    m_view->dispCode();
    if (m_view->cursorShown()) m_view->PutCCursor(cursorLine());
}

void DebugRun::view(void (DebugView::*fn)()) {
    // A live listing drawn ends the history display.
    if (fn == &DebugView::dispCode) m_replayShown = false;
    if (m_view) (m_view->*fn)();
}

void DebugRun::GetRegBuf() {
    if (m_link.RdMem(kLeaPerBase, static_cast<uint16_t>(kLeaPerSize))) {
        std::copy_n(m_link.RdBuf.begin(), kLeaPerSize, LeaPerRegs.begin());
    }
    RegFileBase = regFileBase(LeaPerRegs);
    if (m_link.RdMem(RegFileBase + static_cast<uint32_t>(kRegFileRead), static_cast<uint16_t>(kLeaRegSize - kRegFileRead))) {
        std::copy_n(m_link.RdBuf.begin(), kLeaRegSize - kRegFileRead, LeaRegBuf.begin() + kRegFileRead);
    }
}

// Offsets 0..19 of the image are never read from the target: they are LEA
// data memory below the register file, and writing them would overwrite it
// with whatever the image holds there.
void DebugRun::writeRegFile() {
    std::copy_n(LeaRegBuf.begin() + kRegFileRead, kLeaRegSize - kRegFileRead, m_link.WrBuf.begin());
    m_link.WrMem(RegFileBase + kRegFileRead, static_cast<uint16_t>(kLeaRegSize - kRegFileRead));
}

void DebugRun::WLMMReg(uint32_t adr, uint16_t value) {
    m_link.WrBuf[0] = static_cast<uint8_t>(value & 0xFF);
    m_link.WrBuf[1] = static_cast<uint8_t>(value >> 8);
    m_link.WrMem(adr, 2);
}

// The download, the start and every step call routines in target RAM. A
// target connected since the last run (a restarted one, another board) has
// none of them: the link forgot them with the line. Its code RAM holds
// whatever it holds, so the whole code image is due for it as well.
bool DebugRun::accessRoutines() {
    if (!m_link.AccFktLoaded) {
        m_img.unsent({0, m_code.size()});
        m_link.DnLdAccFkt();
    }
    return m_link.AccFktLoaded;
}

void DebugRun::codeDownload() {
    const memory::CodeRange changed = m_img.pending();
    const int cmdOff = CmdStartAdr - 0x3C00;
    memory::CodeRange cmd;
    if (CodeDirty && DnLdEnd > cmdOff && cmdOff >= 0 && cmdOff < static_cast<int>(m_code.size()))
        cmd = {static_cast<size_t>(cmdOff), std::min(static_cast<size_t>(DnLdEnd), m_code.size())};
    if (changed.empty() && cmd.empty()) {
        if (!CodeDirty) return;
        DnLdEnd = 0;
        if (!(m_view && m_view->assemblerVisible())) CodeDirty = false;
        return;
    }
    // One run when the two meet, otherwise each on its own: the bytes
    // between them are the target's already.
    std::vector<memory::CodeRange> runs;
    if (!changed.empty() && !cmd.empty() && changed.begin <= cmd.end && cmd.begin <= changed.end)
        runs.push_back({std::min(changed.begin, cmd.begin), std::max(changed.end, cmd.end)});
    else
        for (const memory::CodeRange& r : {changed, cmd})
            if (!r.empty()) runs.push_back(r);
    if (m_view) m_view->showState("Downloading Code");
    for (const memory::CodeRange& run : runs) {
        // Whole words, 16 at a time; never past the image.
        size_t off = run.begin / 4 * 4;
        const size_t end = std::min((run.end + 3) / 4 * 4, m_code.size());
        while (off < end && !m_link.AccBlocked) {
            const size_t bytes = std::min<size_t>(64, end - off);
            std::copy_n(m_code.begin() + static_cast<std::ptrdiff_t>(off), bytes, m_link.WrBuf.begin());
            uint16_t count = static_cast<uint16_t>(bytes / 4);
            m_link.WrLeaCRam(static_cast<uint16_t>(off / 4 + 0x0F00), count);
            off += bytes;
        }
    }
    // A download the link ended stays due: the next step or Start sends it
    // again, rather than running the target's old code under the listing's
    // new one.
    if (!m_link.AccBlocked) {
        for (const memory::CodeRange& run : runs) m_img.sent(run);
        DnLdEnd = 0;
        if (!(m_view && m_view->assemblerVisible())) CodeDirty = false;
    }
    if (m_view) m_view->showState(std::nullopt);
}

void DebugRun::clampSourcePointers() {
    for (size_t k : {size_t{0x41}, size_t{0x45}}) LeaPerRegs[k] = std::clamp<uint8_t>(LeaPerRegs[k], 0x0B, 0x0E);
}

void DebugRun::writeStartRegisters(uint16_t commandWord) {
    WLMMReg(kHookCtl, 0);
    WLMMReg(kLeaPerBase, 0);
    WLMMReg(kPerPSP, kRegFileWords);
    WLMMReg(kStartFlag, 1);
    WLMMReg(kSrc0Lo, word16(LeaPerRegs, per::kSrc0));
    WLMMReg(kSrc0Hi, word16(LeaPerRegs, per::kSrc0 + 2));
    WLMMReg(kSrc1Lo, word16(LeaPerRegs, per::kSrc1));
    WLMMReg(kSrc1Hi, word16(LeaPerRegs, per::kSrc1 + 2));
    WLMMReg(kCtxReg, word16(LeaPerRegs, per::kCtx));
    WLMMReg(kParamWord, commandWord);
}

void DebugRun::setRunControls(bool open) {
    m_controls.btnStart = m_controls.btnRun = m_controls.btnCondStp = !open && !m_viewer;
    m_controls.cmbSelCmd = !open;
    m_controls.btnStep = m_controls.btnNumStep = m_controls.btnAbrt = open;
    m_controls.btnBrk = false;
    if (m_view) m_view->controlsChanged();
}

std::optional<int> DebugRun::cursorLine() const {
    return cursorRow(pcOf(LeaRegBuf), CmdStartAdr, SupprNops);
}

void DebugRun::markerUpdate() {
    if (m_view) m_view->PutCCursor(cursorLine());
}

bool DebugRun::loopTest() const {
    const long off = static_cast<long>(pcOf(LeaRegBuf)) * 4 - 0x3C00;
    if (!SupprNops || off < 0 || off + 3 >= static_cast<long>(m_code.size())) return false;
    return m_code[static_cast<size_t>(off) + 3] == 0xB0 && m_code[static_cast<size_t>(off) + 2] == 0x00;
}

uint16_t DebugRun::loopFixValue(size_t& field) const {
    field = (LeaRegBuf[reg::kLPTR] & 1) ? reg::kL0SA : reg::kL1SA;
    return static_cast<uint16_t>(word16(LeaRegBuf, field) + 2);
}

bool DebugRun::endOfCommand() const {
    return (LeaPerRegs[per::kStatus] & 0xF0) == 0x20 || pcOf(LeaRegBuf) < 0x0F00;
}

void DebugRun::startSpool(uint16_t cmdWordBefore) {
    if (Spool.SplOpen) Spool.closeManually();
    LeaPerPrev = LeaPerRegs;
    LeaRegPrev = LeaRegBuf;
    // One reading of the clock: the file name and its header say the same time.
    const std::string date = m_ui.dateText();
    const std::string time = m_ui.timeOfDay();
    const std::string path = !spoolPath.empty() ? spoolPath
                                                : spoolDir + "/" + spool::spoolFileName(m_settings.mnuFSSDateTm, date, time);
    const std::string name = std::filesystem::path(path).filename().string();
    Replay.openLive(path, CmdStartAdr, m_code);
    if (!Spool.create(path, name, date, time, CmdStartAdr, LeaPerRegs, cmdWordBefore, m_code)) {
        m_ui.log(m_ui.timeOfDay() + ": Spool file not recorded: " + Spool.error());
        return;
    }
    StepOff = static_cast<uint16_t>(CmdStartAdr - 0x3C00);
    Replay.SplCurRec = Spool.SplCurRec;
    m_controls.txtSplGoto = true;
}

void DebugRun::writeStepRecord() {
    if (!m_settings.mnuFSSGen || !Spool.SplOpen) return;
    if (!Spool.writeStepRecord(LeaPerRegs, LeaPerPrev, LeaRegBuf, LeaRegPrev, m_code, CmdStartAdr, StepOff)) {
        m_ui.log(m_ui.timeOfDay() + ": Spool file recording stopped: " + Spool.error());
        return;
    }
    Replay.SplCurRec = Spool.SplCurRec;
    // The new record is the newest: nothing lies ahead of it, whatever the
    // history stood at before the step.
    if (!m_controls.btnSplRewStp || m_controls.btnSplFwd) {
        m_controls.btnSplRewStp = true;
        m_controls.btnSplFwd = false;
        if (m_view) m_view->controlsChanged();
    }
}

void DebugRun::btnStart_Click() {
    link::Link::Operation op(m_link, "Start");
    if (!op) return;
    if (m_view) m_view->showState(std::nullopt);
    if (!accessRoutines()) return;
    if (CodeDirty) {
        // The chosen size counts from the selected command: a command beyond
        // the first 128 bytes of code RAM must get its code downloaded too.
        const int off = CmdStartAdr - 0x3C00;
        DnLdEnd = static_cast<int16_t>(std::min(off + kDownloadSizes[std::clamp(optSiz, 0, 3)], 1024));
    }
    codeDownload();
    clampSourcePointers();
    const uint16_t cmdWordBefore = word16(LeaPerRegs, per::kCmd);
    writeStartRegisters(kStartCommand);
    m_link.XCode(kEntryStart);
    GetRegBuf();
    // A Start the link ended opens no run: its register image was never
    // read, and a step would write it back into the target's LEA RAM.
    if (m_link.AccBlocked) return;
    setWord16(LeaRegBuf, reg::kPC, static_cast<uint16_t>(CmdStartAdr / 4));
    view(&DebugView::dispCode);
    view(&DebugView::DispReg);
    if (m_settings.mnuFSSGen) startSpool(cmdWordBefore);
    if (m_view) m_view->PutCCursor(0);
    DbgRunning = true;
    m_abortRequested = false;
    setRunControls(true);
}

void DebugRun::applyLoopFix() {
    size_t field;
    const uint16_t v = loopFixValue(field);
    setWord16(LeaRegBuf, field, v);
}

void DebugRun::btnStep_Click() {
    if (!DbgRunning) return;
    link::Link::Operation op(m_link, "Step");
    if (!op) return;
    if (m_view) m_view->showState(std::nullopt);
    codeDownload();
    const bool loopFix = loopTest();
    writeRegFile();
    m_link.XCode(kEntryPulse);
    GetRegBuf();
    // A step the target did not answer shows nothing new and records
    // nothing: the images still hold the state before it.
    if (m_link.AccBlocked) return;
    // The hook leaves a LOOP's start one word short when the listing hides
    // the filler words; the fix reaches the target with the next step.
    if (loopFix) applyLoopFix();
    writeStepRecord();
    view(&DebugView::dispCode);
    view(&DebugView::DispReg);
    markerUpdate();
    if (m_settings.mnuVData && m_view) m_view->refreshDataMemory();
    if (endOfCommand()) DoAbort();
}

namespace {

std::optional<int> stepCount(const std::string& text) {
    // Digits only (blanks around them allowed): "-5" is no count of steps,
    // and ParseNum would read it as 5.
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    const std::string digits = text.substr(first, last - first + 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const auto v = text::ParseNum(digits, 10);
    if (!v || *v < 1) return std::nullopt;
    return *v;
}

}  // namespace

void DebugRun::btnNumStep_Click(const std::string& txtCnt) {
    if (!DbgRunning || m_multiStep) return;
    const auto count = stepCount(txtCnt);
    if (!count) {
        m_ui.message("Step count '" + txtCnt + "' is not a positive number");
        return;
    }
    stepUntil(*count);
}

bool DebugRun::toggleBreakpoint(uint16_t adr) {
    if (!isCodeRamInstruction(adr)) return false;
    if (!Breakpoints.erase(adr)) Breakpoints.insert(adr);
    return true;
}

bool DebugRun::stopsAt(uint16_t pc, const std::vector<uint16_t>& oneOff) const {
    const uint32_t adr = uint32_t{pc} * 4;
    if (!isCodeRamInstruction(adr)) return false;
    const auto a = static_cast<uint16_t>(adr);
    return Breakpoints.count(a) != 0 || std::find(oneOff.begin(), oneOff.end(), a) != oneOff.end();
}

DebugRun::StepUntilResult DebugRun::stopAtBreakpoint(long long steps, uint16_t pc) {
    StepUntilResult res;
    res.reason = StopReason::Breakpoint;
    res.steps = steps;
    res.adr = static_cast<uint16_t>(uint32_t{pc} * 4);
    const std::string caption = "Breakpoint at " + text::hexFixed(res.adr, 4) + "h after" + spool::decText(steps) + " steps";
    if (m_view) m_view->showState(caption);
    m_ui.log(m_ui.timeOfDay() + ": " + caption);
    return res;
}

DebugRun::StepUntilResult DebugRun::stepUntil(std::optional<long long> lines, const std::vector<uint16_t>& oneOff) {
    StepUntilResult res;
    if (m_multiStep) return res;
    const int perStep = SupprNops ? 1 : 2;  // counts run in listing lines
    long long remaining = lines.value_or(std::numeric_limits<long long>::max());

    // A rewound history is walked forward first; the target steps only from
    // its newest record on. A long walk lets Break in now and then.
    UserBreak = false;
    if (historyShown()) {
        for (;;) {
            spool::MoveResult r;
            if (!moveHistory(true, r)) {
                res.reason = StopReason::Failed;
                return res;
            }
            ++res.steps;
            remaining -= perStep;
            if (stopsAt(shownPc(), oneOff)) return stopAtBreakpoint(res.steps, shownPc());
            if (!historyShown()) break;
            if (viewedEnd(r)) {
                // A viewed history has no target behind it: its end is the command's.
                res.reason = StopReason::CmdEnd;
                return res;
            }
            if (remaining < 1) {
                res.reason = StopReason::Count;
                return res;
            }
            if (res.steps % 64 == 0) {
                m_ui.processPending();
                if (UserBreak) {
                    res.reason = StopReason::UserBreak;
                    return res;
                }
            }
        }
        if (remaining < 1) {
            res.reason = StopReason::Count;
            return res;
        }
    }
    if (!DbgRunning) return res;

    link::Link::Operation op(m_link, "Multi-step");
    if (!op) {
        res.reason = StopReason::Failed;
        return res;
    }
    long long counter = res.steps * perStep;
    long long stepsDone = 0;
    UserBreak = false;
    m_abortRequested = false;
    m_multiStep = true;
    m_controls.btnBrk = true;
    m_controls.btnStep = m_controls.btnNumStep = false;
    if (m_view) m_view->controlsChanged();
    codeDownload();

    // Shows the state; without the per-step updates the one record written
    // here holds every change since the registers were last shown.
    auto showStep = [this] {
        writeStepRecord();
        view(&DebugView::dispCode);
        view(&DebugView::DispReg);
        markerUpdate();
    };
    // The record and the redraw of a step wait for the next step's requests
    // to have left: they run while the target works and answers, not between
    // an answer and the next request. The images still hold the step then
    // (they are overwritten when the read returns), so the record is the one
    // written at once.
    bool showPending = false;
    auto showNow = [&] {
        if (showPending) showStep();
        showPending = false;
    };
    bool ended = false;
    // The data memory window shows the state after the last step once: a
    // second refresh would turn its changes black before the user saw them.
    bool dataShown = false;
    auto refreshData = [&] {
        if (m_settings.mnuVData && m_view) m_view->refreshDataMemory();
        dataShown = true;
    };
    for (bool first = true;; first = false) {
        counter += perStep;
        const std::string steps = "Steps:" + spool::decText(counter);
        const uint16_t pc = pcOf(LeaRegBuf);
        if (pc < 0x0F00 || pc > 0x0FFF) {
            showNow();
            if (m_view) m_view->showState(steps);
            res.reason = StopReason::OutsideCode;
            break;
        }
        const bool loopFix = loopTest();
        // Later passes write nothing: the hook keeps the register file.
        if (first) writeRegFile();
        auto whileRunning = [&] {
            showNow();
            if (m_view) m_view->showState(steps);
            // Painted now, while the read's answer is on the line, rather
            // than in a later wait where the answer's end could catch it.
            m_link.pumpEvents();
        };
        m_link.XCode(kEntryPulse);
        // The first read of the state has the longest answer to wait for:
        // the work is done then, before the images are overwritten.
        m_link.afterNextSend(whileRunning);
        GetRegBuf();
        // Refused before it was written: nothing ran meanwhile.
        if (m_link.afterSendPending()) {
            m_link.afterNextSend({});
            whileRunning();
        }
        if (m_link.AccBlocked) {
            if (m_view) m_view->showState("Link_Error after" + spool::decText(counter) + " steps");
            res.reason = StopReason::Failed;
            break;
        }
        ++stepsDone;
        ++res.steps;
        dataShown = false;
        if (loopFix) {
            size_t field;
            const uint16_t v = loopFixValue(field);
            m_link.WrBuf[0] = static_cast<uint8_t>(v & 0xFF);
            m_link.WrBuf[1] = static_cast<uint8_t>(v >> 8);
            m_link.WrMem(RegFileBase + static_cast<uint32_t>(field), 2);
        }
        // The step that ends the command is recorded and shown like any
        // other before the run closes.
        if (endOfCommand()) {
            // Its data too, before the closing record ends the spool file.
            showStep();
            refreshData();
            DoAbort();
            if (m_view) m_view->showState("Cmd_End after" + spool::decText(counter) + " steps");
            res.reason = StopReason::CmdEnd;
            ended = true;
            break;
        }
        if (m_settings.mnuFSDUpd) showPending = true;
        // The data memory is read through the link: it cannot overlap a
        // request, so it comes after the step's own record and redraw.
        if (m_settings.mnuFSDMemU && m_settings.mnuVData) {
            showNow();
            // Without per-step records this step has no record of its own:
            // its data are shown now and recorded with the one record the
            // multi-step writes at its end, not in the record before it.
            m_dataRecordHeld = !m_settings.mnuFSDUpd;
            refreshData();
            m_dataRecordHeld = false;
            if (!m_settings.mnuFSDUpd) dataShown = false;
        }
        remaining -= perStep;
        // The breakpoint test needs nothing from the target: the PC is the
        // one this step read back.
        if (stopsAt(pcOf(LeaRegBuf), oneOff)) {
            showNow();
            const StepUntilResult hit = stopAtBreakpoint(res.steps, pcOf(LeaRegBuf));
            res.reason = hit.reason;
            res.adr = hit.adr;
            break;
        }
        if (UserBreak || m_abortRequested) {
            showNow();
            if (m_view) m_view->showState("User_Break after" + spool::decText(counter) + " steps");
            res.reason = StopReason::UserBreak;
            break;
        }
        if (remaining < 1) {
            showNow();
            if (m_view) m_view->showState(std::nullopt);
            res.reason = StopReason::Count;
            break;
        }
    }
    m_multiStep = false;
    if (!ended) {
        if (!m_settings.mnuFSDUpd && stepsDone > 0) writeStepRecord();
        view(&DebugView::dispCode);
        view(&DebugView::DispReg);
        markerUpdate();
        if (!dataShown) refreshData();
        if (m_portLost) {
            endRunLost();
        } else if (m_abortRequested) {
            DoAbort();
        } else {
            m_controls.btnStep = m_controls.btnNumStep = true;
        }
    }
    m_portLost = false;
    m_controls.btnBrk = false;
    if (m_view) m_view->controlsChanged();
    return res;
}

// A command word names its command in 32-byte units, but its low two bits
// are flags: only a command on a 128-byte boundary has a word of its own.
// The shown word is kept, flags and all, when it names the selected command;
// any other (0000h after AutoRun, another command's) is replaced.
uint16_t DebugRun::runCommandWord() const {
    const auto own = static_cast<uint16_t>(CmdStartAdr / 32);
    const uint16_t shown = word16(LeaPerRegs, per::kCmd);
    return (shown & 0xFFFC) == own ? shown : own;
}

void DebugRun::btnRun_Click() {
    link::Link::Operation op(m_link, "Run");
    if (!op) return;
    if (m_view) m_view->showState(std::nullopt);
    const std::string what = "Run of 0x" + text::hexFixed(CmdStartAdr, 4);
    if (CmdStartAdr % 128 != 0 || CmdStartAdr == 0) {
        m_ui.message(what + ": a command word starts only commands on a 128-byte boundary above 0, so Run cannot "
                            "start this one; use Multi-Step");
        return;
    }
    if (!accessRoutines()) return;
    codeDownload();
    clampSourcePointers();
    for (int k = 0; k <= 10; ++k) {
        const size_t off = static_cast<size_t>(CmdStartAdr - 0x3C00 + 8 * k);
        if (off + 7 >= m_code.size()) break;
        if (m_code[off + 4] == 0xFE && m_code[off + 7] == 0xFF) {
            if (!m_ui.askYesNo("Expanded code detected; HW-loops may not work as expected on expanded code; "
                               "for code with HW-loops use compact code (copy) on 'Run' or use Mul"
                               "ti-Step instead; Proceed with 'Run'")) {
                return;
            }
            break;
        }
    }
    RegFileBase = 0x3B00;
    const uint16_t command = runCommandWord();
    setWord16(LeaPerRegs, per::kCmd, command);
    writeStartRegisters(command);
    m_link.XCode(kEntryRun);
    if (!m_link.AccBlocked) m_link.waitTicks(2);
    // The state after the run, with its changes, and whether the command got
    // to its end: a run that says nothing leaves the user guessing.
    GetRegBuf();
    const bool done = !m_link.AccBlocked;
    const bool complete = done && (LeaPerRegs[per::kStatus] & 0xF0) == 0x20;
    view(&DebugView::dispCode);
    view(&DebugView::DispReg);
    if (m_view) m_view->showState(!done ? "Run_Error" : complete ? "Run_End" : "Run_Busy");
    const std::string why = !done ? (m_link.portOpen() ? ": the target did not answer" : ": no line to the target")
                            : complete ? ": complete"
                                       : ": not complete (the command has not ended)";
    m_ui.log(m_ui.timeOfDay() + ": " + what + " (command word 0x" + text::hexFixed(command, 4) + ")" + why);
    if (m_settings.mnuVData && m_view) m_view->refreshDataMemory();
}

void DebugRun::btnAbrt_Click() {
    if (m_multiStep) {
        m_abortRequested = true;
        return;
    }
    link::Link::Operation op(m_link, "Abort");
    if (!op) return;
    DoAbort();
}

void DebugRun::DoAbort() { closeRun(true); }

void DebugRun::closeRun(bool releaseHook) {
    if (m_settings.mnuFSSGen && Spool.SplOpen) {
        if (!Spool.writeClosingRecord()) m_ui.log(m_ui.timeOfDay() + ": Spool file not closed: " + Spool.error());
        m_controls.txtSplGoto = m_controls.btnSplRewStp = m_controls.btnSplFwd = false;
    }
    if (releaseHook) WLMMReg(kHookCtl, 1);
    if (m_view) m_view->PutCCursor(std::nullopt);
    DbgRunning = false;
    setRunControls(false);
}

void DebugRun::portLost() {
    // The loop is still on the stack: it ends on the failed request, and
    // the run with it.
    if (m_multiStep) {
        m_portLost = true;
        return;
    }
    endRunLost();
}

void DebugRun::endRunLost() {
    m_portLost = false;
    if (!DbgRunning) return;
    closeRun(false);
    m_ui.log(m_ui.timeOfDay() + ": Debug run of 0x" + text::hexFixed(CmdStartAdr, 4) +
             " ended: the line to the target was lost");
}

void DebugRun::cmbSelCmd_Click(uint16_t startAdr) {
    CmdStartAdr = startAdr;
    view(&DebugView::dispCode);
    view(&DebugView::DispReg);
    link::Link::Operation op(m_link, "Select command");
    if (!op) return;
    DoAbort();
}

bool DebugRun::enterRegister(int entry, const std::string& text) {
    if (!applyRegEntry(Defs, entry, text, LeaPerRegs, LeaRegBuf)) return false;
    view(&DebugView::dispCode);
    view(&DebugView::DispReg);
    // A new PC moves the highlight, when it is shown at all.
    if (entry == kPcEntry && m_view && m_view->cursorShown()) {
        const int row = static_cast<int>(pcOf(LeaRegBuf)) - CmdStartAdr / 4;
        if (row >= 0 && row < kListRows - 1) m_view->PutCCursor(SupprNops ? row / 2 : row);
        else m_view->PutCCursor(std::nullopt);
    }
    return true;
}

void DebugRun::btnClr_Click() {
    if (m_view) m_view->showState(std::nullopt);
    clearRegisters(LeaRegBuf);
    view(&DebugView::dispCode);
    if (DbgRunning) markerUpdate();
    view(&DebugView::DispReg);
}

void DebugRun::closeSpoolManually() {
    if (!Spool.SplOpen) return;
    if (!Spool.closeManually()) m_ui.log(m_ui.timeOfDay() + ": Spool file not closed: " + Spool.error());
    m_controls.btnSplRewStp = m_controls.btnSplFwd = m_controls.txtSplGoto = false;
    if (m_view) m_view->controlsChanged();
}

spool::ReplayContext DebugRun::replayContext() const {
    spool::ReplayContext ctx;
    ctx.live = !m_viewer;
    ctx.includeMemory = m_settings.mnuFSSInclMem;
    ctx.SplWrPos = Spool.SplWrPos;
    ctx.liveReg = &LeaRegBuf;
    ctx.livePer = &LeaPerRegs;
    ctx.liveData = DataMemImg;
    return ctx;
}

void DebugRun::showReplay(const spool::MoveResult& r) {
    if (!r.ok) {
        m_ui.message(r.error);
        return;
    }
    if (r.moves == 0) return;
    if (m_view) m_view->showState("Rewind Position:" + spool::decText(r.rewindPosition));
    m_controls.btnSplFwd = r.fwdEnabled;
    m_controls.btnSplRewStp = r.rewEnabled;
    m_replayShown = true;
    m_replayLive = r.showLiveListing;
    m_replayCursor = !r.hideCursor;
    if (m_view) {
        m_view->controlsChanged();
        redraw();
        if (m_settings.mnuFSSInclMem) m_view->dispSpool();
    }
}

void DebugRun::btnSplFwd_Click() {
    if (Replay.isOpen()) showReplay(Replay.forward(replayContext()));
}

void DebugRun::btnSplRewStp_Click() {
    if (Replay.isOpen()) showReplay(Replay.back(replayContext()));
}

void DebugRun::txtSplGoto_Enter(const std::string& text) {
    if (!Replay.isOpen()) return;
    const auto t = text::ParseNum64(text, 10);
    if (!t) {
        m_ui.message("Record count '" + text + "' is not a number");
        return;
    }
    showReplay(Replay.goTo(*t, replayContext()));
}

bool DebugRun::moveHistory(bool forward, spool::MoveResult& r) {
    r = forward ? Replay.forward(replayContext()) : Replay.back(replayContext());
    showReplay(r);
    if (r.ok && r.moves > 0) m_rewindPosition = r.rewindPosition;
    return r.ok && r.moves > 0;
}

// After the run has ended, the live replay has nothing live to come back to:
// its closed spool file is opened in the viewer and walked to the record
// that shows the state the run ended in (its last step; the closing record
// repeats it).
bool DebugRun::reopenEndedHistory() {
    if (DbgRunning || m_viewer || Spool.SplOpen || Spool.path().empty()) return true;
    if (!openViewer(Spool.path())) return false;
    auto last = Replay.goTo(std::numeric_limits<long long>::max(), replayContext());
    std::string error;
    const auto info = last.ok ? Replay.recordAt(Replay.SplCurRec, error) : std::nullopt;
    // The closing record changes nothing: the state it shows is its
    // predecessor's, and that record is where the run ended.
    if (info && info->instr.empty() && info->count > 0) last = Replay.back(replayContext());
    showReplay(last);
    if (!last.ok) return false;
    m_rewindPosition = last.rewindPosition;
    m_endRecord = Replay.currentCount().value_or(0);
    return true;
}

bool DebugRun::viewedEnd(const spool::MoveResult& r) {
    if (!m_viewer) return false;
    return !r.fwdEnabled || Replay.currentCount().value_or(0) >= m_endRecord;
}

bool DebugRun::atFirstRecord() {
    if (!historyShown()) return !Spool.SplOpen || Spool.SplStepCnt == 0;
    if (Replay.SplFirst) return true;
    const auto c = Replay.currentCount();
    return !c || *c <= 0;
}

bool DebugRun::historyBack() {
    if (!Replay.isOpen()) {
        m_ui.message("No history to walk back: the run is not recorded into a spool file");
        return false;
    }
    if (!reopenEndedHistory()) return false;
    if (atFirstRecord()) return false;
    spool::MoveResult r;
    return moveHistory(false, r);
}

DebugRun::StepUntilResult DebugRun::reverseUntil(const std::vector<uint16_t>& oneOff) {
    StepUntilResult res;
    if (!Replay.isOpen()) {
        m_ui.message("No history to walk back: the run is not recorded into a spool file");
        return res;
    }
    if (!reopenEndedHistory()) {
        res.reason = StopReason::Failed;
        return res;
    }
    for (;;) {
        if (atFirstRecord()) {
            res.reason = StopReason::HistoryStart;
            return res;
        }
        spool::MoveResult r;
        if (!moveHistory(false, r)) {
            res.reason = StopReason::Failed;
            return res;
        }
        ++res.steps;
        if (stopsAt(shownPc(), oneOff)) return stopAtBreakpoint(res.steps, shownPc());
    }
}

DebugRun::StepUntilResult DebugRun::stepForward() {
    StepUntilResult res;
    if (historyShown()) {
        spool::MoveResult r;
        if (!moveHistory(true, r)) {
            res.reason = StopReason::Failed;
            return res;
        }
        res.steps = 1;
        res.reason = viewedEnd(r) ? StopReason::CmdEnd : StopReason::Count;
        return res;
    }
    if (!DbgRunning || m_multiStep) return res;
    btnStep_Click();
    if (m_link.AccBlocked) {
        res.reason = StopReason::Failed;
        return res;
    }
    res.steps = 1;
    res.reason = DbgRunning ? StopReason::Count : StopReason::CmdEnd;
    return res;
}

bool DebugRun::openViewer(const std::string& path) {
    if (m_multiStep || busy()) {
        m_ui.message("A target operation is under way; open the spool file viewer when it has ended");
        return false;
    }
    spool::SpoolReplay viewer;
    std::string error;
    if (!viewer.openViewer(path, error)) {
        m_ui.message(error);
        return false;
    }
    // A debug run ends here as Abort ends it, so its spool file gets its
    // closing record; the viewer shows a file, never the target.
    if (DbgRunning) {
        link::Link::Operation op(m_link, "Spool file viewer");
        if (op) DoAbort();
        m_ui.log(m_ui.timeOfDay() + ": Debug run of 0x" + text::hexFixed(CmdStartAdr, 4) +
                 " ended: the spool file viewer was opened");
    }
    if (Spool.SplOpen) closeSpoolManually();
    Replay = std::move(viewer);
    m_viewer = true;
    m_endRecord = std::numeric_limits<long long>::max();
    m_replayLive = m_replayCursor = false;
    SupprNops = true;
    // The viewer draws from its own replay image: LeaCodeImg, which holds the
    // uploaded or edited code, is left alone.
    m_controls.btnSplFwd = true;
    m_controls.btnSplRewStp = false;
    m_controls.btnRun = m_controls.btnStart = m_controls.btnCondStp = m_controls.btnClr = false;
    m_controls.btnStep = m_controls.btnNumStep = m_controls.btnAbrt = m_controls.btnBrk = false;
    m_controls.txtSplGoto = true;
    if (m_view) {
        m_view->controlsChanged();
        m_view->dispSplCode();
        m_view->DispSpl();
        m_view->PutCCursor(std::nullopt);
    }
    setWord16(Replay.SplRegBuf, reg::kPC, 0);
    return true;
}

void DebugRun::closeViewer() {
    Replay.close();
    m_viewer = false;
    m_replayShown = false;
    // The debug run, if one is still open, shows again as it stood.
    m_controls.btnStart = m_controls.btnRun = m_controls.btnCondStp = !DbgRunning;
    m_controls.btnStep = m_controls.btnNumStep = m_controls.btnAbrt = DbgRunning;
    m_controls.btnClr = true;
    m_controls.txtSplGoto = m_controls.btnSplFwd = m_controls.btnSplRewStp = false;
    if (m_view) {
        m_view->controlsChanged();
        m_view->showState(std::nullopt);
    }
    redraw();
}

void DebugRun::chkSupprNops_Click(bool checked) {
    SupprNops = checked;
    // The listing shown is redrawn with its own rows, and the highlight
    // follows the current instruction onto its row there.
    redraw();
}

void DebugRun::redraw() {
    if (!m_view) return;
    if (m_viewer || m_replayShown) {
        if (m_replayLive) m_view->dispCode();
        else m_view->dispSplCode();
        m_view->DispSpl();
        m_view->PutCCursor(m_replayCursor ? cursorRow(word16(Replay.SplRegBuf, reg::kPC), Replay.SplBase, SupprNops)
                                          : std::nullopt);
        return;
    }
    m_view->dispCode();
    m_view->DispReg();
    m_view->PutCCursor(DbgRunning ? cursorLine() : std::nullopt);
}

}  // namespace kiv::debugger
