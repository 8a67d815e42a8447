// AutoRun in virtual time: the schedule's ticks, the windows it opens, and a
// step that overruns its gap.
#include <gtest/gtest.h>

#include "app/AutoRun.h"
#include "app/AppRig.h"

using namespace kiv;
using namespace kiv::app;

namespace {

struct AutoRunRig {
    test::AppRig rig;
    test::StandInWindow codeMem, data, debugger;
    std::vector<std::string> loaded;    // data image files, with the data window's state at the time
    std::vector<std::string> order;     // steps and window openings as they happened

    AutoRunRig() {
        rig.model.registerWindow(ViewItem::CodeMem, &codeMem);
        rig.model.registerWindow(ViewItem::Data, &data);
        rig.model.registerDebugger(&debugger);
        rig.model.setDataImageLoader([this](const std::string& name, bool) {
            loaded.push_back(name + (data.shown ? " into the shown window" : ""));
        });
    }
    int32_t tick() { return rig.model.link().TickCnt; }
    // Ticks up to (and including) `t`.
    void until(int32_t t) {
        while (tick() < t) rig.ticks(1);
    }
};

// A target that never answers: each mode and identity command waits its
// whole gap, counted from the one before (the splash comes up at once, so
// Run-Mode follows on the next tick).
TEST(AutoRun, ChosenAtTick2000SendsTheModeCommandsOnSchedule) {
    test::AppRig rig;
    std::vector<std::pair<int32_t, std::string>> sent;
    rig.lines.ports[0].responder = [&](const std::string& w) {
        sent.emplace_back(rig.link().TickCnt, w);
        return std::string();
    };
    rig.model.mnuCCom_Click(1);
    rig.ticks(2000);
    ASSERT_EQ(rig.link().TickCnt, 2000);
    rig.model.mnuAAuto_Click();
    EXPECT_EQ(rig.model.AutoRunStart, 2000);
    rig.ticks(1);
    EXPECT_TRUE(rig.model.splash().shown);
    EXPECT_TRUE(rig.model.splash().topMost);
    EXPECT_FALSE(rig.model.enabled());
    rig.ticks(1);
    EXPECT_EQ(rig.model.splash().lblActionHL, "Autorun: Switching to KIV Run-Mode");
    rig.ticks(80);
    EXPECT_EQ(rig.model.splash().lblActionHL, "Autorun: Switching to KIV Debug-Mode");
    EXPECT_EQ(sent, (std::vector<std::pair<int32_t, std::string>>{{2002, "\x11"}, {2062, "?"}, {2082, "\x13"}}));
}

// The ticks are the latest times: on the simulated target each entry
// follows the one before as soon as it has finished, and the whole sequence
// takes well under its 960 ticks.
TEST(AutoRun, WithAllViewItemsUncheckedItEndsWithTheThreeWindowsOpenAndChecked) {
    AutoRunRig r;
    r.rig.debugTarget();
    r.rig.ticks(40);
    r.rig.ui.logs.clear();
    const int32_t start = r.tick();
    r.rig.model.mnuAAuto_Click();
    r.rig.ticks(2);
    EXPECT_TRUE(r.rig.model.splash().shown);
    EXPECT_FALSE(r.rig.model.enabled());
    while (!r.rig.model.enabled() && r.tick() < start + 1000) r.rig.ticks(1);
    // The ROM upload's 288 exchanges take a tick each here; the rest is quick.
    EXPECT_LT(r.tick(), start + 400);
    const ControlMenus& m = r.rig.model.menus();
    EXPECT_TRUE(m.mnuVCMem.checked && m.mnuVData.checked && m.mnuVDebug.checked);
    EXPECT_TRUE(r.codeMem.shown && r.data.shown && r.debugger.shown);
    EXPECT_TRUE(r.codeMem.enabled && r.data.enabled && r.debugger.enabled);
    EXPECT_EQ(r.loaded, std::vector<std::string>{"Default.dim into the shown window"});
    EXPECT_TRUE(r.rig.model.enabled());
    EXPECT_FALSE(r.rig.model.splash().shown);
    EXPECT_EQ(r.rig.model.splash().lblActionHL, "");
    EXPECT_EQ(r.rig.model.splash().lblAction, "");
    EXPECT_FALSE(r.rig.model.autoRun().running(r.tick()));
    // The steps did their work on the target, in order.
    EXPECT_TRUE(r.rig.ui.messages.empty());
    EXPECT_EQ(r.rig.link().RefName, "KivSim");
    const auto& logs = r.rig.ui.logs;
    EXPECT_NE(std::find(logs.begin(), logs.end(), "09:30:00: Target authenticated as 'Kiv001' as of 3-Mar-21"), logs.end());
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const std::string& l) { return l.starts_with("09:30:00: Uploading Rom-Code (30sec)"); }),
              1);
    EXPECT_NE(std::find_if(logs.begin(), logs.end(),
                           [](const std::string& l) { return l.rfind("09:30:00: Uploading Rom-Code (30sec)...", 0) == 0; }),
              logs.end());
    EXPECT_NE(r.rig.model.LeaRomImg, decltype(r.rig.model.LeaRomImg){});
}

