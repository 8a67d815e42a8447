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
    rig.ticks(19);
    EXPECT_EQ(rig.model.splash().lblActionHL, "Autorun: Switching to KIV Run-Mode");
    rig.ticks(80);
    EXPECT_EQ(rig.model.splash().lblActionHL, "Autorun: Switching to KIV Debug-Mode");
    EXPECT_EQ(sent, (std::vector<std::pair<int32_t, std::string>>{{2020, "\x11"}, {2080, "?"}, {2100, "\x13"}}));
}

TEST(AutoRun, WithAllViewItemsUncheckedItEndsWithTheThreeWindowsOpenAndChecked) {
    AutoRunRig r;
    r.rig.debugTarget();
    r.rig.ticks(40);
    r.rig.ui.logs.clear();
    const int32_t start = r.tick();
    r.rig.model.mnuAAuto_Click();
    r.until(start + 959);
    EXPECT_TRUE(r.rig.model.splash().shown);
    EXPECT_FALSE(r.rig.model.enabled());
    r.until(start + 960);
    const ControlMenus& m = r.rig.model.menus();
    EXPECT_TRUE(m.mnuVCMem.checked && m.mnuVData.checked && m.mnuVDebug.checked);
    EXPECT_TRUE(r.codeMem.shown && r.data.shown && r.debugger.shown);
    EXPECT_TRUE(r.codeMem.enabled && r.data.enabled && r.debugger.enabled);
    EXPECT_EQ(r.loaded, std::vector<std::string>{"Default.dim into the shown window"});
    EXPECT_TRUE(r.rig.model.enabled());
    EXPECT_FALSE(r.rig.model.splash().shown);
    EXPECT_EQ(r.rig.model.splash().lblActionHL, "");
    EXPECT_EQ(r.rig.model.splash().lblAction, "");
    // The steps did their work on the target, each in its gap.
    EXPECT_TRUE(r.rig.ui.messages.empty());
    EXPECT_EQ(r.rig.link().RefName, "KivSim");
    const auto& logs = r.rig.ui.logs;
    EXPECT_NE(std::find(logs.begin(), logs.end(), "09:30:00: Target authenticated as 'Kiv001' as of 3-Mar-21"), logs.end());
    EXPECT_NE(std::find_if(logs.begin(), logs.end(),
                           [](const std::string& l) { return l.rfind("09:30:00: Uploading Rom-Code (30sec)...", 0) == 0; }),
              logs.end());
    EXPECT_NE(r.rig.model.LeaRomImg, decltype(r.rig.model.LeaRomImg){});
    EXPECT_FALSE(r.rig.model.autoRun().running(r.tick()) && r.tick() >= start + 1000);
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
    r.until(start + 850);
    EXPECT_EQ(r.data.shows, 1);
    EXPECT_TRUE(r.rig.model.menus().mnuVData.checked);
    EXPECT_TRUE(r.loaded.empty());
    r.until(start + 870);
    EXPECT_EQ(r.loaded, std::vector<std::string>{"Default.dim into the shown window"});
    r.until(start + 1000);
    EXPECT_EQ(r.data.shows, 1);
    EXPECT_TRUE(r.data.shown && r.data.enabled);
}

TEST(AutoRun, AStepThatOverrunsItsGapHoldsTheScheduleUntilItEnds) {
    AutoRunRig r;
    r.rig.debugTarget();
    const int32_t start = r.tick();
    int32_t uploadEnd = 0, codeMemAt = 0;
    std::vector<std::string> details;
    std::string detailWhileHeld, headlineWhileHeld;
    bool codeMemWhileHeld = true;
    r.rig.model.setRomUploader([&] {
        link::Link::Operation op(r.rig.link(), "slow upload");
        // 92 ticks past the code memory entry at +768.
        while (r.tick() < start + 860) {
            r.rig.link().waitTicks(1);
            if (r.tick() == start + 800) {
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
    // Everything after it moved on by the ticks it waited.
    const int32_t shift = r.rig.model.AutoRunStart - start;
    EXPECT_GT(shift, 0);
    r.until(start + shift + 959);
    EXPECT_FALSE(r.rig.model.enabled());
    r.until(start + shift + 960);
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
    r.until(start + 1000);
    EXPECT_EQ(r.rig.ui.messages, (std::vector<std::string>{"#6 No Commport selected for connection",
                                                           "#5 No Commport selected for connection",
                                                           "#4 No Commport selected for connection"}));
    EXPECT_TRUE(r.rig.model.enabled());
    EXPECT_FALSE(r.rig.model.splash().shown);
    EXPECT_FALSE(r.codeMem.shown);  // its View item stays disabled without a port
}

}  // namespace
