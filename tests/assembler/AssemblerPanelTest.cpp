// The assembler panel inside the debugger window, offscreen: opened from the
// listing's opcode column, moved by further clicks without a reset, closed
// with "X", and an edit that a step on the simulated target then executes.
#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "assembler/AssemblerPanel.h"
#include "debugger/DebuggerWindow.h"
#include "support/SimRig.h"

using namespace kiv;
using namespace kiv::debugger;

class AssemblerPanelTest : public QObject {
    Q_OBJECT

    struct Rig {
        test::SimRig sim;
        std::array<uint8_t, 1024> code{};
        DebugSettings settings;
        link::LeaCmdTable labels;
        DebugRun run{sim.link, sim.ui, code, settings};
        DebuggerWindow win{run, sim.ui, code, labels};
        assembler::AssemblerPanel& panel = *win.assemblerPanel();
        Rig() {
            panel.loadDefinitions(std::string(KIV_DATA_DIR) + "/CasmDef.def");
            win.show();
        }
        QPoint at(double xTwips, double yTwips) const { return {win.px(xTwips), win.px(yTwips)}; }
        void clickRow(int row, int x = kColX[2] + 100) {
            QTest::mouseClick(&win, Qt::LeftButton, {}, at(x, kListTop + row * kRowH + 90));
        }
        template <typename T>
        T* child(const char* name) {
            T* w = panel.findChild<T*>(name);
            if (!w) qFatal("no %s", name);
            return w;
        }
        void pick(const char* list, int index) { emit child<QComboBox>(list)->activated(index); }
    };

private slots:
    void opcodeColumnClickOpensAResetPanelAwayFromTheRow() {
        Rig r;
        // The window read CasmDef.def from the working folder, which has none.
        const auto& logs = r.sim.ui.logs;
        QVERIFY(std::any_of(logs.begin(), logs.end(), [](const std::string& l) {
            return l.find("CasmDef.def not found at CasmDef.def: the assembler panel has no lists") != std::string::npos;
        }));
        r.clickRow(3, kColX[1] + 50);  // the word-address column: nothing
        QVERIFY(!r.panel.isVisible());
        QVERIFY(!r.run.CodeDirty);

        r.clickRow(3);  // above 4000 twips
        QVERIFY(r.panel.isVisible());
        QCOMPARE(r.panel.topTwips(), 6000);
        QVERIFY(r.win.assemblerVisible());
        QVERIFY(r.run.CodeDirty);
        QCOMPARE(r.panel.editor().row, 3);
        QCOMPARE(r.panel.assembler().AsmCtrl, uint16_t{0x7FFF});
        QCOMPARE(r.panel.assembler().AsmOper, uint16_t{0xFFFF});
        QCOMPARE(r.child<QComboBox>("cmbOP1_0")->currentIndex(), 16);
        QCOMPARE(r.child<QComboBox>("cmbOPC4_0")->currentIndex(), 28);
        QCOMPARE(r.child<QLabel>("cAOld")->text(), QString("old instruction @0x:F03:"));

        // Another row while open: the cursor moves, the assembler keeps its choice.
        r.pick("cmbOP1_0", 13);  // CLR.L
        r.pick("cmbOP1_7", 5);   // BA5
        QCOMPARE(r.child<QLabel>("lblCaNDis")->text(), QString("CLR.L  BA5"));
        QVERIFY(!r.child<QComboBox>("cmbOPC2")->isVisible());  // single slot: slots 2..4 hidden
        r.clickRow(0, kColX[2] + 400);
        QCOMPARE(r.panel.editor().row, 0);
        QCOMPARE(r.panel.assembler().AsmCtrl, uint16_t{0x8105});
        QCOMPARE(r.child<QComboBox>("cmbOP1_0")->currentIndex(), 13);
        QTest::mouseClick(&r.win, Qt::LeftButton, {}, r.at(kColX[2] + 100, kListTop - 120));  // above row 0
        QCOMPARE(r.panel.editor().row, 0);
        QCOMPARE(r.child<QLabel>("cAOld")->text(), QString("old instruction @0x:F00:"));

        // "X", then a click below 4000 twips: open again, reset, at the top.
        QTest::mouseClick(r.child<QPushButton>("btnCAC"), Qt::LeftButton);
        QVERIFY(!r.panel.isVisible());
        r.clickRow(25);
        QVERIFY(r.panel.isVisible());
        QCOMPARE(r.panel.topTwips(), 1000);
        QCOMPARE(r.panel.assembler().AsmCtrl, uint16_t{0x7FFF});
        QCOMPARE(r.child<QComboBox>("cmbOP1_0")->currentIndex(), 16);
    }

