// The data memory and find windows, offscreen, wired to the control window's
// model and the debugger as the program wires them: the View items, File >
// Load > Data Image, the preset buttons, Refresh, the refresh after steps,
// the plot, the spool file viewer's data image, and a ROM search typed into
// the find window. Controls are found by name; models are checked, not pixels.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/AppRig.h"
#include "debugger/DebuggerHost.h"
#include "memory/DataMemHost.h"
#include "memory/DataPlot.h"
#include "memory/FindWindow.h"
#include "support/TempDir.h"

using namespace kiv;
using namespace kiv::memory;

class DataMemWindowTest : public QObject {
    Q_OBJECT

    struct Rig {
        test::AppRig app;
        debugger::DebuggerHost dbg{app.model};
        DataMemHost mem{app.model, dbg};
        FindHost find{app.model};
        std::vector<uint16_t> scrolled;
        TempDir dir;
        Rig() {
            dbg.run().spoolDir = dir.file("");
            app.debugTarget();
            mem.model().scrollRomList = [this](uint16_t a) { scrolled.push_back(a); };
        }
        QPushButton* button(const char* name) { return mem.window().findChild<QPushButton*>(name); }
        static std::string sample() { return std::string(KIV_DATA_DIR) + "/RamSample.dim"; }
    };

private slots:
    void viewItemAndLoadShowTheFileWithItsPresets() {
        Rig t;
        QVERIFY(t.app.model.menus().mnuVData.enabled);
        t.app.model.mnuLDatImg_Click(Rig::sample());
        QCOMPARE(t.mem.model().entries.size(), size_t{4});
        t.app.model.mnuVData_Click();
        QVERIFY(t.app.model.menus().mnuVData.checked);
        QVERIFY(t.mem.window().isVisible());
        QCOMPARE(t.mem.window().windowTitle(), QString("Data Memory Image - Code RAM sample"));
        QVERIFY(t.button("btnCmd_0")->isVisible());
        QVERIFY(!t.button("btnCmd_1")->isVisible());

        QTest::mouseClick(t.button("btnCmd_0"), Qt::LeftButton);
        QCOMPARE(t.scrolled, std::vector<uint16_t>{0x2FE0});  // 1E0h × 32 lies past the ROM
        QCOMPARE(lea::word16(t.dbg.run().LeaPerRegs, lea::per::kCmd), uint16_t{0x01E0});
        QCOMPARE(lea::word16(t.dbg.run().LeaPerRegs, lea::per::kSrc0), uint16_t{0x0B00});

        t.app.target().writeByte(0x2C21, 0x12);
        QTest::mouseClick(t.button("btnRef"), Qt::LeftButton);
        const MemRow& sum = t.mem.model().rows().back();
        QCOMPARE(sum.text, std::string("0x2C20:"));
        QCOMPARE(sum.values[0].text, std::string("1200"));
        QVERIFY(sum.values[0].changed);

        t.mem.window().close();
        QVERIFY(!t.app.model.menus().mnuVData.checked);
    }

