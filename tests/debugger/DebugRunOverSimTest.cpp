// A debug run on the simulated target, in virtual time: the controller's
// debugger drives the real routines, the simulated CPU runs them and the LEA
// engine executes the command in code RAM. Stepped, spooled and replayed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>

#include "debugger/DebugRun.h"
#include "sim/LeaRom.h"
#include "spool/SpoolReplay.h"
#include "support/OverSim.h"

using namespace kiv;
using namespace kiv::debugger;

namespace {

using test::OverSim;

// What the code RAM sample computes: 1..8 at SRC0 (2C00h), their sum after.
std::vector<uint8_t> sampleResult() {
    std::vector<uint8_t> want;
    uint32_t sum = 0;
    for (uint32_t k = 1; k <= 8; ++k) {
        for (int b = 0; b < 4; ++b) want.push_back(static_cast<uint8_t>(k >> (8 * b)));
        sum += k;
    }
    for (int b = 0; b < 4; ++b) want.push_back(static_cast<uint8_t>(sum >> (8 * b)));
    return want;
}

TEST(DebugRunOverSim, SteppedToTheEndRecordedAndReplayed) {
    OverSim t;
    t.settings.mnuFSSGen = true;
    t.run.btnStart_Click();
    ASSERT_TRUE(t.run.DbgRunning);
    EXPECT_EQ(word16(t.run.LeaRegBuf, reg::kPC), 0x0F00);
    int steps = 0;
    while (t.run.DbgRunning && steps < 500) {
        t.run.btnStep_Click();
        ++steps;
    }
    EXPECT_FALSE(t.run.DbgRunning);
    EXPECT_GT(steps, 8);
    EXPECT_EQ((t.run.LeaPerRegs[per::kStatus] & 0xF0), 0x20);
    EXPECT_EQ(t.leaRam(0x2C00, 36), sampleResult());
    EXPECT_TRUE(t.sim.ui.messages.empty()) << t.sim.ui.messages.front();

    // The spool file holds the start record, one record per step and the
    // closing record; replayed both ways it comes back.
    spool::SpoolReplay r;
    std::string error;
    ASSERT_TRUE(r.openViewer(t.run.Spool.path(), error)) << error;
    const auto last = r.goTo(1'000'000, spool::ReplayContext{});
    ASSERT_TRUE(last.ok) << last.error;
    EXPECT_EQ(r.currentCount(), steps + 1);
    EXPECT_EQ(word16(r.SplRegBuf, reg::kPC), word16(t.run.LeaRegBuf, reg::kPC));
    const auto back = r.goTo(0, spool::ReplayContext{});
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(r.currentCount(), 0);
}

TEST(DebugRunOverSim, MultiStepAndRunAgreeWithSteps) {
    OverSim stepped;
    stepped.run.btnStart_Click();
    stepped.run.btnNumStep_Click("1000");
    EXPECT_FALSE(stepped.run.DbgRunning);
    ASSERT_FALSE(stepped.view.states.empty());
    const std::string end = stepped.view.states.back().value_or("");
    EXPECT_EQ(end.rfind("Cmd_End after ", 0), 0U) << end;
    EXPECT_EQ(stepped.leaRam(0x2C00, 36), sampleResult());

    OverSim run;
    setWord16(run.run.LeaPerRegs, per::kCmd, 0x01E0);
    run.run.btnRun_Click();
    EXPECT_EQ(run.leaRam(0x2C00, 36), sampleResult());
    EXPECT_TRUE(run.sim.ui.messages.empty());
    // The run reports its end and shows the state it left.
    EXPECT_EQ(run.view.states.back(), "Run_End");
    EXPECT_EQ(run.sim.ui.logs.back().substr(10), "Run of 0x3C00 (command word 0x01E0): complete");
    EXPECT_EQ(run.run.LeaPerRegs[per::kStatus] & 0xF0, 0x20);
}

// A flipped character became DC1: the target drops to Run-Mode between two
// steps and refuses the next request. The user is told once; after Debug
// the run goes on and ends as the clean run does.
TEST(DebugRunOverSim, TargetDroppedToRunModeInTheMiddleOfARunGoesOnAfterDebug) {
    OverSim clean;
    clean.run.btnStart_Click();
    int cleanSteps = 0;
    while (clean.run.DbgRunning && cleanSteps < 500) {
        clean.run.btnStep_Click();
        ++cleanSteps;
    }
    ASSERT_FALSE(clean.run.DbgRunning);

    for (const int dropAt : {1, 4, 9}) {
        SCOPED_TRACE(dropAt);
        OverSim t;
        t.run.btnStart_Click();
        for (int k = 0; k < dropAt; ++k) t.run.btnStep_Click();
        ASSERT_TRUE(t.run.DbgRunning);
        const size_t logsBefore = t.sim.ui.logs.size();
        t.sim.line.write("\x11");  // DC1 reaches the target; the controller has not heard yet
        t.run.btnStep_Click();
        EXPECT_EQ(t.sim.link.LinkMode, 1);
        EXPECT_EQ(t.sim.ui.messages, (std::vector<std::string>{"Set to 'Debug' for active target access"}));
        size_t refusals = 0;
        for (size_t i = logsBefore; i < t.sim.ui.logs.size(); ++i)
            refusals += t.sim.ui.logs[i].find("Cmd not accepted in Run") != std::string::npos;
        EXPECT_EQ(refusals, 1U);
        EXPECT_TRUE(t.run.DbgRunning);

        t.sim.debugMode();
        int steps = 0;
        while (t.run.DbgRunning && steps < 500) {
            t.run.btnStep_Click();
            ++steps;
        }
        EXPECT_FALSE(t.run.DbgRunning);
        EXPECT_EQ(dropAt + steps, cleanSteps);
        EXPECT_EQ(t.leaRam(0x2C00, 36), sampleResult());
        EXPECT_EQ(t.run.LeaRegBuf, clean.run.LeaRegBuf);
        EXPECT_EQ(t.sim.ui.messages.size(), 1U);
    }
}

// A Start the target refused (it dropped to Run-Mode) opens no run and keeps
// an edit that did not reach the target: after Debug the next Start
// downloads it and the run computes what a clean one does.
TEST(DebugRunOverSim, RefusedStartOpensNoRunAndKeepsTheCodeToDownload) {
    OverSim t;
    t.settings.mnuFSSGen = true;
    // The target's code RAM no longer holds the image, as after an edit.
    std::fill_n(t.sim.link.WrBuf.begin(), 64, 0);
    uint16_t count = 16;
    t.sim.link.WrLeaCRam(0x0F00, count);
    ASSERT_TRUE(t.sim.ui.messages.empty());
    t.run.CodeDirty = true;

    t.sim.line.write("\x11");  // DC1 reaches the target; the controller has not heard yet
    t.run.btnStart_Click();
    EXPECT_EQ(t.sim.ui.messages, (std::vector<std::string>{"Set to 'Debug' for active target access"}));
    EXPECT_FALSE(t.run.DbgRunning);
    EXPECT_FALSE(t.run.Spool.SplOpen);
    EXPECT_TRUE(t.run.CodeDirty);
    t.run.btnStep_Click();  // no run: nothing is written back
    EXPECT_EQ(t.sim.ui.messages.size(), 1U);

    t.sim.debugMode();
    t.run.btnStart_Click();
    ASSERT_TRUE(t.run.DbgRunning);
    EXPECT_FALSE(t.run.CodeDirty);
    for (int k = 0; k < 500 && t.run.DbgRunning; ++k) t.run.btnStep_Click();
    EXPECT_FALSE(t.run.DbgRunning);
    EXPECT_EQ(t.leaRam(0x2C00, 36), sampleResult());
    EXPECT_EQ(t.sim.ui.messages.size(), 1U);
}

// The controller is killed (SIGKILL) in the middle of a recording, during
// each step of the sample run in turn: every record completed before the
// kill replays, forward to the last and back to the start.
TEST(DebugRunOverSim, RecordingKilledAtManyPointsReplaysEveryCompletedRecord) {
    int recovered = 0, kills = 0;
    for (int killIn = 1; killIn <= 24; ++killIn) {
        SCOPED_TRACE(killIn);
        TempDir dir;
        int done[2], go[2];
        ASSERT_EQ(pipe(done), 0);
        ASSERT_EQ(pipe(go), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each step waits for the parent's go, then reports its end. The
            // child is killed: it must make no folder of its own to leave behind.
            OverSim t(dir.file(""));
            t.settings.mnuFSSGen = true;
            t.run.btnStart_Click();
            char c = 's';
            if (write(done[1], &c, 1) != 1) _exit(3);  // the start record is written
            while (t.run.DbgRunning && read(go[0], &c, 1) == 1) {
                t.run.btnStep_Click();
                if (write(done[1], &c, 1) != 1) _exit(3);
            }
            _exit(0);
        }
        close(done[1]);
        close(go[0]);
        char c = 'g';
        int steps = 0;
        // killIn - 1 steps complete; the kill lands in the middle of the next.
        bool ended = read(done[0], &c, 1) != 1;
        while (!ended && steps < killIn - 1) {
            if (write(go[1], &c, 1) != 1 || read(done[0], &c, 1) != 1) {
                ended = true;
                break;
            }
            ++steps;
        }
        if (!ended && write(go[1], &c, 1) == 1) kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(done[0]);
        close(go[1]);
        if (ended || !WIFSIGNALED(status)) break;  // the run ended before this step
        ++kills;

        std::string path;
        for (const auto& e : std::filesystem::directory_iterator(dir.file(""))) path = e.path().string();
        ASSERT_FALSE(path.empty());
        spool::SpoolReplay r;
        std::string error;
        ASSERT_TRUE(r.openViewer(path, error)) << error;
        const auto last = r.goTo(1'000'000, spool::ReplayContext{});
        ASSERT_TRUE(last.ok) << last.error;
        // The start record is count 0; step k writes record k.
        ASSERT_TRUE(r.currentCount().has_value());
        EXPECT_GE(*r.currentCount(), steps);
        EXPECT_LE(*r.currentCount(), steps + 1);
        recovered += static_cast<int>(*r.currentCount()) + 1;
        const auto back = r.goTo(0, spool::ReplayContext{});
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_EQ(r.currentCount(), 0);
    }
    EXPECT_GE(kills, 8);
    std::cout << "killed " << kills << " times, records recovered: " << recovered << "\n";
}

// The 20 bytes below the saved register file are LEA data memory the
// debugger never reads: stepping must leave them as they are.
TEST(DebugRunOverSim, StepsLeaveTheDataBelowTheRegisterFile) {
    OverSim t;
    t.run.btnStart_Click();
    ASSERT_TRUE(t.run.DbgRunning);
    const uint32_t below = t.run.RegFileBase;
    for (uint32_t i = 0; i < 20; ++i) t.sim.machine->writeByte(below + i, 0xA5);
    t.run.btnStep_Click();
    t.run.btnNumStep_Click("2");
    EXPECT_EQ(t.run.RegFileBase, below);
    EXPECT_EQ(t.leaRam(below, 20), std::vector<uint8_t>(20, 0xA5));
    EXPECT_EQ(word16(t.run.LeaRegBuf, reg::kPC), 0x0F02);  // a count of 2 listing lines is one step
}

}  // namespace