// --autorun chooses AutoRun before the start-up's splash window would go at
// tick 30: the splash stays up and shows the steps.
TEST(AutoRun, ChosenDuringTheStartUpKeepsTheSplashForItsSteps) {
    test::AppRig rig;
    rig.model.startUp(std::string(KIV_DATA_DIR) + "/LeaDef.def");
    std::vector<std::string> headlines;
    rig.lines.ports[0].responder = [](const std::string&) { return std::string(); };  // a silent target
    rig.ticks(11);
    rig.model.mnuCCom_Click(1);
    rig.model.mnuAAuto_Click();
    while (rig.link().TickCnt < 60) {
        rig.ticks(1);
        if (rig.link().TickCnt == ControlModel::kSplashHideTick + 1) {
            EXPECT_TRUE(rig.model.splash().shown);
            EXPECT_EQ(rig.model.splash().lblActionHL, "Autorun: Switching to KIV Run-Mode");
        }
    }
    EXPECT_TRUE(rig.model.splash().shown);
    EXPECT_FALSE(rig.model.enabled());
}

TEST(AutoRun, WithTheDataWindowOpenStep8DoesNothingAndStep9StillLoads) {
    AutoRunRig r;
    r.rig.debugTarget();
    r.rig.model.mnuVData_Click();
    ASSERT_TRUE(r.data.shown);
    const int32_t start = r.tick();
    r.rig.model.mnuAAuto_Click();
    r.until(start + 1);
    EXPECT_FALSE(r.data.enabled);  // a checked window is held too
    while (!r.rig.model.enabled() && r.tick() < start + 1000) r.rig.ticks(1);
    EXPECT_EQ(r.data.shows, 1);
    EXPECT_TRUE(r.rig.model.menus().mnuVData.checked);
    EXPECT_EQ(r.loaded, std::vector<std::string>{"Default.dim into the shown window"});
    EXPECT_TRUE(r.data.shown && r.data.enabled);
}

TEST(AutoRun, AStepThatOverrunsItsGapHoldsTheScheduleUntilItEnds) {
    AutoRunRig r;
    r.rig.debugTarget();
    const int32_t start = r.tick();
    int32_t uploadStart = 0, uploadEnd = 0, codeMemAt = 0;
    std::string detailWhileHeld, headlineWhileHeld;
    bool codeMemWhileHeld = true;
    r.rig.model.setRomUploader([&] {
        link::Link::Operation op(r.rig.link(), "slow upload");
        // 700 ticks: 92 past the upload's gap of 608.
        uploadStart = r.tick();
        while (r.tick() < uploadStart + 700) {
            r.rig.link().waitTicks(1);
            if (r.tick() == uploadStart + 650) {
                detailWhileHeld = r.rig.model.splash().lblAction;
                headlineWhileHeld = r.rig.model.splash().lblActionHL;
                codeMemWhileHeld = r.codeMem.shown;
            }
        }
        uploadEnd = r.tick();
    });
    r.rig.model.mnuAAuto_Click();
    // The code memory entry came due during the upload and waited; the
    // splash said why.
    while (!r.codeMem.shown && r.tick() < start + 2000) {
        r.rig.ticks(1);
        if (r.codeMem.shown) codeMemAt = r.tick();
    }
    EXPECT_EQ(detailWhileHeld, AutoRun::kWaiting);
    EXPECT_EQ(headlineWhileHeld, "Autorun: UpLoad Device's LEA-ROM code");
    EXPECT_FALSE(codeMemWhileHeld);
    ASSERT_GT(uploadEnd, 0);
    EXPECT_GT(codeMemAt, uploadEnd);
    EXPECT_EQ(r.rig.model.splash().lblActionHL, "Autorun: Opening Code Memory View");
    EXPECT_EQ(r.rig.model.splash().lblAction, "");
    while (!r.rig.model.enabled() && r.tick() < start + 2000) r.rig.ticks(1);
    EXPECT_TRUE(r.rig.model.enabled());
    EXPECT_TRUE(r.codeMem.shown && r.data.shown && r.debugger.shown);
    EXPECT_EQ(r.loaded.size(), 1u);
    EXPECT_TRUE(r.rig.ui.messages.empty());
}

TEST(AutoRun, WithoutAPortItRunsToTheEndAndEnablesTheWindowsAgain) {
    AutoRunRig r;
    r.rig.ticks(40);
    const int32_t start = r.tick();
    r.rig.model.mnuAAuto_Click();
    r.rig.ticks(2);
    while (!r.rig.model.enabled() && r.tick() < start + 1000) r.rig.ticks(1);
    EXPECT_LT(r.tick(), start + 100);  // nothing to wait for without a line
    EXPECT_EQ(r.rig.ui.messages, (std::vector<std::string>{"#6 No Commport selected for connection",
                                                           "#5 No Commport selected for connection",
                                                           "#4 No Commport selected for connection"}));
    EXPECT_TRUE(r.rig.model.enabled());
    EXPECT_FALSE(r.rig.model.splash().shown);
    EXPECT_FALSE(r.codeMem.shown);  // its View item stays disabled without a port
}

}  // namespace
