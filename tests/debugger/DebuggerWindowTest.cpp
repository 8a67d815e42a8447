// The debugger window, offscreen: register entry through the box, change
// marks, the PC highlight, Clear Registers. Controls are found by name; the
// model is checked, not pixels.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <fstream>
#include <set>

#include <QScrollArea>

#include "app/ScrollFrame.h"
#include "assembler/AssemblerPanel.h"
#include "debugger/DebuggerWindow.h"
#include "support/SimRig.h"

using namespace kiv;
using namespace kiv::debugger;

class DebuggerWindowTest : public QObject {
    Q_OBJECT

    struct Rig {
        test::SimRig sim;
        std::array<uint8_t, 1024> code{};
        DebugSettings settings;
        link::LeaCmdTable labels;
        DebugRun run{sim.link, sim.ui, code, settings};
        DebuggerWindow win{run, sim.ui, code, labels};
        Rig() {
            std::ifstream in(std::string(KIV_DATA_DIR) + "/LRegDef.def", std::ios::binary);
            std::vector<std::string> problems;
            run.Defs = loadRegDefs(in, "LRegDef.def", problems);
            for (size_t i = 0; i < code.size(); i += 4) {
                const uint32_t w = 0x80001234;
                for (size_t k = 0; k < 4; ++k) code[i + k] = static_cast<uint8_t>(w >> (8 * k));
            }
            win.show();
        }
        QPoint at(double xTwips, double yTwips) const { return {win.px(xTwips), win.px(yTwips)}; }
        // Points at grid entry `entry`, opens its box and types `text` + Enter.
        void enter(int entry, const QString& text) {
            const QPoint onCell = at(entry % 2 ? 1300 : 200, kGridTop + (entry / 2) * kGridRowH + 90);
            QTest::mouseMove(&win, onCell);
            QTest::mousePress(&win, Qt::LeftButton, {}, onCell);
            QTest::mouseRelease(&win, Qt::LeftButton, {}, onCell);
            auto* box = win.findChild<QLineEdit*>("txtRegEntry");
            QVERIFY(box->isVisible());
            QTest::keyClicks(box, text);
            QTest::keyClick(box, Qt::Key_Return);
            QVERIFY(!box->isVisible());
        }
        const RegText* shown(int row, int x) const {
            for (const RegText& t : win.shownRegisters())
                if (t.row == row && t.x == x) return &t;
            return nullptr;
        }
    };

private slots:
    void registerEntryStoresIntoItsField_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<uint>("stored");
        // entry 50: AR0 (16 bits, row 25); entry 18: BA0 (32 bits, row 9)
        QTest::newRow("ffff") << 50 << "ffff" << 0xFFFFu;
        QTest::newRow("16-bit 12345") << 50 << "12345" << 0x2345u;
        QTest::newRow("32-bit 12345") << 18 << "12345" << 0x12345u;
        QTest::newRow("1FFFFFFFF") << 18 << "1FFFFFFFF" << 0xFFFFFFFFu;
        QTest::newRow("leading zero is a hex digit") << 50 << "0F08" << 0x0F08u;
        QTest::newRow("0x10") << 50 << "0x10" << 0x10u;
    }
    void registerEntryStoresIntoItsField() {
        QFETCH(int, entry);
        QFETCH(QString, typed);
        QFETCH(uint, stored);
        Rig rig;
        QCOMPARE(rig.run.Defs.entries[static_cast<size_t>(entry)].name, std::string(entry == 50 ? "AR0" : "BA0"));
        rig.enter(entry, typed);
        const uint got = entry == 50 ? word16(rig.run.LeaRegBuf, reg::kAR0) : word32(rig.run.LeaRegBuf, reg::kBA0);
        QCOMPARE(got, stored);
        QVERIFY(rig.sim.line.agent().requestCount() == 0);  // the PC-side image only
    }

    void highByteChangeIsRedOnceThenBlack() {
        Rig rig;
        rig.win.DispReg();
        setWord16(rig.run.LeaRegBuf, reg::kAR1, 0x0100);
        rig.win.DispReg();
        QVERIFY(rig.shown(26, 510)->changed);
        QCOMPARE(rig.shown(26, 510)->text, std::string("0x0100"));
        QCOMPARE(rig.win.changedColor(), QColor(Qt::red));
        rig.win.DispReg();
        QVERIFY(!rig.shown(26, 510)->changed);
    }

    void pcEntryMovesTheHighlight() {
        Rig rig;
        rig.sim.debugMode();
        rig.sim.link.DnLdAccFkt();
        rig.run.btnStart_Click();
        auto* exec0 = rig.win.findChild<QLabel*>("lblExec0");
        QVERIFY(exec0->isVisible());
        QCOMPARE(exec0->y(), rig.win.px(kListTop));
        QCOMPARE(exec0->text(), QString("MOVE.W"));
        rig.enter(kPcEntry, "F07");
        QCOMPARE(word16(rig.run.LeaRegBuf, reg::kPC), uint16_t{0x0F07});
        QCOMPARE(exec0->y(), rig.win.px(kListTop + 7 * kRowH));
    }

    void clearRegistersClearsBytes20To95Only() {
        Rig rig;
        rig.run.LeaRegBuf.fill(0x5A);
        QTest::mouseClick(rig.win.findChild<QPushButton*>("btnClr"), Qt::LeftButton);
        for (size_t k = 0; k < kLeaRegSize; ++k) QCOMPARE(rig.run.LeaRegBuf[k], uint8_t(k >= 20 && k < 96 ? 0 : 0x5A));
    }

    void oddCodeWithSuppressionFallsBack() {
        Rig rig;
        rig.run.SupprNops = true;
        rig.win.dispCode();
        QCOMPARE(rig.sim.ui.messages, std::vector<std::string>{"Opcodes on odd locations; cannot suppress => non suppressed mode"});
        QVERIFY(!rig.run.SupprNops);
        QCOMPARE(rig.win.shownListing().rows.size(), size_t{64});
    }

    // The highlight stands on the row of the current PC in the listing
    // shown, with that row's instruction, after each of these sequences.
    void highlightFollowsTheListingShown() {
        Rig rig;
        rig.sim.debugMode();
        rig.sim.link.DnLdAccFkt();
        // MOVE.W on even words, fillers on odd ones: the code can be listed
        // with and without its NOPs.
        for (size_t i = 4; i < rig.code.size(); i += 8)
            for (size_t k = 0; k < 4; ++k) rig.code[i + k] = 0xFF;
        rig.run.CodeDirty = true;
        rig.run.btnStart_Click();
        auto* exec0 = rig.win.findChild<QLabel*>("lblExec0");
        auto highlightAt = [&](int row) {
            QVERIFY(exec0->isVisible());
            QCOMPARE(exec0->y(), rig.win.px(kListTop + row * kRowH));
            QCOMPARE(exec0->text(), QString("MOVE.W"));
        };
        rig.enter(kPcEntry, "F04");
        highlightAt(4);
        QTest::mouseClick(rig.win.findChild<QCheckBox*>("chkSupprNops"), Qt::LeftButton);
        QVERIFY(rig.run.SupprNops);
        highlightAt(2);
        QTest::mouseClick(rig.win.findChild<QPushButton*>("btnClr"), Qt::LeftButton);
        QCOMPARE(word16(rig.run.LeaRegBuf, reg::kPC), uint16_t{0x0F04});
        highlightAt(2);
        QTest::mouseClick(rig.win.findChild<QCheckBox*>("chkSupprNops"), Qt::LeftButton);
        highlightAt(4);
        // Reopening redraws the listing and the highlight together.
        rig.run.redraw();
        highlightAt(4);
    }

    // A live rewind lists the run's code as the live listing does; closing
    // the viewer leaves no rewind caption or highlight, and the live listing
    // still shows the code.
    void historyAndViewerListTheRealCode() {
        Rig rig;
        QTemporaryDir dir;
        rig.settings.mnuFSSGen = true;
        rig.run.spoolDir = dir.path().toStdString();
        rig.sim.debugMode();
        rig.sim.link.DnLdAccFkt();
        rig.run.CodeDirty = true;
        rig.run.btnStart_Click();
        rig.run.btnStep_Click();
        rig.run.btnStep_Click();
        rig.run.btnSplRewStp_Click();
        auto* exec0 = rig.win.findChild<QLabel*>("lblExec0");
        for (const ListingRow& row : rig.win.shownListing().rows)
            QVERIFY2(row.columnText.find(".unknown") == std::string::npos, row.columnText.c_str());
        QVERIFY(exec0->isVisible());
        QCOMPARE(exec0->text(), QString("MOVE.W"));
        // A step while the history stands back: the new record is the newest.
        rig.run.btnStep_Click();
        QVERIFY(!rig.win.findChild<QPushButton*>("btnSplFwd")->isEnabled());

        const std::string path = rig.run.Spool.path();
        QVERIFY(rig.run.openViewer(path));
        rig.run.btnSplFwd_Click();
        rig.run.btnSplFwd_Click();
        auto* state = rig.win.findChild<QLabel*>("lblState");
        QVERIFY(state->isVisible());
        rig.run.closeViewer();
        QVERIFY(!state->isVisible());
        QVERIFY(!exec0->isVisible());  // the run ended when the viewer opened
        QVERIFY(rig.win.shownListing().rows[0].columnText.find("MOVE.W") != std::string::npos);
        QCOMPARE(rig.code[0], uint8_t{0x34});
    }

    // Breakpoints: a click on a row's address or F9 on the clicked row sets
    // one, the row is marked; Insert and Delete move them with the code;
    // Cond. Step stops before the next one ("Breakpoint at …"), and they stay
    // while the run steps; Ctrl+F10 steps to the clicked row.
    void breakpointsAndRunToCursor() {
        Rig rig;  // every word MOVE.W: the run steps on through code RAM
        rig.sim.debugMode();
        rig.sim.link.DnLdAccFkt();
        rig.win.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&rig.win));
        QWindow* keys = rig.win.windowHandle();
        const auto rowPoint = [&](int row, int column) {
            return rig.at(kColX[column] + 60, kListTop + row * kRowH + 90);
        };
        const auto marked = [&] {
            rig.win.grab();  // the marks are drawn with the listing
            return rig.win.markedBreakpoints();
        };
        auto* condStep = rig.win.findChild<QPushButton*>("btnCondStp");
        auto* state = rig.win.findChild<QLabel*>("lblState");
        rig.win.dispCode();
        QVERIFY(!condStep->isEnabled());  // nothing to go on from yet

        QTest::mouseClick(&rig.win, Qt::LeftButton, {}, rowPoint(4, 0));  // 3C10's address
        QTest::mouseClick(&rig.win, Qt::LeftButton, {}, rowPoint(10, 4));  // 3C28: a click elsewhere on the row...
        QCOMPARE(rig.win.cursorRow(), std::optional<int>(10));
        QCOMPARE(rig.run.Breakpoints, (std::set<uint16_t>{0x3C10}));
        QTest::keyClick(keys, Qt::Key_F9);  // ...and F9
        QCOMPARE(marked(), (std::set<uint16_t>{0x3C10, 0x3C28}));
        QTest::mouseClick(&rig.win, Qt::LeftButton, {}, rowPoint(7, 1));  // on and off again
        QTest::mouseClick(&rig.win, Qt::LeftButton, {}, rowPoint(7, 1));
        QCOMPARE(marked(), (std::set<uint16_t>{0x3C10, 0x3C28}));

        // Insert at row 2 (the panel's all-NOP instruction) moves both down a
        // word; Delete there moves them back.
        QTest::mouseClick(&rig.win, Qt::LeftButton, {}, rowPoint(2, 2));
        auto* panel = rig.win.assemblerPanel();
        QVERIFY(panel->isVisible());
        QTest::mouseClick(panel->findChild<QPushButton*>("btnInsert"), Qt::LeftButton);
        QCOMPARE(marked(), (std::set<uint16_t>{0x3C14, 0x3C2C}));
        QTest::mouseClick(panel->findChild<QPushButton*>("btnDEL"), Qt::LeftButton);
        QCOMPARE(marked(), (std::set<uint16_t>{0x3C10, 0x3C28}));
        panel->hide();

        QTest::keyClick(keys, Qt::Key_F5);
        QTRY_VERIFY(rig.run.DbgRunning);
        QVERIFY(condStep->isEnabled());
        QTest::mouseClick(condStep, Qt::LeftButton);
        QCOMPARE(word16(rig.run.LeaRegBuf, reg::kPC), uint16_t{0x0F04});
        QCOMPARE(state->text(), QString("Breakpoint at 3C10h after 4 steps"));
        QTest::keyClick(keys, Qt::Key_F10);  // a step: the breakpoints stay
        QTRY_COMPARE(word16(rig.run.LeaRegBuf, reg::kPC), uint16_t{0x0F05});
        QCOMPARE(marked(), (std::set<uint16_t>{0x3C10, 0x3C28}));
        QTest::keyClick(keys, Qt::Key_F8);
        QTRY_COMPARE(word16(rig.run.LeaRegBuf, reg::kPC), uint16_t{0x0F0A});
        QCOMPARE(state->text(), QString("Breakpoint at 3C28h after 5 steps"));

        QTest::mouseClick(&rig.win, Qt::LeftButton, {}, rowPoint(20, 5));  // 3C50
        QTest::keyClick(keys, Qt::Key_F10, Qt::ControlModifier);
        QTRY_COMPARE(word16(rig.run.LeaRegBuf, reg::kPC), uint16_t{0x0F14});
        QCOMPARE(state->text(), QString("Breakpoint at 3C50h after 10 steps"));
        QCOMPARE(rig.run.Breakpoints, (std::set<uint16_t>{0x3C10, 0x3C28}));  // a one-off stop
        QVERIFY(rig.run.DbgRunning);
    }

    // The debugger's keys step the run as its buttons do; every button says
    // what it does, and the status line tells when the link is busy.
    void keysTooltipsAndTheLinkStatus() {
        Rig rig;
        rig.sim.debugMode();
        rig.sim.link.DnLdAccFkt();
        rig.win.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&rig.win));
        // Through the window system, as a key press arrives: shortcuts are
        // looked up there. A key shows its button pressed before it clicks.
        QWindow* w = rig.win.windowHandle();
        QTest::keyClick(w, Qt::Key_F5);
        QTRY_VERIFY(rig.run.DbgRunning);
        QTest::keyClick(w, Qt::Key_F10);
        QTRY_COMPARE(word16(rig.run.LeaRegBuf, reg::kPC), uint16_t{0x0F01});
        QTest::keyClick(w, Qt::Key_F5, Qt::ShiftModifier);
        QTRY_VERIFY(!rig.run.DbgRunning);
        for (QPushButton* b : rig.win.findChildren<QPushButton*>()) {
            if (rig.win.assemblerPanel()->isAncestorOf(b)) continue;  // the panel's own buttons
            QVERIFY2(!b->toolTip().isEmpty(), qPrintable(b->objectName()));
        }
        QVERIFY(rig.win.findChild<QPushButton*>("btnStep")->toolTip().contains("(F10)"));

        auto* status = rig.win.findChild<QLabel*>("lblLink");
        QTRY_COMPARE(status->text(), QString("Link: idle"));
        {
            link::Link::Operation op(rig.sim.link, "Multi-step");
            QTRY_COMPARE(status->text(), QString("Link: busy with Multi-step"));
        }
        QTRY_COMPARE(status->text(), QString("Link: idle"));
    }

    // The window keeps its layout at 100 % inside a frame that fits the
    // screen: a smaller frame scrolls instead of squeezing the face, and
    // the program controls and the status line stay in view however far
    // the listing is scrolled.
    void frameFitsTheScreenScrollsAndKeepsTheControlsInView() {
        Rig rig;
        const QSize face = rig.win.size();
        app::ScrollFrame frame(&rig.win);
        frame.pinTop(rig.win.controlStrip());
        frame.addStatus(rig.win.statusLine());
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        QVERIFY(frame.width() <= std::max(screen.width(), face.width()));
        QVERIFY(frame.height() <= screen.height() || frame.height() <= face.height() + 80);
        frame.resize(600, 400);
        QCOMPARE(rig.win.size(), face);
        QScrollBar* down = frame.area()->verticalScrollBar();
        QVERIFY(down->maximum() > 0);
        QVERIFY(frame.area()->horizontalScrollBar()->maximum() > 0);

        QWidget* viewport = frame.area()->viewport();
        const auto inView = [&](const char* name) {
            auto* w = rig.win.findChild<QWidget*>(name);
            const QRect r(w->mapTo(viewport, QPoint(0, 0)), w->size());
            return w->isVisible() && viewport->rect().contains(r);
        };
        down->setValue(down->maximum());
        for (const char* name : {"btnStart", "btnStep", "btnNumStep", "txtCnt", "cmbSelCmd"}) QVERIFY2(inView(name), name);
        // Scrolled to the end, the last listing row is in view below the controls.
        const int lastRowY = rig.win.px(kListTop + 63 * kRowH) - down->value();
        QVERIFY(lastRowY > rig.win.controlStrip()->height() && lastRowY < viewport->height());
        down->setValue(0);
        QCOMPARE(rig.win.controlStrip()->pos(), QPoint(0, 0));

        // The status line is the frame's, outside the scrolled area.
        QLabel* status = rig.win.statusLine();
        QVERIFY(status->isVisible());
        QVERIFY(!frame.area()->isAncestorOf(status));
        QVERIFY(status->mapTo(&frame, QPoint(0, 0)).y() >= frame.area()->geometry().bottom());
        QTRY_COMPARE(status->text(), QString("Link: idle"));

        QCOMPARE(frame.windowTitle(), QString("LeaDebug"));
        rig.win.setWindowTitle("SpoolFile-Viewer: x.spl");
        QCOMPARE(frame.windowTitle(), QString("SpoolFile-Viewer: x.spl"));
        QSignalSpy closed(&frame, &app::ScrollFrame::closed);
        frame.close();
        QCOMPARE(closed.count(), 1);
        frame.takeFace();
        rig.win.setParent(nullptr);
    }

    // A single-slot instruction's text runs past its column: the highlight
    // over it is as wide as the text, not cut at the column.
    void highlightIsAsWideAsItsText() {
        Rig rig;
        const uint32_t moveLxct = 0x81800008;  // MOVE.W #0x8,LxCT[LPTR]
        for (size_t k = 0; k < 4; ++k) rig.code[k] = static_cast<uint8_t>(moveLxct >> (8 * k));
        rig.win.dispCode();
        rig.win.PutCCursor(0);
        auto* label = rig.win.findChild<QLabel*>("lblExec0");
        QCOMPARE(label->text(), QString("MOVE.W #0x8,LxCT[LPTR]"));
        QVERIFY(label->width() > label->fontMetrics().horizontalAdvance(label->text()));
        rig.win.PutCCursor(1);  // an ordinary row: its column's width
        QCOMPARE(label->width(), rig.win.px(kColX[4]) - rig.win.px(kColX[3]));
    }

    // A step repaints only the register values that changed and the
    // listing rows whose text changed: what the window then shows must be
    // what drawing everything anew shows.
    void drawingOnlyWhatChangedShowsWhatDrawingAllShows() {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.win));
        auto onScreen = [&] { return QGuiApplication::primaryScreen()->grabWindow(rig.win.winId()).toImage(); };
        auto whole = [&] { return rig.win.grab().toImage(); };
        for (int k = 0; k < 6; ++k) {
            rig.run.LeaRegBuf[0x14 + 3 * k] = static_cast<uint8_t>(0x11 * (k + 1));  // a value, wider or narrower
            rig.run.LeaRegBuf[0x4C] = static_cast<uint8_t>(k % 2 ? 0 : 3);  // "MRI:Err", then the narrower "MRI:0"
            if (k % 2) rig.code[8 * k + 2] ^= 0x5A;                                   // an edited row
            if (k == 4) rig.code[12 + 3] = 0xB0, rig.code[12 + 2] = 0x80;             // the end marker moves
            if (k == 2 || k == 5) QVERIFY(rig.run.toggleBreakpoint(0x3C00));          // a row's mark comes and goes
            rig.win.dispCode();
            rig.win.DispReg();
            QTest::qWait(40);  // the repaint of the next display frame
            const QImage shown = onScreen(), all = whole().convertToFormat(shown.format());
            QCOMPARE(shown.size(), all.size());
            QVERIFY2(shown == all, qPrintable(QString("step %1").arg(k)));
        }
    }

    void oddOpcodesBoxShowsOncePerListing() {
        Rig rig;
        for (int k = 0; k < 3; ++k) {
            rig.run.SupprNops = true;
            rig.win.dispCode();
        }
        QCOMPARE(rig.sim.ui.messages.size(), size_t{1});
        rig.code[8] = 0x35;  // another listing: said again
        rig.run.SupprNops = true;
        rig.win.dispCode();
        QCOMPARE(rig.sim.ui.messages.size(), size_t{2});
    }
};

QTEST_MAIN(DebuggerWindowTest)
#include "DebuggerWindowTest.moc"
