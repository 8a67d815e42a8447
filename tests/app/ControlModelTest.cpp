// The control window's model: start-up and its ticks, connecting and
// disconnecting, the View windows, the settings marks, the activity symbols.
#include <gtest/gtest.h>

#include <set>

#include "app/ActivitySymbol.h"
#include "AppRig.h"
#include "support/QuietDebugView.h"
#include "support/TempDir.h"
#include "text/FileRead.h"

using kiv::app::ControlModel;
using kiv::app::Lines;
using kiv::app::MenuItem;
using kiv::app::ViewItem;
using kiv::test::AppRig;
using kiv::test::StandInWindow;

namespace {

std::string enabled(const ControlModel& m) {
    const auto& s = m.menus();
    std::string r;
    for (const MenuItem* i : {&s.mnuCCom[0], &s.mnuCCom[1], &s.mnuCCom[2], &s.mnuCCom[3], &s.mnuCCom[4],
                              &s.nmuCDisconnect, &s.mnuLoad, &s.mnuSave, &s.mnuAction, &s.mnuVQuick})
        r += i->enabled ? '1' : '0';
    return r;
}

TEST(ControlModel, StartUpSplashBannerAndTicks) {
    AppRig rig;
    rig.model.startUp("no-such-folder/LeaDef.def");
    const auto& splash = rig.model.splash();
    EXPECT_TRUE(splash.shown && splash.topMost);
    EXPECT_EQ(splash.lblActionHL + splash.lblAction, "");
    EXPECT_EQ(rig.model.activity(), kiv::app::kSymStart);
    EXPECT_EQ(rig.model.widthTwips(), ControlModel::kNarrowTwips);
    rig.ui.logs.clear();
    rig.ticks(9);
    EXPECT_TRUE(rig.ui.logs.empty());
    rig.ticks(1);
    EXPECT_EQ(rig.ui.logs, std::vector<std::string>{"09:30:00: Kiv_Controller V0.78 Started"});
    rig.ticks(19);
    EXPECT_TRUE(splash.shown);
    rig.ticks(1);
    EXPECT_FALSE(splash.shown || splash.topMost);
    rig.ticks(20);
    EXPECT_EQ(rig.ui.logs.size(), 1U);
}

TEST(ControlModel, ConnectStillOpenAndDisconnect) {
    AppRig rig;
    EXPECT_EQ(enabled(rig.model), "1111100000");
    rig.model.mnuCCom_Click(2);
    EXPECT_EQ(rig.link().ComPortNo, 2);
    EXPECT_TRUE(rig.lines.ports[1].isOpen());
    EXPECT_EQ(enabled(rig.model), "0000011111");
    rig.model.mnuCCom_Click(3);
    EXPECT_EQ(rig.ui.messages, std::vector<std::string>{"Com2: still open"});
    EXPECT_EQ(rig.link().ComPortNo, 2);
    EXPECT_FALSE(rig.lines.ports[2].isOpen());

    // The Com items come back where the system has their port. A port that
    // went away under the connection is disconnected all the same.
    rig.lines.ports[1].close();
    rig.lines.exists = {true, true, false, false};
    rig.model.nmuCDisconnect_Click();
    EXPECT_EQ(rig.link().ComPortNo, 0);
    EXPECT_EQ(enabled(rig.model), "1100100000");
    EXPECT_EQ(rig.model.portMarks(), (std::array<bool, 4>{true, true, false, false}));
}

// A port that fails while open is closed at once and said so once; its
// Connect item is offered again even while the device is gone.
TEST(ControlModel, LostPortIsClosedAndSaidOnce) {
    AppRig rig;
    rig.model.mnuCCom_Click(2);
    rig.lines.exists = {true, false, false, false};
    rig.model.portLost("Resource error");
    EXPECT_EQ(rig.link().ComPortNo, 0);
    EXPECT_FALSE(rig.lines.ports[1].isOpen());
    EXPECT_EQ(enabled(rig.model), "1100100000");
    EXPECT_EQ(rig.ui.messages, std::vector<std::string>{"Com2 (/dev/ttyT2): connection lost (Resource error); "
                                                        "connect again when the target is back"});
    EXPECT_EQ(rig.ui.logs.back(), "09:30:00: Com2 (/dev/ttyT2): connection lost (Resource error); port closed");
    const size_t logs = rig.ui.logs.size();
    rig.model.portLost("Resource error");  // a second report of the same loss
    EXPECT_EQ(rig.ui.messages.size(), 1u);
    EXPECT_EQ(rig.ui.logs.size(), logs);
    rig.lines.exists[1] = true;  // the adapter is back
    rig.model.mnuCCom_Click(2);
    EXPECT_EQ(rig.link().ComPortNo, 2);
}

// The debugger as the View menu drives it, over a real debug run.
struct RunWindow : StandInWindow {
    kiv::debugger::DebugRun& run;
    explicit RunWindow(kiv::debugger::DebugRun& r) : run(r) {}
    void abortRun() override {
        StandInWindow::abortRun();
        if (run.multiStepping() || run.DbgRunning) run.btnAbrt_Click();
    }
    void portLost() override { run.portLost(); }
};

// Whether the line is lost or the user disconnects, what was learned about
// the target is forgotten and the open debug run ends with its closing
// record; a new target on the same item (kivsim restarted) is met as new:
// after Connect and Debug Mode, Start downloads the routines and the code
// the listing shows, and Step works.
TEST(ControlModel, ANewTargetAfterTheLineClosedIsMetAsNew) {
    for (const bool lost : {true, false}) {
        SCOPED_TRACE(lost ? "port lost" : "Disconnect");
        AppRig rig;
        TempDir dir;
        kiv::debugger::DebugRun run(rig.link(), rig.ui, rig.model.LeaCodeImg, rig.model.settings);
        kiv::test::QuietDebugView view;
        view.run = &run;
        run.setView(&view);
        run.spoolDir = dir.file("");
        RunWindow window(run);
        rig.model.registerDebugger(&window);
        rig.model.mnuFSSGen_Click();
        rig.debugTarget();
        rig.model.mnuAIdent_Click();
        rig.ticks(3);
        ASSERT_EQ(rig.link().RefName, "KivSim");
        rig.model.mnuVDebug_Click();
        ASSERT_TRUE(rig.link().AccFktLoaded);
        run.btnStart_Click();
        run.btnStep_Click();
        ASSERT_TRUE(run.DbgRunning);
        const std::string spool = run.Spool.path();

        if (lost) rig.model.portLost("device removed or closed");
        else rig.model.nmuCDisconnect_Click();
        EXPECT_FALSE(run.DbgRunning);
        EXPECT_TRUE(run.controls().btnStart);
        EXPECT_FALSE(run.controls().btnStep || run.controls().btnNumStep || run.controls().btnAbrt);
        std::string error;
        const auto text = kiv::text::readTextFile(spool, 1 << 20, error);
        ASSERT_TRUE(text.has_value()) << error;
        EXPECT_NE(text->find("End of Program"), std::string::npos);
        EXPECT_EQ(rig.model.activity(), kiv::app::kSymStart);
        EXPECT_EQ(rig.link().LinkMode, 0);
        EXPECT_FALSE(rig.link().AccFktLoaded);
        EXPECT_EQ(rig.link().RefName, "");
        EXPECT_EQ(std::count(rig.ui.logs.begin(), rig.ui.logs.end(),
                             "09:30:00: Debug run of 0x3C00 ended: the line to the target was lost"),
                  lost ? 1 : 0);

        // kivsim restarted: a new simulated target on the same item, with
        // nothing of the routines in its RAM.
        rig.lines.sim.reset();
        rig.lines.machine.reset();
        rig.debugTarget();
        // This board's code RAM holds other code than the listing shows.
        for (uint32_t a = 0x3C00; a < 0x3C40; ++a) rig.lines.machine->writeByte(a, 0xFF);
        const size_t boxes = rig.ui.messages.size();
        run.btnStart_Click();
        // Start sent the listing's code along with the routines.
        for (uint32_t a = 0x3C00; a < 0x3C40; ++a)
            ASSERT_EQ(rig.lines.machine->readByte(a), rig.model.LeaCodeImg[a - 0x3C00]) << std::hex << a;
        run.btnStep_Click();
        EXPECT_TRUE(run.DbgRunning);
        EXPECT_EQ(rig.ui.messages.size(), boxes);
        EXPECT_EQ(kiv::lea::word16(run.LeaRegBuf, kiv::lea::reg::kPC), 0x0F01);
        rig.model.registerDebugger(nullptr);
    }
}

TEST(ControlModel, PortThatCannotBeOpenedChangesNothing) {
    AppRig rig;
    rig.lines.ports[0].opens = false;
    rig.lines.exists[3] = false;
    rig.model.mnuCCom_Click(1);
    rig.model.mnuCCom_Click(4);
    EXPECT_EQ(rig.ui.messages, (std::vector<std::string>{"Com1: /dev/ttyT1 cannot be opened: Permission denied",
                                                         "Com4: no serial port on this system for this item"}));
    EXPECT_EQ(rig.link().ComPortNo, 0);
    EXPECT_EQ(enabled(rig.model), "1111100000");
    rig.model.mnuCCom_Click(3);
    EXPECT_EQ(rig.link().ComPortNo, 3);
}

TEST(ControlModel, LineSpeedGoesToThisAndTheNextLine) {
    AppRig rig;
    rig.model.mnuFTIF256_Click();
    rig.model.mnuCCom_Click(1);
    EXPECT_EQ(rig.lines.ports[0].settings, "256000,n,8,1");
    rig.model.mnuFTIF115_Click();
    EXPECT_EQ(rig.lines.ports[0].settings, "115200,n,8,1");
    EXPECT_TRUE(rig.model.menus().mnuFTIF115.checked);
    EXPECT_FALSE(rig.model.menus().mnuFTIF256.checked);
}

TEST(ControlModel, LeaDebugOpensOnceDownloadsAndFollowsDisconnect) {
    AppRig rig;
    rig.debugTarget();
    EXPECT_FALSE(rig.model.menus().mnuVDebug.enabled);  // no debugger window yet
    StandInWindow debugger;
    rig.model.registerDebugger(&debugger);
    EXPECT_TRUE(rig.model.menus().mnuVDebug.enabled);
    for (size_t i = 0; i < 1024; ++i) rig.target().writeByte(0x3C00 + static_cast<uint32_t>(i), static_cast<uint8_t>(i * 7));

    rig.model.mnuVDebug_Click();
    EXPECT_TRUE(rig.link().AccFktLoaded);
    EXPECT_TRUE(debugger.shown);
    EXPECT_TRUE(rig.model.menus().mnuVDebug.checked);
    EXPECT_EQ(debugger.redraws, 1);
    for (size_t i = 0; i < 1024; ++i) ASSERT_EQ(rig.model.LeaCodeImg[i], static_cast<uint8_t>(i * 7)) << i;

    rig.model.mnuVDebug_Click();
    EXPECT_EQ(debugger.aborts, 1);
    EXPECT_FALSE(debugger.shown);
    EXPECT_FALSE(rig.model.menus().mnuVDebug.checked);

    const size_t before = rig.requests();
    rig.model.mnuVDebug_Click();  // the routines are in place: only the 8 upload passes of 3 exchanges
    EXPECT_EQ(rig.requests(), before + 24);
    EXPECT_TRUE(debugger.shown);

    rig.model.nmuCDisconnect_Click();
    EXPECT_FALSE(debugger.shown);
    EXPECT_TRUE(rig.model.menus().mnuVDebug.checked);
    EXPECT_FALSE(rig.model.menus().mnuVDebug.enabled);
    EXPECT_TRUE(rig.ui.messages.empty());
}

// Opening LeaDebug reads the target's code RAM, but never over changes the
// target has not received yet: those stay, and the log says so.
TEST(ControlModel, LeaDebugKeepsCodeChangesNotYetSent) {
    AppRig rig;
    rig.debugTarget();
    StandInWindow debugger;
    rig.model.registerDebugger(&debugger);
    rig.model.LeaCodeImg.putWord(0x40, 0x80001234);
    rig.model.mnuVDebug_Click();
    EXPECT_EQ(rig.model.LeaCodeImg.word(0x40), 0x80001234u);
    EXPECT_NE(rig.target().readByte(0x3C43), 0x80);
    ASSERT_FALSE(rig.ui.logs.empty());
    EXPECT_NE(rig.ui.logs.back().find("LeaDebug: the code at 0x3C40..0x3C43 has changes the target has not received yet; "
                                      "they are kept"),
              std::string::npos)
        << rig.ui.logs.back();
}

TEST(ControlModel, WindowItemsToggleAndFindWaitsForTheCodeMemory) {
    AppRig rig;
    StandInWindow data, find;
    rig.model.registerWindow(ViewItem::Data, &data);
    rig.model.registerWindow(ViewItem::Find, &find);
    EXPECT_FALSE(rig.model.menus().mnuVData.enabled);
    rig.model.mnuCCom_Click(1);
    rig.model.mnuVData_Click();
    EXPECT_TRUE(data.shown && rig.model.menus().mnuVData.checked && rig.model.settings.mnuVData);
    rig.model.windowClosed(ViewItem::Data);
    EXPECT_FALSE(rig.model.menus().mnuVData.checked || rig.model.settings.mnuVData);

    EXPECT_FALSE(rig.model.menus().mnuVFind.enabled);
    rig.model.enableFind();
    rig.model.nmuCDisconnect_Click();
    EXPECT_TRUE(rig.model.menus().mnuVFind.enabled);  // not tied to the connection
    rig.model.mnuVFind_Click();
    EXPECT_TRUE(find.shown);
}

// A click that arrives while the link waits for the target is held off.
TEST(ControlModel, ActionsInsideAWaitAreHeldOff) {
    AppRig rig;
    rig.debugTarget();
    StandInWindow debugger;
    rig.model.registerDebugger(&debugger);
    rig.ui.onPump = [&] {
        rig.model.nmuCDisconnect_Click();
        rig.model.mnuVDebug_Click();
    };
    rig.model.mnuAAuth_Click();
    EXPECT_EQ(rig.link().ComPortNo, Lines::kSimulated);
    EXPECT_FALSE(debugger.shown);
    EXPECT_FALSE(rig.model.menus().mnuVDebug.checked);
    EXPECT_NE(std::find(rig.ui.logs.begin(), rig.ui.logs.end(),
                        "09:30:00: Link busy with Authenticate: Disconnect held off"),
              rig.ui.logs.end());
    EXPECT_EQ(rig.ui.logs.back(), " MSP430FR5994 ,HW:2.1,FW:1.0,Lot:11223344.05.07");
}

TEST(ControlModel, SettingsMarks) {
    AppRig rig;
    const auto& st = rig.model.settings;
    rig.model.mnuFSSGen_Click();
    EXPECT_TRUE(st.mnuFSSGen && st.mnuFSDUpd && st.mnuFSDMemU);
    rig.model.mnuFSSGen_Click();
    EXPECT_TRUE(!st.mnuFSSGen && st.mnuFSDUpd && st.mnuFSDMemU);  // unchecking leaves them

    int closed = 0;
    rig.model.mnuFSSMultiple_Click();
    EXPECT_FALSE(rig.model.menus().mnuFSSClose.enabled);  // nobody to close a spool file yet
    rig.model.setSpoolCloser([&] { ++closed; });
    EXPECT_TRUE(rig.model.menus().mnuFSSClose.enabled);
    rig.model.mnuFSSClose_Click();
    rig.model.mnuFSSMultiple_Click();
    rig.model.mnuFSSClose_Click();
    EXPECT_EQ(closed, 1);
}

TEST(ControlModel, VerivEzeWidensTheWindow) {
    AppRig rig;
    rig.model.mnuCCom_Click(1);
    rig.model.mnuVQuick_Click();
    EXPECT_EQ(rig.model.widthTwips(), ControlModel::kWideTwips);
    rig.model.mnuVQuick_Click();
    EXPECT_EQ(rig.model.widthTwips(), ControlModel::kNarrowTwips);
}

// After Exit an operation still waiting ends on the closed port without boxes.
TEST(ControlModel, ExitClosesThePortAndSilencesTheRest) {
    AppRig rig;
    rig.debugTarget();
    rig.ui.onPump = [&] { rig.model.nmuFExit_Click(); };
    rig.model.mnuAAuth_Click();
    EXPECT_TRUE(rig.model.ending());
    EXPECT_FALSE(rig.lines.sim->isOpen());
    EXPECT_TRUE(rig.ui.messages.empty());
}

TEST(ControlModel, ActivityGlyphsAreDistinct) {
    std::set<std::string> glyphs;
    std::vector<int> codes{154, 74, 202, 221, 70};
    for (int c = 105; c <= 123; ++c) codes.push_back(c);
    for (int c : codes) {
        const std::string g = kiv::app::activityGlyph(c);
        EXPECT_NE(g, "?") << c;
        glyphs.insert(g);
    }
    EXPECT_EQ(glyphs.size(), codes.size());
}

}  // namespace

