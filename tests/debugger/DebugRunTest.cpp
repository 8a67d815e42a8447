#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "debugger/DebugRun.h"
#include "text/Hex.h"
#include "link/Frames.h"
#include "link/LinkFakes.h"
#include "support/TempDir.h"

using namespace kiv;
using namespace kiv::debugger;
using kiv::test::LinkRig;
using kiv::test::MiniAgent;

namespace {

// The target behind the line: memory and the LEA code routines from the
// link's stand-in, and a toy debug hook. The start entry leaves the command
// before its first instruction; every pulse executes one instruction: the
// saved PC advances by one word (two over a filler word when the code is
// expanded), AR0 counts the steps, and reaching a BRK sets the status
// nibble that ends the command.
struct HookTarget {
    MiniAgent agent;
    int pulses = 0;
    uint32_t regFile() const { return agent.u16(0x0A8C) * 4U; }  // pSP × 4
    std::string operator()(const std::string& req) {
        if (req[0] == 'X') {
            const uint32_t adr = static_cast<uint32_t>(std::stoul(req.substr(3, 6), nullptr, 16));
            if (adr == 0x1CFE || adr == 0x1D0A) agent.put(0x0AD0, agent.u16(0x1C00), 2);
            if (adr == 0x1CFE) agent.put(0x0AD0, 0, 2);
            if (adr == 0x1CE4) pulse();
        }
        return agent(req);
    }
    void pulse() {
        ++pulses;
        const uint32_t rf = regFile() - 20;
        uint16_t pc = static_cast<uint16_t>(agent.u16(rf + 0x60) + 1);
        agent.put(rf + 0x60, pc, 2);
        agent.put(rf + 0x3C, agent.u16(rf + 0x3C) + 1, 2);
        const uint32_t code = pc * 4U;
        if (agent.u16(code + 2) == 0xB080) agent.mem[0x0A88] = 0x25;
    }
};

struct ViewLog : DebugView {
    DebugRun* run = nullptr;
    int listings = 0, registers = 0;
    std::vector<std::optional<int>> cursors;
    std::vector<std::optional<std::string>> states;
    bool assembler = false;
    int memRefreshes = 0;
    void dispCode() override { ++listings; }
    void DispReg() override {
        ++registers;
        run->markRegsShown();
    }
    void PutCCursor(std::optional<int> row) override { cursors.push_back(row); }
    void showState(const std::optional<std::string>& caption) override { states.push_back(caption); }
    void controlsChanged() override {}
    bool assemblerVisible() const override { return assembler; }
    bool cursorShown() const override { return !cursors.empty() && cursors.back().has_value(); }
    void refreshDataMemory() override {
        ++memRefreshes;
        refreshedWhileRunning = run->DbgRunning;
    }
    bool refreshedWhileRunning = false;
    int splListings = 0, splRegisters = 0;
    void dispSplCode() override { ++splListings; }
    void DispSpl() override { ++splRegisters; }
};

struct DebugRig : LinkRig {
    HookTarget target;
    std::array<uint8_t, 1024> code{};
    DebugSettings settings;
    DebugRun run{link, ui, code, settings};
    ViewLog view;
    DebugRig() {
        // A target in Debug-Mode with the access routines in place, as the
        // hook target plays them.
        link.LinkMode = 2;
        link.AccFktLoaded = true;
        tx.responder = std::ref(target);
        view.run = &run;
        run.setView(&view);
        for (size_t i = 0; i < code.size(); i += 4) put(static_cast<uint16_t>(0x3C00 + i), 0x80001234);  // MOVE.W
    }
    void put(uint16_t adr, uint32_t word) {
        for (size_t k = 0; k < 4; ++k) code[adr - 0x3C00 + k] = static_cast<uint8_t>(word >> (8 * k));
        for (size_t k = 0; k < 4; ++k) target.agent.mem[adr + k] = static_cast<uint8_t>(word >> (8 * k));
    }
    uint16_t pc() const { return word16(run.LeaRegBuf, reg::kPC); }
    std::vector<std::string> writesFrom(size_t first) const {
        return {tx.writes.begin() + static_cast<std::ptrdiff_t>(first), tx.writes.end()};
    }
};

std::string w16(uint32_t adr, uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    return link::frameW(adr, b);
}

TEST(DebugRunStart, WritesTheHookRegistersInOrderAndOpensTheRun) {
    DebugRig rig;
    // The pointers' LEA word addresses (low words) must lie in 0B00h..0EFFh.
    setWord32(rig.run.LeaPerRegs, per::kSrc0, 0x00013C40);  // byte 45h = 3Ch: becomes 0Eh
    setWord32(rig.run.LeaPerRegs, per::kSrc1, 0x00020280);  // byte 41h = 02h: becomes 0Bh
    setWord16(rig.run.LeaPerRegs, per::kCtx, 0x0007);
    rig.run.btnStart_Click();
    EXPECT_EQ(rig.tx.writes,
              (std::vector<std::string>{w16(0x0A84, 0), w16(0x0A88, 0), w16(0x0A8C, 0x0EE0), w16(0x0AC0, 1),
                                        w16(0x0ACC, 0x0E40), w16(0x0ACE, 0x0001), w16(0x0AC8, 0x0B80),
                                        w16(0x0ACA, 0x0002), w16(0x0AD2, 0x0007), w16(0x1C00, 0x01E0),
                                        link::frameX(0x1CFE), link::frameR(0x0A88, 76), link::frameR(0x3B80, 108)}));
    EXPECT_EQ(rig.run.RegFileBase, 0x3B6CU);
    EXPECT_EQ(rig.pc(), 0x0F00);
    EXPECT_TRUE(rig.run.DbgRunning);
    EXPECT_EQ(rig.view.cursors.back(), 0);
    const DebugControls& c = rig.run.controls();
    EXPECT_FALSE(c.btnStart || c.btnRun || c.btnCondStp || c.btnBrk || c.cmbSelCmd);
    EXPECT_TRUE(c.btnStep && c.btnNumStep && c.btnAbrt);
}

TEST(DebugRunStart, DownloadsChangedCodeFromTheSelectedCommand) {
    DebugRig rig;
    rig.run.CmdStartAdr = 0x3C40;
    rig.run.optSiz = 1;  // 256 bytes
    rig.run.CodeDirty = true;
    rig.run.btnStart_Click();
    std::vector<uint32_t> chunks;  // LEA code byte addresses of the write routine's parameter blocks
    for (const std::string& w : rig.tx.writes) {
        if (w.rfind("W24001C00000C", 0) == 0) chunks.push_back(static_cast<uint32_t>(std::stoul(w.substr(21, 2) + w.substr(19, 2), nullptr, 16)));
    }
    // 256 bytes from the selected command on.
    EXPECT_EQ(chunks, (std::vector<uint32_t>{0x3C40, 0x3C80, 0x3CC0, 0x3D00}));
    EXPECT_FALSE(rig.run.CodeDirty);
    EXPECT_EQ(rig.run.DnLdEnd, 0);
    EXPECT_EQ(std::count(rig.view.states.begin(), rig.view.states.end(), std::optional<std::string>("Downloading Code")), 1);

    // A command beyond the first 128 bytes gets its own code too.
    DebugRig far;
    far.run.CmdStartAdr = 0x3E00;
    far.run.optSiz = 0;  // 128 bytes
    far.run.CodeDirty = true;
    far.run.btnStart_Click();
    chunks.clear();
    for (const std::string& w : far.tx.writes) {
        if (w.rfind("W24001C00000C", 0) == 0) chunks.push_back(static_cast<uint32_t>(std::stoul(w.substr(21, 2) + w.substr(19, 2), nullptr, 16)));
    }
    EXPECT_EQ(chunks, (std::vector<uint32_t>{0x3E00, 0x3E40}));

    // While the assembler panel is open the code stays marked changed.
    DebugRig open;
    open.view.assembler = true;
    open.run.CodeDirty = true;
    open.run.btnStart_Click();
    EXPECT_TRUE(open.run.CodeDirty);
    // Nothing changed: no download, no caption.
    DebugRig clean;
    clean.run.btnStart_Click();
    EXPECT_EQ(std::count(clean.view.states.begin(), clean.view.states.end(), std::optional<std::string>("Downloading Code")), 0);
}

TEST(DebugRunStep, WritesTheRegisterFileBackPulsesAndReadsTheState) {
    DebugRig rig;
    rig.run.btnStart_Click();
    const size_t before = rig.tx.writes.size();
    rig.run.btnStep_Click();
    const auto w = rig.writesFrom(before);
    ASSERT_EQ(w.size(), 4U);
    // Only what was read goes back: offsets 20..127, not the 20 bytes of LEA
    // data memory below the register file.
    EXPECT_EQ(w[0].substr(0, 13), "WE4003B80006C");
    EXPECT_EQ(w[1], link::frameX(0x1CE4));
    EXPECT_EQ(w[2], link::frameR(0x0A88, 76));
    EXPECT_EQ(rig.pc(), 0x0F01);
    EXPECT_EQ(rig.view.cursors.back(), 1);
    EXPECT_TRUE(rig.run.DbgRunning);
}

TEST(DebugRunStep, EndOfCommandClosesTheRun) {
    DebugRig rig;
    rig.put(0x3C04, 0xB0800000);  // BRK as the second instruction
    rig.run.btnStart_Click();
    rig.run.btnStep_Click();
    EXPECT_FALSE(rig.run.DbgRunning);
    EXPECT_EQ(rig.tx.writes.back(), w16(0x0A84, 1));
    EXPECT_EQ(rig.view.cursors.back(), std::nullopt);
    EXPECT_TRUE(rig.run.controls().btnStart);
    EXPECT_FALSE(rig.run.controls().btnStep);
}

TEST(DebugRunStep, LoopFixWithSuppressedFillers) {
    for (bool suppress : {false, true}) {
        DebugRig rig;
        rig.run.SupprNops = suppress;
        rig.put(0x3C00, 0xB0000005);  // LOOP at the first instruction
        rig.run.btnStart_Click();
        setWord16(rig.run.LeaRegBuf, reg::kL1SA, 0x0F10);
        setWord16(rig.run.LeaRegBuf, reg::kL0SA, 0x0F20);
        rig.run.LeaRegBuf[reg::kLPTR] = 1;  // L0 set
        rig.run.btnStep_Click();
        EXPECT_EQ(word16(rig.run.LeaRegBuf, reg::kL0SA), suppress ? 0x0F22 : 0x0F20);
        EXPECT_EQ(word16(rig.run.LeaRegBuf, reg::kL1SA), 0x0F10);
    }
}

TEST(DebugRunMultiStep, CountsListingLines) {
    struct Case { bool suppress; const char* count; int pulses; std::vector<std::optional<std::string>> states; };
    for (const Case& c : {Case{false, "1", 1, {"Steps: 2", std::nullopt}},
                          Case{true, " 3 ", 3, {"Steps: 1", "Steps: 2", "Steps: 3", std::nullopt}}}) {
        DebugRig rig;
        rig.run.SupprNops = c.suppress;
        rig.run.btnStart_Click();
        rig.view.states.clear();
        rig.run.btnNumStep_Click(c.count);
        EXPECT_EQ(rig.target.pulses, c.pulses) << c.count;
        EXPECT_EQ(rig.view.states, c.states) << c.count;
        EXPECT_TRUE(rig.run.controls().btnStep);
        EXPECT_FALSE(rig.run.controls().btnBrk);
    }
}

// The step that ends the command is recorded and shown before the run closes,
// with or without the per-step updates; without them the one record written
// holds every change of the multi-step, so a replay arrives at the same state.
TEST(DebugRunMultiStep, TheEndingStepIsRecordedAndShown) {
    for (bool updates : {true, false}) {
        SCOPED_TRACE(updates ? "with updates" : "without updates");
        DebugRig rig;
        TempDir dir;
        rig.settings.mnuFSSGen = true;
        rig.settings.mnuFSDUpd = updates;
        rig.run.spoolDir = dir.file("");
        rig.put(0x3C0C, 0xB0800000);  // BRK: the third step ends the command
        rig.run.btnStart_Click();
        rig.run.btnNumStep_Click("100");
        EXPECT_FALSE(rig.run.DbgRunning);
        EXPECT_EQ(rig.view.states.back(), "Cmd_End after 6 steps");
        // The shown state is the last one: the registers drawn after the
        // final pulse, AR0 counting three steps.
        EXPECT_EQ(rig.pc(), 0x0F03);
        EXPECT_EQ(word16(rig.run.LeaRegPrev, reg::kAR0), 3);
        std::ifstream in(dir.file("KIV_Spool.spl"), std::ios::binary);
        const std::string f{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::string last = updates ? "C: 3\r" : "C: 1\r";
        ASSERT_NE(f.find(last), std::string::npos);
        EXPECT_NE(f.find(updates ? "R:3C:0002>0003" : "R:3C:0000>0003", f.find(last)), std::string::npos);
        spool::SpoolReplay replay;
        std::string error;
        ASSERT_TRUE(replay.openViewer(dir.file("KIV_Spool.spl"), error)) << error;
        spool::ReplayContext ctx;
        for (bool more = true; more;) {
            const auto m = replay.forward(ctx);
            ASSERT_TRUE(m.ok) << m.error;
            more = m.fwdEnabled;
        }
        EXPECT_EQ(word16(replay.SplRegBuf, reg::kPC), 0x0F03);
        EXPECT_EQ(word16(replay.SplRegBuf, reg::kAR0), 3);
    }
}

// The data memory window is refreshed once after each step: a second
// refresh at the end would turn the last step's changes black. The step that
// ends the command has its data read while the run (and its spool file) is
// still open.
TEST(DebugRunMultiStep, DataMemoryIsRefreshedOncePerStep) {
    DebugRig rig;
    rig.settings.mnuVData = rig.settings.mnuFSDMemU = rig.settings.mnuFSDUpd = true;
    rig.put(0x3C0C, 0xB0800000);  // BRK at the fourth word
    rig.run.btnStart_Click();
    rig.run.btnNumStep_Click("4");  // two steps
    EXPECT_EQ(rig.view.memRefreshes, 2);
    rig.run.btnNumStep_Click("100");  // the third step ends the command
    EXPECT_EQ(rig.view.memRefreshes, 3);
    EXPECT_TRUE(rig.view.refreshedWhileRunning);
    EXPECT_FALSE(rig.run.DbgRunning);
}

TEST(DebugRunMultiStep, ACountThatIsNoPositiveNumberRunsNothing) {
    for (const char* count : {"abc", "", "-5", "0", "1x"}) {
        DebugRig rig;
        rig.run.btnStart_Click();
        const size_t before = rig.tx.writes.size();
        rig.run.btnNumStep_Click(count);
        EXPECT_EQ(rig.writesFrom(before).size(), 0U) << count;
        EXPECT_EQ(rig.ui.messages,
                  std::vector<std::string>{"Step count '" + std::string(count) + "' is not a positive number"});
        EXPECT_TRUE(rig.run.controls().btnNumStep);
    }
}

TEST(DebugRunMultiStep, WritesTheRegisterFileOnlyOnTheFirstPass) {
    DebugRig rig;
    rig.run.btnStart_Click();
    const size_t before = rig.tx.writes.size();
    rig.run.btnNumStep_Click("6");
    size_t fileWrites = 0;
    for (const std::string& w : rig.writesFrom(before)) fileWrites += w.rfind("W", 0) == 0;
    EXPECT_EQ(fileWrites, 1U);
    EXPECT_EQ(rig.target.pulses, 3);
}

TEST(DebugRunMultiStep, BreakAndAbortEndTheLoop) {
    for (bool abort : {false, true}) {
        DebugRig rig;
        rig.settings.mnuFSSGen = true;
        TempDir dir;
        rig.run.spoolDir = dir.file("");
        rig.run.btnStart_Click();
        rig.ui.onPump = [&] {
            if (rig.target.pulses == 2) abort ? rig.run.btnAbrt_Click() : rig.run.btnBrk_Click();
        };
        rig.view.states.clear();
        rig.run.btnNumStep_Click("100");
        EXPECT_LE(rig.target.pulses, 3);
        ASSERT_FALSE(rig.view.states.empty());
        EXPECT_EQ(rig.view.states.back(), "User_Break after" + std::string(rig.target.pulses == 2 ? " 4" : " 6") + " steps");
        EXPECT_EQ(rig.run.DbgRunning, !abort);
        EXPECT_EQ(rig.run.Spool.SplOpen, !abort);
    }
}

TEST(DebugRunMultiStep, CommandEndIsReported) {
    DebugRig rig;
    rig.put(0x3C00 + 4 * 6, 0xB0800000);
    rig.run.btnStart_Click();
    rig.run.btnNumStep_Click("100");
    EXPECT_EQ(rig.view.states.back(), "Cmd_End after 12 steps");
    EXPECT_FALSE(rig.run.DbgRunning);
}

TEST(DebugRunRun, ExpandedCodeAsksFirstAndNoSendsNothing) {
    DebugRig rig;
    rig.put(0x3C04, 0xFFFFFFFE);  // the second word of a pair is a filler
    std::string asked;
    struct Asking : kiv::test::LinkUi {
        std::string* question = nullptr;
        bool askYesNo(std::string_view t) override {
            *question = t;
            return answerYes;
        }
    };
    Asking ui;
    ui.question = &asked;
    ui.link = &rig.link;
    ui.tx = &rig.tx;
    ui.answerYes = false;
    DebugRun run(rig.link, ui, rig.code, rig.settings);
    run.btnRun_Click();
    EXPECT_EQ(asked,
              "Expanded code detected; HW-loops may not work as expected on expanded code; for code with HW-loops "
              "use compact code (copy) on 'Run' or use Multi-Step instead; Proceed with 'Run'");
    EXPECT_TRUE(rig.tx.writes.empty());

    rig.run.btnRun_Click();  // Yes: starts the command with its own command word
    EXPECT_NE(std::find(rig.tx.writes.begin(), rig.tx.writes.end(), link::frameX(0x1D0A)), rig.tx.writes.end());
    EXPECT_FALSE(rig.run.DbgRunning);
}

// After a full-speed run the state is read back and shown with its changes,
// and the user is told whether the command got to its end.
// Run starts the command chosen in the command list: the shown CMD word is
// kept only when it names that command (its two low bits are flags); a
// command no command word can name is refused and nothing is sent.
TEST(DebugRunRun, StartsTheSelectedCommandWhateverCmdShows) {
    struct Case {
        const char* name;
        uint16_t selected, shown, written;
    };
    for (const Case& c : {Case{"0000h after AutoRun", 0x3C80, 0x0000, 0x01E4},
                          Case{"another command's word", 0x3C00, 0x01E4, 0x01E0},
                          Case{"its own word with a flag", 0x3C00, 0x01E1, 0x01E1},
                          Case{"its own word", 0x3D00, 0x01E8, 0x01E8},
                          Case{"inside a 128-byte block", 0x3C20, 0x01E1, 0},
                          Case{"off a block", 0x3C48, 0x0000, 0}}) {
        SCOPED_TRACE(c.name);
        DebugRig rig;
        rig.run.CmdStartAdr = c.selected;
        setWord16(rig.run.LeaPerRegs, per::kCmd, c.shown);
        rig.run.btnRun_Click();
        if (c.written == 0) {
            EXPECT_TRUE(rig.tx.writes.empty());
            ASSERT_EQ(rig.ui.messages.size(), 1u);
            EXPECT_NE(rig.ui.messages[0].find("Run cannot start this one; use Multi-Step"), std::string::npos);
            continue;
        }
        EXPECT_NE(std::find(rig.tx.writes.begin(), rig.tx.writes.end(), w16(0x1C00, c.written)), rig.tx.writes.end());
        EXPECT_NE(rig.ui.logs.back().find("Run of 0x" + kiv::text::hexFixed(c.selected, 4) + " (command word 0x" +
                                          kiv::text::hexFixed(c.written, 4) + ")"),
                  std::string::npos)
            << rig.ui.logs.back();
    }
}

TEST(DebugRunRun, ReadsTheStateBackAndSaysHowItEnded) {
    for (bool ended : {true, false}) {
        DebugRig rig;
        rig.tx.responder = [&rig, ended](const std::string& req) {
            const std::string answer = rig.target(req);
            // The status byte: high nibble 2 when the command has ended.
            if (req == link::frameX(0x1D0A)) rig.target.agent.mem[0x0A88] = ended ? 0x20 : 0x10;
            return answer;
        };
        const size_t before = rig.tx.writes.size();
        rig.run.btnRun_Click();
        const auto w = rig.writesFrom(before);
        EXPECT_EQ(w.back().substr(0, 1), "R");
        EXPECT_EQ(rig.run.LeaPerRegs[0], ended ? 0x20 : 0x10);
        EXPECT_EQ(rig.view.states.back(), ended ? "Run_End" : "Run_Busy");
        EXPECT_EQ(rig.ui.logs.back(), ended ? "12:01:07: Run of 0x3C00 (command word 0x01E0): complete"
                                            : "12:01:07: Run of 0x3C00 (command word 0x01E0): not complete (the "
                                              "command has not ended)");
        EXPECT_GT(rig.view.registers, 0);
    }
}

TEST(DebugRunSpool, RecordsEveryStepAndClosesAtTheEnd) {
    DebugRig rig;
    TempDir dir;
    rig.settings.mnuFSSGen = true;
    rig.run.spoolDir = dir.file("");
    rig.put(0x3C0C, 0xB0800000);
    rig.run.btnStart_Click();
    for (int k = 0; k < 3; ++k) rig.run.btnStep_Click();
    EXPECT_FALSE(rig.run.DbgRunning);
    EXPECT_FALSE(rig.run.Spool.SplOpen);
    std::ifstream in(dir.file("KIV_Spool.spl"), std::ios::binary);
    const std::string f{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(f.find("C: 3\r"), std::string::npos);      // three steps
    EXPECT_NE(f.find("C: 4\r"), std::string::npos);      // the closing record
    EXPECT_NE(f.find("R:60:0F02>0F03\r"), std::string::npos);
    EXPECT_NE(f.find("I:3C08:80001234>3C0C:B0800000\r"), std::string::npos);
    EXPECT_EQ(f.substr(f.size() - 16), "End of Program\r\x1A");
}

TEST(GetRegBuf, ReadThatDidNotCompleteKeepsTheImage) {
    DebugRig rig;
    rig.run.LeaPerRegs.fill(0x11);
    setWord16(rig.run.LeaPerRegs, per::kPSP, 0x0EE0);
    rig.run.LeaRegBuf.fill(0x22);
    rig.target.agent.answerReads = false;
    rig.run.GetRegBuf();
    EXPECT_EQ(rig.run.LeaPerRegs[0], 0x11);
    EXPECT_EQ(rig.run.LeaRegBuf[20], 0x22);
    EXPECT_EQ(rig.run.RegFileBase, 0x3B6CU);
}

}  // namespace

namespace {

TEST(GetRegBuf, ReadsTheRegisterFileWhereThePointerSays) {
    DebugRig rig;
    rig.target.agent.put(0x0A8C, 0x0B40, 2);  // pSP
    rig.target.agent.put(0x2D00 + 0x60 - 20, 0x0F07, 2);
    rig.run.GetRegBuf();
    EXPECT_EQ(rig.run.RegFileBase, 0x2CECU);
    EXPECT_EQ(rig.tx.writes, (std::vector<std::string>{link::frameR(0x0A88, 76), link::frameR(0x2D00, 108)}));
    EXPECT_EQ(rig.pc(), 0x0F07);
}

TEST(RegisterEditing, EnteredPcMovesTheHighlight) {
    DebugRig rig;
    rig.run.Defs.count = 14;
    rig.run.Defs.entries[12] = {"PC", "", 1, 510, 16, 0x60};
    rig.run.btnStart_Click();
    EXPECT_EQ(rig.view.cursors.back(), 0);
    ASSERT_TRUE(rig.run.enterRegister(12, "F05"));
    EXPECT_EQ(rig.pc(), 0x0F05);
    EXPECT_EQ(rig.view.cursors.back(), 5);
    ASSERT_TRUE(rig.run.enterRegister(12, "1000"));  // outside the listing
    EXPECT_EQ(rig.view.cursors.back(), std::nullopt);
    EXPECT_FALSE(rig.run.enterRegister(13, "5"));    // edits nothing
}

TEST(RegisterEditing, ClearRegistersKeepsThePc) {
    DebugRig rig;
    rig.run.btnStart_Click();
    rig.run.LeaRegBuf.fill(0x77);
    setWord16(rig.run.LeaRegBuf, reg::kPC, 0x0F03);
    const size_t before = rig.tx.writes.size();
    rig.run.btnClr_Click();
    for (size_t k = 0; k < kLeaRegSize; ++k) {
        if (k >= 20 && k < 96) {
            EXPECT_EQ(rig.run.LeaRegBuf[k], 0) << k;
        } else if (k < 0x60 || k > 0x61) {
            EXPECT_EQ(rig.run.LeaRegBuf[k], 0x77) << k;
        }
    }
    EXPECT_EQ(rig.pc(), 0x0F03);
    EXPECT_EQ(rig.view.cursors.back(), 3);
    EXPECT_EQ(rig.tx.writes.size(), before);  // the target is not touched
}

}  // namespace

namespace {

// A recording run of four steps, then its history walked through the model.
struct RecordedRig : DebugRig {
    TempDir dir;
    RecordedRig() {
        settings.mnuFSSGen = true;
        run.spoolDir = dir.file("");
        run.btnStart_Click();
        for (int k = 0; k < 4; ++k) run.btnStep_Click();
    }
};

TEST(DebugRunReplay, LiveHistoryBackAndForward) {
    RecordedRig rig;
    ASSERT_TRUE(rig.run.DbgRunning);
    EXPECT_TRUE(rig.run.controls().btnSplRewStp);
    rig.run.btnSplRewStp_Click();
    EXPECT_EQ(rig.view.states.back(), "Rewind Position: 4");
    EXPECT_FALSE(rig.run.controls().btnSplFwd);  // left the newest record
    EXPECT_EQ(word16(rig.run.Replay.SplRegBuf, reg::kPC), 0x0F03);
    rig.run.btnSplRewStp_Click();
    EXPECT_TRUE(rig.run.controls().btnSplFwd);
    EXPECT_EQ(word16(rig.run.Replay.SplRegBuf, reg::kPC), 0x0F02);
    EXPECT_EQ(rig.view.cursors.back(), 2);
    rig.run.btnSplFwd_Click();
    EXPECT_EQ(rig.run.Replay.SplHiColor, spool::kForwardColor);
    const int live = rig.view.listings, replayed = rig.view.splListings;
    rig.run.btnSplFwd_Click();  // onto the live end: the live state and listing, in red
    EXPECT_EQ(rig.run.Replay.SplHiColor, spool::kLiveColor);
    EXPECT_EQ(rig.run.Replay.SplRegBuf, rig.run.LeaRegBuf);
    EXPECT_EQ(rig.view.listings, live + 1);
    EXPECT_EQ(rig.view.splListings, replayed);
    // Stepping on after the history was walked records at the live end.
    rig.run.btnStep_Click();
    rig.run.btnSplRewStp_Click();
    EXPECT_EQ(rig.view.states.back(), "Rewind Position: 5");
}

TEST(DebugRunReplay, ViewerEndsTheRunAndWalksTheFile) {
    RecordedRig rig;
    const std::string path = rig.run.Spool.path();
    const auto code = rig.code;
    ASSERT_TRUE(rig.run.openViewer(path));
    // The run ended as Abort ends it: closing record, hook released, told.
    EXPECT_FALSE(rig.run.DbgRunning);
    EXPECT_FALSE(rig.run.Spool.SplOpen);
    EXPECT_EQ(rig.tx.writes.back(), w16(0x0A84, 1));
    {
        std::ifstream in(path, std::ios::binary);
        const std::string f{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_NE(f.find("C: 5\r"), std::string::npos);  // the closing record
        EXPECT_EQ(f.substr(f.size() - 16), "End of Program\r\x1A");
    }
    EXPECT_EQ(rig.ui.logs.back(), "12:01:07: Debug run of 0x3C00 ended: the spool file viewer was opened");
    // The uploaded code stays; nothing can step or start while the viewer is open.
    EXPECT_EQ(rig.code, code);
    for (bool on : {rig.run.controls().btnStart, rig.run.controls().btnStep, rig.run.controls().btnNumStep,
                    rig.run.controls().btnRun, rig.run.controls().btnClr})
        EXPECT_FALSE(on);
    const size_t writes = rig.tx.writes.size();
    rig.run.btnStep_Click();
    EXPECT_EQ(rig.tx.writes.size(), writes);
    rig.run.btnSplFwd_Click();
    EXPECT_EQ(rig.view.states.back(), "Rewind Position: 1");
    rig.run.txtSplGoto_Enter("3");
    EXPECT_EQ(rig.run.Replay.currentCount(), 3);
    EXPECT_EQ(word16(rig.run.Replay.SplRegBuf, reg::kPC), 0x0F03);
    rig.run.txtSplGoto_Enter("x99999999999999999999");
    EXPECT_EQ(rig.ui.messages.back(), "Record count 'x99999999999999999999' is not a number");
    rig.run.closeViewer();
    EXPECT_TRUE(rig.run.controls().btnClr);
    EXPECT_FALSE(rig.run.Replay.isOpen());
    EXPECT_FALSE(rig.run.controls().txtSplGoto);

    EXPECT_FALSE(rig.run.openViewer(rig.dir.file("missing.spl")));
    EXPECT_NE(rig.ui.messages.back().find("cannot be read"), std::string::npos);
}

TEST(DebugRunReplay, ManualCloseEndsTheRecording) {
    RecordedRig rig;
    rig.run.closeSpoolManually();
    EXPECT_FALSE(rig.run.Spool.SplOpen);
    EXPECT_FALSE(rig.run.controls().btnSplRewStp);
    rig.run.btnStep_Click();  // nothing more is recorded
    std::ifstream in(rig.run.Spool.path(), std::ios::binary);
    const std::string f{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(f.substr(f.size() - 16), "End of Program\r\x1A");
    EXPECT_EQ(f.find("C: 5\r"), std::string::npos);
}

}  // namespace
