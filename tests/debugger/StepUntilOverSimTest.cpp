// Breakpoints, the one "step until" and the walk through a recording run's
// history, on the simulated target in virtual time. The sample command in
// code RAM runs 24 instructions: a loop over 3C18h/3C1Ch passes 3C1Ch eight
// times before the command ends at 3C24h.
#include <gtest/gtest.h>

#include "debugger/DebugRun.h"
#include "support/OverSim.h"

using namespace kiv;
using namespace kiv::debugger;
using Reason = DebugRun::StopReason;

namespace {

// Recording every step as its own record (or nothing), and started.
struct Rig : test::OverSim {
    explicit Rig(bool record = true) {
        settings.mnuFSSGen = record;
        settings.mnuFSDUpd = true;
        run.btnStart_Click();
    }
    uint16_t pcAdr() const { return static_cast<uint16_t>(word16(run.shownRegs(), reg::kPC) * 4); }
};

// Single steps, counted apart from the mechanism under test: how many it
// takes until the PC first stands on `adr`.
long long singleStepsTo(uint16_t adr) {
    Rig r(false);
    long long n = 0;
    while (r.run.DbgRunning && r.pcAdr() != adr && n < 100) {
        r.run.btnStep_Click();
        ++n;
    }
    return n;
}

}  // namespace

TEST(StepUntil, StopsBeforeABreakpointAfterTheStepsSingleStepsTake) {
    const long long want = singleStepsTo(0x3C1C);
    ASSERT_GT(want, 1);
    Rig r;
    r.run.Breakpoints = {0x3C1C};
    const auto res = r.run.btnCondStp_Click();
    EXPECT_EQ(res.reason, Reason::Breakpoint);
    EXPECT_EQ(res.steps, want);
    EXPECT_EQ(res.adr, 0x3C1C);
    EXPECT_EQ(r.pcAdr(), 0x3C1C);
    EXPECT_TRUE(r.run.DbgRunning);
    const std::string said = "Breakpoint at 3C1Ch after " + std::to_string(want) + " steps";
    EXPECT_EQ(r.view.states.back(), said);
    EXPECT_EQ(r.sim.ui.logs.back(), r.sim.ui.timeOfDay() + ": " + said);
    // Recorded like any other step: one record each, the stopping one too.
    EXPECT_EQ(r.run.Spool.SplStepCnt, want);

    // Standing on it, the next run steps off first and stops at its next
    // pass; without it the command runs to its end.
    const auto again = r.run.btnCondStp_Click();
    EXPECT_EQ(again.reason, Reason::Breakpoint);
    EXPECT_EQ(again.steps, 2);
    EXPECT_TRUE(r.run.toggleBreakpoint(0x3C1C));
    EXPECT_TRUE(r.run.Breakpoints.empty());
    EXPECT_EQ(r.run.btnCondStp_Click().reason, Reason::CmdEnd);
    EXPECT_FALSE(r.run.DbgRunning);
    EXPECT_TRUE(r.sim.ui.messages.empty());
}

TEST(StepUntil, MultiStepAndRunToStopAtTheirAddresses) {
    Rig r;
    r.run.Breakpoints = {0x3C1C};
    r.run.btnNumStep_Click("100");
    EXPECT_EQ(r.pcAdr(), 0x3C1C);
    EXPECT_EQ(r.view.states.back().value_or("").rfind("Breakpoint at 3C1Ch after ", 0), 0U);

    // A one-off address is one more stop, not a breakpoint kept.
    r.run.Breakpoints.clear();
    const auto res = r.run.runTo(0x3C20);
    EXPECT_EQ(res.reason, Reason::Breakpoint);
    EXPECT_EQ(r.pcAdr(), 0x3C20);
    EXPECT_TRUE(r.run.Breakpoints.empty());

    // A count that runs out first stops on the count.
    Rig counted;
    counted.run.Breakpoints = {0x3C24};
    EXPECT_EQ(counted.run.stepUntil(6).reason, Reason::Count);  // 3 instructions, NOPs shown
    EXPECT_EQ(counted.pcAdr(), 0x3C0C);
}

