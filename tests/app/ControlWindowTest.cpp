// The control window over its model (offscreen): the menu tree as built,
// the "still open" box, Disconnect and the debugger's item, the VerivEze
// panel's boxes, clicks and edit box. Virtual time: every wait is one tick.
#include <QMenuBar>
#include <QtTest>

#include "app/ControlWindow.h"
#include "app/QtUiPort.h"
#include "AppRig.h"

using kiv::app::ControlWindow;
using kiv::app::VerivEze;
using kiv::test::AppRig;

namespace {

// Walks the menu bar depth first and writes one line per visible action: two spaces of indent per
// level, the object name, then the text or "-" for a separator, " [x]" or " [ ]" when checkable,
// and " (d)" when disabled. A hidden action is skipped together with its submenu, so the list
// shows only what a user could see.
void dump(const QList<QAction*>& actions, int depth, QStringList& out) {
    for (QAction* a : actions) {
        if (!a->isVisible()) continue;
        QString line = QString(2 * depth, ' ') + a->objectName() + ' ' + (a->isSeparator() ? "-" : a->text());
        if (a->isCheckable()) line += a->isChecked() ? " [x]" : " [ ]";
        if (!a->isEnabled()) line += " (d)";
        out << line;
        if (a->menu()) dump(a->menu()->actions(), depth + 1, out);
    }
}

// The expected dump, matched character for character. The first line has no indent and there is no
// final newline, to match tree.join('\n'). Any change to a label, a start-up enable state or a
// default check mark (115k checked, 256k not) shows up here.
const char* const kMenuTree = R"(mnuFile &File
  mnuLoad &Load (d)
    mnuLDatImg &Data Image
    mnuLDump Lea Code Hex &Dump (d)
    mnuLLCode Lea Block &Code (d)
  mnuSave &Save (d)
    mnuSN Lea Program Code &Narrow
    mnuSW Lea Program Code &Wide (d)
    mnuSD Lea Code Hex &Dump (d)
  mnuFSetings &Settings
    mnuFSDeb &Debugger
      mnuFSDUpd Show &Reg Updates on Multi-Steps [ ]
      mnuFSDMemU Show &Memory Updates on Multi-Steps [ ]
    mnuFSSpool &Spool File
      mnuFSSGen &Record during Steping [ ]
      mnuFSSDateTm Filename with &DateTime [ ]
      mnuFSSAddCom &Add Coments in Spoolfile [ ]
      mnuFSSInclMem &Include Memory in Spool Views [ ]
      mnuFSSMultiple ...over &Multiple Functions [ ]
      mnuFSSClose Close Spoolfile Manually (d)
      mnuFSSViwewer Open Spool File &Viewer (d)
    mnuFSTarget &Target Software
      mnuFSTMount &Mount Debug Hooks to...
        mnuFSTMCmd_0 &0 No Cmds Found (d)
      mnuFSTSel &Select for Debug ...
        mnuFSTSCmd_0 &0 No Cmds Found (d)
      mnuFSTUnmount UnMount Debug Hooks from...
        mnuFSTUCmd_0 No Cmds Found (d)
        mnuFSTUCmd_1 Cmd#1 (d)
    mnuFTIF Target &Interface
      mnuFTIFKIV &KIV via (eZ)FET
      mnuFTIF115 USB-TTL Serial IF &115k [x]
      mnuFTIF256 USB-TTL Serial IF &256k [ ]
      mnuFTIFSame CCS + KIV on &same (eZ)FET
  mnuFDash2 -
  nmuFExit E&xit
mnuConnect C&onnect
  mnuCCom1 Com&1
  mnuCCom2 Com&2
  mnuCCom3 Com&3
  mnuCCom4 Com&4
  mnuCSim &Simulated Target
  nmuCDisconnect &Disconnect (d)
mnuAction &Action (d)
  mnuAAuto &AutoRun
  mnuADsh1 -
  mnuADebug &Debug Mode
  mnuARun &Run Mode
  mnuAIdent &Ident
  mnuADsh2 -
  mnuAAuth Aut&henticate
  mnuAUpload &Upload ROM Code (d)
  mnuAComp &Compact LEA RAM-Code (d)
  mnuAXpnd E&xpand LEA RAM-Code (d)
  mnuADsh3 -
  mnuAScan Scan Target SW for Cmds
mnuView &View
  mnuVData &DataMemory [ ] (d)
  mnuVCMem Lea&CodeMem [ ] (d)
  mnuVDebug Lea&Debug [ ] (d)
  mnuVQuick &VerivEze [ ] (d)
  mnuVFind &Find [ ] (d)
mnuHelp &Help
  mnuHU &User's Guide
  mnuHAbout &About)";

}  // namespace

// Each slot builds its own AppRig and ControlWindow, so no state carries from one test to the
// next.
class ControlWindowTest : public QObject {
    Q_OBJECT