namespace {

struct StandInViewer : kiv::app::SpoolViewer {
    std::vector<std::string> opened;
    int closes = 0;
    bool readable = true;
    bool openViewer(const std::string& path) override {
        opened.push_back(path);
        return readable;
    }
    void closeViewer() override { ++closes; }
};

TEST(ControlModel, SpoolViewerOpensInTheDebuggerAndCloses) {
    AppRig rig;
    StandInWindow debugger, data;
    StandInViewer viewer;
    EXPECT_FALSE(rig.model.menus().mnuFSSViwewer.enabled);
    rig.model.registerDebugger(&debugger);
    rig.model.registerWindow(kiv::app::ViewItem::Data, &data);
    rig.model.registerSpoolViewer(&viewer);
    EXPECT_TRUE(rig.model.menus().mnuFSSViwewer.enabled);

    rig.model.mnuFSSViwewer_Click("");  // the dialog was cancelled
    EXPECT_TRUE(viewer.opened.empty());
    EXPECT_FALSE(debugger.shown);

    rig.model.mnuFSSViwewer_Click("/tmp/run.spl");
    EXPECT_EQ(viewer.opened, std::vector<std::string>{"/tmp/run.spl"});
    EXPECT_TRUE(debugger.shown);
    EXPECT_TRUE(rig.model.menus().mnuFCViewer.visible);
    EXPECT_TRUE(rig.model.menus().mnuFDash1.visible);

    data.shown = true;
    rig.model.mnuFCViewer_Click();
    EXPECT_EQ(viewer.closes, 1);
    EXPECT_FALSE(debugger.shown);
    EXPECT_FALSE(data.shown);
    EXPECT_FALSE(rig.model.menus().mnuVDebug.checked);
    EXPECT_FALSE(rig.model.menus().mnuFCViewer.visible);

    viewer.readable = false;  // the viewer said why; the close item stays hidden
    rig.model.mnuFSSViwewer_Click("/tmp/broken.spl");
    EXPECT_FALSE(rig.model.menus().mnuFCViewer.visible);
}

}  // namespace