TEST(StepUntil, BreakpointsAreInstructionsOfCodeRam) {
    struct Case {
        const char* name;
        uint16_t adr;
        bool taken;
    };
    DebugSettings settings;
    test::SimRig sim;
    std::array<uint8_t, 1024> code{};
    DebugRun run(sim.link, sim.ui, code, settings);
    for (const Case& c : {Case{"first word", 0x3C00, true}, Case{"last word", 0x3FFC, true},
                          Case{"inside a word", 0x3C1E, false}, Case{"below code RAM", 0x3BFC, false},
                          Case{"past code RAM", 0x4000, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run.toggleBreakpoint(c.adr), c.taken);
        EXPECT_EQ(run.Breakpoints.count(c.adr), c.taken ? 1U : 0U);
    }
}

// Three steps back and three forward give back the state, and the forward
// walk runs through the records before the target steps again.
TEST(History, BackAndForwardGiveBackTheSameState) {
    Rig r;
    r.run.Breakpoints = {0x3C1C};
    r.run.btnCondStp_Click();
    r.run.Breakpoints.clear();
    for (int k = 0; k < 3; ++k) r.run.stepForward();
    const auto live = r.run.LeaRegBuf;
    const auto liveRecords = r.run.Spool.SplStepCnt;
    std::vector<uint16_t> pcs;
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(r.run.historyBack());
        EXPECT_TRUE(r.run.historyShown());
        pcs.push_back(r.pcAdr());
    }
    EXPECT_EQ(pcs, (std::vector<uint16_t>{0x3C1C, 0x3C18, 0x3C1C}));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r.run.stepForward().reason, Reason::Count);
    EXPECT_FALSE(r.run.historyShown());
    EXPECT_EQ(r.run.shownRegs(), live);
    EXPECT_EQ(r.run.Spool.SplStepCnt, liveRecords);  // nothing stepped on the target meanwhile
    r.run.stepForward();
    EXPECT_EQ(r.run.Spool.SplStepCnt, liveRecords + 1);
    EXPECT_TRUE(r.sim.ui.messages.empty());
}

TEST(History, ReverseStopsAtABreakpointPassedEarlierOrAtTheFirstRecord) {
    Rig r;
    for (int k = 0; k < 12; ++k) r.run.stepForward();
    r.run.Breakpoints = {0x3C0C};  // passed once, at the fourth step
    const auto back = r.run.reverseUntil();
    EXPECT_EQ(back.reason, Reason::Breakpoint);
    EXPECT_EQ(r.pcAdr(), 0x3C0C);
    EXPECT_EQ(r.run.rewindPosition(), 4);

    // Continue walks the history forward, and a breakpoint there stops it
    // before the target is asked for anything.
    r.run.Breakpoints = {0x3C1C};
    const auto fwd = r.run.btnCondStp_Click();
    EXPECT_EQ(fwd.reason, Reason::Breakpoint);
    EXPECT_TRUE(r.run.historyShown());
    EXPECT_EQ(r.run.Spool.SplStepCnt, 12);

    r.run.Breakpoints.clear();
    EXPECT_EQ(r.run.reverseUntil().reason, Reason::HistoryStart);
    EXPECT_TRUE(r.run.atFirstRecord());
    EXPECT_EQ(r.pcAdr(), 0x3C00);
    EXPECT_FALSE(r.run.historyBack());  // nothing before the start
    EXPECT_TRUE(r.sim.ui.messages.empty());
}

// After the command's end the recording is closed; stepping back walks the
// closed file from the state the run ended in.
TEST(History, AfterTheEndTheClosedRecordingIsWalked) {
    Rig r;
    EXPECT_EQ(r.run.btnCondStp_Click().reason, Reason::CmdEnd);
    const auto end = r.run.LeaRegBuf;
    ASSERT_TRUE(r.run.historyBack());
    EXPECT_EQ(r.pcAdr(), 0x3C24);  // before the last step, BRK
    EXPECT_EQ(r.run.stepForward().reason, Reason::CmdEnd);
    EXPECT_EQ(word16(r.run.shownRegs(), reg::kPC), word16(end, reg::kPC));
    EXPECT_TRUE(r.sim.ui.messages.empty()) << r.sim.ui.messages.front();
}

TEST(History, AnUnrecordedRunHasNone) {
    Rig r(false);
    r.run.stepForward();
    EXPECT_FALSE(r.run.historyBack());
    EXPECT_EQ(r.sim.ui.messages.size(), 1U);
}