    // Connected to the simulated target in Debug-Mode, through the menus.
    static void debugTarget(AppRig& rig, ControlWindow& w) {
        // Connects through the menus the way a user does: Simulated Target first, then Debug Mode.
        w.action("mnuCSim")->trigger();
        w.action("mnuADebug")->trigger();
        // Debug Mode is reached over model ticks: up to four are given, stopping early once
        // LinkMode is 2.
        for (int k = 0; k < 4 && rig.link().LinkMode != 2; ++k) rig.model.tick();
        // A failing QCOMPARE returns only from this helper, so the calling slot goes on after it.
        QCOMPARE(rig.link().LinkMode, 2);
    }
    // The centre of a VerivEze grid cell in pixels: the cell's left edge plus half a cell width,
    // and its top plus half a row height, each converted from twips by px.
    static QPoint cell(const ControlWindow& w, int row, int col) {
        return {w.px(VerivEze::cellLeft(col) + VerivEze::kCellDx / 2), w.px(VerivEze::cellTop(row) + VerivEze::kRowDy / 2)};
    }

private slots:
    void menuTreeAsBuilt() {
        AppRig rig;
        ControlWindow w(rig.model);
        QStringList tree;
        dump(w.menuBar()->actions(), 0, tree);
        QCOMPARE(tree.join('\n'), QString(kMenuTree));
        QCOMPARE(w.windowTitle(), QString("KIV Spool File Viewer 0.78"));
        // Hidden until the spool viewer opens, and the scan's list items.
        for (const char* name : {"mnuFDash1", "mnuFCViewer", "mnuFSTMCmd_35", "mnuFSTSCmd_1"}) {
            // Existence is checked first so the isVisible call below never goes through a null
            // action; the name is given so a failure says which item it was.
            QVERIFY2(w.action(name), name);
            QVERIFY2(!w.action(name)->isVisible(), name);
        }
        // The Mount list has all its slots, _0 through _35, built up front; at start-up only the
        // "No Cmds Found" item is visible.
        QCOMPARE(w.findChild<QMenu*>("mnuFSTMount")->actions().size(), 36);
        // The last of the 36 slots carries the Z mnemonic.
        QCOMPARE(w.action("mnuFSTMCmd_35")->text(), QString("&Z "));
    }

    // The scan fills both target-software lists; their items do nothing.
    void scanFillsTheTargetSoftwareMenus() {
        AppRig rig;
        ControlWindow w(rig.model);
        debugTarget(rig, w);
        w.action("mnuAScan")->trigger();
        QVERIFY(rig.ui.messages.empty());
        for (const char* prefix : {"mnuFSTMCmd_", "mnuFSTSCmd_"}) {
            const auto item = [&](int k) { return w.action(QString("%1%2").arg(prefix).arg(k)); };
            // In both lists the generic-call entry is shown but disabled, while an entry with an
            // empty name, such as item 4, stays enabled.
            QCOMPARE(item(6)->text(), QString("&6 Generic Call @0x10C6A; USS_lea_invokeCommand() @0x10C40"));
            QVERIFY(item(6)->isVisible());
            QVERIFY(!item(6)->isEnabled());
            QCOMPARE(item(4)->text(), QString("&4  @0x4700"));
            QVERIFY(item(4)->isEnabled());
            // The scan fills the items through 18; item 19 stays hidden.
            QVERIFY(item(18)->isVisible());
            QVERIFY(!item(19)->isVisible());
        }
        const size_t logs = rig.ui.logs.size();
        // Triggering an enabled list item writes nothing to the log.
        w.action("mnuFSTMCmd_4")->trigger();
        QCOMPARE(rig.ui.logs.size(), logs);
    }

    void secondComItemShowsStillOpen() {
        AppRig rig;
        ControlWindow w(rig.model);
        w.action("mnuCCom2")->trigger();
        QVERIFY(rig.lines.ports[1].isOpen());
        QVERIFY(!w.action("mnuCCom3")->isEnabled());
        QVERIFY(w.action("mnuAction")->isEnabled());
        // Emitting triggered directly gets past the disabled item to the handler, which refuses
        // with the box and leaves Com3 closed.
        emit w.action("mnuCCom3")->triggered();  // the handler itself, past the disabled item
        QCOMPARE(rig.ui.messages, std::vector<std::string>{"Com2: still open"});
        QVERIFY(!rig.lines.ports[2].isOpen());
    }

    void disconnectHidesTheDebuggerAndKeepsItsMark() {
        AppRig rig;
        kiv::test::StandInWindow debugger;
        ControlWindow w(rig.model);
        QVERIFY(!w.action("mnuVDebug")->isEnabled());
        rig.model.registerDebugger(&debugger);
        debugTarget(rig, w);
        QVERIFY(w.action("mnuVDebug")->isEnabled());
        w.action("mnuVDebug")->trigger();
        QVERIFY(debugger.shown);
        QVERIFY(w.action("mnuVDebug")->isChecked());
        w.action("nmuCDisconnect")->trigger();
        QVERIFY(!debugger.shown);
        // Disconnect hides the window but keeps the check mark; only enabled is cleared.
        QVERIFY(w.action("mnuVDebug")->isChecked());
        QVERIFY(!w.action("mnuVDebug")->isEnabled());
        QVERIFY(w.action("mnuCSim")->isEnabled());
        QVERIFY(rig.ui.messages.empty());
    }