    // A recorded run of the sample with the window open: refreshed after
    // every step, plotted; then the spool file viewer with the same image
    // replays the outputs from the spool file.
    void stepsRefreshThePlotAndTheViewerReplaysIt() {
        Rig t;
        t.app.model.mnuFSSGen_Click();
        t.app.model.mnuFSSInclMem_Click();
        t.app.model.mnuVDebug_Click();
        t.app.model.mnuLDatImg_Click(Rig::sample());
        t.app.model.mnuVData_Click();
        QTest::mouseClick(t.button("btnCmd_0"), Qt::LeftButton);
        debugger::DebugRun& run = t.dbg.run();
        run.btnStart_Click();
        QVERIFY(run.DbgRunning);
        for (int k = 0; k < 500 && run.DbgRunning; ++k) run.btnStep_Click();
        QVERIFY(!run.DbgRunning);
        auto* cmb = t.mem.window().findChild<QComboBox*>("cmbPlot");
        QCOMPARE(cmb->count(), 2);
        QCOMPARE(cmb->currentText(), QString("Ramp (1..8)"));
        const std::vector<int64_t> ramp{1, 2, 3, 4, 5, 6, 7, 8};
        QCOMPARE(t.mem.window().plot()->series().now, ramp);
        t.mem.window().choosePlot(3);
        QCOMPARE(t.mem.window().plot()->series().now, (std::vector<int64_t>{36, 0}));

        const std::string spool = run.Spool.path();
        t.app.model.mnuFSSViwewer_Click(spool);
        QVERIFY(t.app.model.menus().mnuFCViewer.visible);
        t.app.model.mnuVData_Click();  // hidden, so the viewer shows it again
        t.app.model.viewerDataImage(Rig::sample());
        QVERIFY(t.mem.window().isVisible());
        QVERIFY(t.mem.model().showsReplay());
        t.mem.window().choosePlot(2);
        QCOMPARE(t.mem.window().plot()->series().now, std::vector<int64_t>(8, 0));
        run.txtSplGoto_Enter("100000");
        QCOMPARE(t.mem.window().plot()->series().now, ramp);
    }

    void findWindowSearchesTheRomImageOnEnter() {
        Rig t;
        QVERIFY(!t.app.model.menus().mnuVFind.enabled);
        t.app.model.enableFind();  // the code memory window's first opening
        QVERIFY(t.app.model.menus().mnuVFind.enabled);
        t.app.model.mnuVFind_Click();
        FindWindow& w = t.find.window();
        QVERIFY(w.isVisible());
        QCOMPARE(w.windowTitle(), QString("Find"));
        const std::array<uint8_t, 4> word{0x78, 0x56, 0x34, 0x12};
        std::copy(word.begin(), word.end(), t.app.model.LeaRomImg.begin() + 0x124);
        auto* val = w.findChild<QLineEdit*>("txtVal");
        auto* msk = w.findChild<QLineEdit*>("txtMsk");
        QTest::keyClicks(val, "12345678h");
        QTest::keyClicks(msk, "0FFFFFFFFh");
        QTest::keyClick(val, Qt::Key_Return);
        auto* list = w.findChild<QListWidget*>("lstRes");
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QString("@0x0124,0x12345678"));
        QCOMPARE(w.findChild<QLabel*>("lblCnt")->text(), QString(" 1 x"));
        QTest::keyClick(msk, Qt::Key_Escape);
        QCOMPARE(msk->text(), QString("0FFFFFFFFh"));

        // A double-click shows a hit where it lies: a ROM hit in the code
        // memory window's ROM list, a FRAM hit in VerivEze.
        std::vector<uint16_t> romShown;
        t.app.model.setRomShower([&](uint16_t a) { romShown.push_back(a); });
        const auto doubleClick = [&](int row) {
            const QPoint at = list->visualItemRect(list->item(row)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        };
        doubleClick(0);
        QCOMPARE(romShown, std::vector<uint16_t>{0x124});
        w.findChild<QRadioButton*>("optData")->click();
        w.findChild<QRadioButton*>("opt16")->click();
        val->setText("0AD0h");  // the LEA command register, in several instructions
        msk->setText("0FFFFh");
        QTest::keyClick(val, Qt::Key_Return);
        QVERIFY(list->count() > 1);
        QVERIFY(!w.findChild<QProgressBar*>("prgSearch")->isVisible());  // over
        const QString fram = list->item(1)->text();
        doubleClick(1);
        QVERIFY(t.app.model.menus().mnuVQuick.checked);
        QCOMPARE(QString::fromStdString(t.app.model.verivEze().txtMVadr), QString::number(fram.mid(2, 5).toUInt(nullptr, 16), 16).toUpper());
        QTest::mouseClick(w.findChild<QPushButton*>("btnCLR"), Qt::LeftButton);
        QCOMPARE(list->count(), 0);
        w.close();
        QVERIFY(!t.app.model.menus().mnuVFind.checked);
    }
};

QTEST_MAIN(DataMemWindowTest)
#include "DataMemWindowTest.moc"