    void draggingMovesTheFrameAndXHidesTheLines() {
        Rig r;
        r.clickRow(2);
        auto* lines = r.win.findChild<QWidget*>("lnCaConnect");
        QVERIFY(lines && lines->isVisible());
        const QPoint grab(r.panel.width() / 2, 8), before = r.panel.pos();
        QMouseEvent press(QEvent::MouseButtonPress, grab, r.panel.mapToGlobal(grab), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(&r.panel, &press);
        const QPoint to = grab + QPoint(-30, -200);
        QMouseEvent move(QEvent::MouseMove, to, r.panel.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&r.panel, &move);
        QCOMPARE(r.panel.pos(), before + QPoint(-30, -200));
        QVERIFY(r.panel.topTwips() < 6000);
        QCOMPARE(r.panel.editor().row, 2);  // dragging edits nothing
        QTest::mouseClick(r.child<QPushButton>("btnCAC"), Qt::LeftButton);
        QVERIFY(!lines->isVisible());
        QVERIFY(!r.win.assemblerVisible());
    }

    void typedNumberAndSlotLabelsDriveTheModel() {
        Rig r;
        r.clickRow(0);
        r.pick("cmbOP1_0", 6);  // MOVE.W #xx,reg
        r.pick("cmbOP1_3", 1);  // IR1
        auto* number = r.child<QComboBox>("cmbOP1_2");
        QVERIFY(number->isVisible());
        number->lineEdit()->setText("0x123");
        QTest::keyClick(number->lineEdit(), Qt::Key_Return);
        QCOMPARE(r.child<QLabel>("lblCaNDis")->text(), QString("MOVE.W  #0x123,IR1"));
        QTest::mouseClick(r.child<QPushButton>("btnCa2Clip"), Qt::LeftButton);
        auto* clip = r.child<QComboBox>("cmbClip");
        QCOMPARE(clip->count(), 1);
        QCOMPARE(clip->itemText(0), QString("0x80010123:   MOVE.W  #0x123,IR1"));
        r.pick("cmbClip", 0);
        QTest::mouseClick(r.child<QPushButton>("btnCAClr"), Qt::LeftButton);  // the clip entry is what goes in
        QTest::mouseClick(r.child<QPushButton>("btnRepClip"), Qt::LeftButton);
        QCOMPARE(r.code[3], uint8_t{0x80});
        QCOMPARE(r.code[0], uint8_t{0x23});
        QCOMPARE(r.child<QLabel>("lblCaODis")->text(), QString("MOVE.W  #0x123,IR1"));
        r.pick("cmbOP1_0", 0);  // a parallel load: its fields are laid out
        QVERIFY(r.child<QComboBox>("cmbOP1_8")->isVisible());
        QVERIFY(!r.child<QComboBox>("cmbOP1_2")->isVisible());
        QTest::mouseClick(r.child<QLabel>("lblOpc4_0"), Qt::LeftButton);  // slot 4's fields instead
        QVERIFY(!r.child<QComboBox>("cmbOP1_8")->isVisible());
    }

    void editThenStepRunsTheEditedInstructionOnTheTarget() {
        Rig r;
        r.sim.debugMode();
        r.sim.link.DnLdAccFkt();
        r.sim.link.UpLdRamCode(r.code);
        r.win.dispCode();
        r.run.btnStart_Click();
        QVERIFY(r.run.DbgRunning);
        QCOMPARE(word16(r.run.LeaRegBuf, reg::kPC), uint16_t{0x0F00});

        r.clickRow(0);  // the current instruction
        r.pick("cmbOP1_0", 6);
        r.pick("cmbOP1_3", 1);  // IR1
        auto* number = r.child<QComboBox>("cmbOP1_2");
        number->lineEdit()->setText("0x123");
        QTest::keyClick(number->lineEdit(), Qt::Key_Return);
        QTest::mouseClick(r.child<QPushButton>("btnReplace"), Qt::LeftButton);
        QCOMPARE(r.code[2], uint8_t{0x01});  // CtrlWord 8001h, OperWord 0123h
        QCOMPARE(r.code[3], uint8_t{0x80});
        QVERIFY(r.run.DnLdEnd >= 128);
        QVERIFY(r.win.shownListing().rows[0].columnText.find("MOVE.W{#0x123,IR1}") != std::string::npos);
        QCOMPARE(r.win.findChild<QLabel*>("lblExec1")->text(), QString("#0x123,IR1"));  // the highlight follows

        r.run.btnStep_Click();
        QCOMPARE(word16(r.run.LeaRegBuf, reg::kIR1), uint16_t{0x0123});
        QCOMPARE(word16(r.run.LeaRegBuf, reg::kPC), uint16_t{0x0F01});
        QVERIFY(r.run.CodeDirty);  // the panel is open: later steps download again
        QVERIFY2(r.sim.ui.messages.empty(), r.sim.ui.messages.empty() ? "" : r.sim.ui.messages.front().c_str());
    }
};

QTEST_MAIN(AssemblerPanelTest)
#include "AssemblerPanelTest.moc"