    void verivEzePanel() {
        AppRig rig;
        ControlWindow w(rig.model);
        // The window must be shown and exposed so the mouse events below hit real geometry.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        debugTarget(rig, w);
        QWidget* canvas = w.centralWidget();
        // Narrow width is 4890 twips; the VerivEze item widens it to 9930.
        QCOMPARE(canvas->width(), w.px(4890));
        w.action("mnuVQuick")->trigger();
        QCOMPARE(canvas->width(), w.px(9930));

        w.txtMVadr->setText("1C00");
        w.txtMVlen->setText("200");
        QTest::mouseClick(w.btnQVRef, Qt::LeftButton);
        // The length field is hex: 0x200 was asked for and the refresh set it back to 0x100.
        QCOMPARE(w.txtMVlen->text(), QString("100"));
        w.txtMVlen->setText("10");
        QTest::keyClick(w.txtMVlen, Qt::Key_Return);
        // Return in the length field applies it: "10" hex is 16 bytes.
        QCOMPARE(rig.model.verivEze().length(), 16);

        QTest::mouseClick(canvas, Qt::LeftButton, {}, cell(w, 1, 4));  // beyond the 16 bytes
        // A click outside the 16 displayed bytes opens no editor.
        QVERIFY(w.txtDispWr->isHidden());
        QTest::mouseMove(canvas, cell(w, 0, 5));
        // Hovering shows the address: base 0x1C00 plus column 5 gives 0x1C05.
        QCOMPARE(w.lblSel->text(), QString("0x1C05"));
        QTest::mouseClick(canvas, Qt::LeftButton, {}, cell(w, 0, 5));
        QVERIFY(w.txtDispWr->isVisible());
        // The editor opens over the clicked cell, at 5340 + 5 × 270 twips across and 300 down.
        QCOMPARE(w.txtDispWr->pos(), QPoint(w.px(5340 + 5 * 270), w.px(300)));
        QTest::keyClicks(w.txtDispWr, "A5");
        QTest::keyClick(w.txtDispWr, Qt::Key_Return);
        QVERIFY(w.txtDispWr->isHidden());
        QCOMPARE(rig.target().readByte(0x1C05), uint8_t(0xA5));
        // Return writes the byte to the target and inks the written cell red.
        QCOMPARE(rig.model.verivEze().cells()[5].ink, kiv::app::Ink::Red);

        QTest::mouseClick(canvas, Qt::LeftButton, {}, cell(w, 0, 6));
        QTest::keyClicks(w.txtDispWr, "77");
        QTest::keyClick(w.txtDispWr, Qt::Key_Escape);  // nothing written, redrawn
        QVERIFY(w.txtDispWr->isHidden());
        QVERIFY(rig.target().readByte(0x1C06) != 0x77);
        // Escape writes nothing, and the redraw also turns cell 5 from red back to black.
        QCOMPARE(rig.model.verivEze().cells()[5].ink, kiv::app::Ink::Black);
        QVERIFY(rig.ui.messages.empty());
    }

    // An operation extends its own event-log line even after others were
    // logged; once Clear has removed it, nothing else is extended in its place.
    void eventLogLineKeepsItsOwnAppends() {
        QListWidget lstEvnt;
        kiv::app::QtUiPort ui(true);
        // Only the event list is attached here.
        ui.attach(nullptr, &lstEvnt, nullptr);
        ui.log("start");
        // logCount taken before a log call is the index that call will use: "start" is 0, so
        // "Uploading" lands at 1.
        const size_t upload = ui.logCount();
        ui.log("Uploading");
        ui.appendToLog(upload, ".");
        ui.log("Com1: connection lost");
        // The append still reaches item 1, even though "connection lost" was logged after it at 2.
        ui.appendToLog(upload, " Aborted");
        QCOMPARE(lstEvnt.item(1)->text(), QString("Uploading. Aborted"));
        QCOMPARE(lstEvnt.item(2)->text(), QString("Com1: connection lost"));
        const size_t again = ui.logCount();
        ui.log("Uploading");
        // again is 3, but the widget is cleared, so "later" becomes item 0; the append to 3 must
        // not land on it.
        lstEvnt.clear();
        ui.log("later");
        ui.appendToLog(again, " Aborted");
        QCOMPARE(lstEvnt.count(), 1);
        QCOMPARE(lstEvnt.item(0)->text(), QString("later"));
    }
};

// Creates the application and runs the private slots; the .moc include supplies the meta-object
// code for a Q_OBJECT class declared in this .cpp.
QTEST_MAIN(ControlWindowTest)
#include "ControlWindowTest.moc"
