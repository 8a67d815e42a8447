// The data memory and find windows, offscreen, wired to the control window's
// model and the debugger as the program wires them: the View items, File >
// Load > Data Image, the preset buttons, Refresh, the refresh after steps,
// the plot, the spool file viewer's data image, and a ROM search typed into
// the find window. Controls are found by name; models are checked, not pixels.
#include <QCategoryAxis>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <QValueAxis>
#include <QWheelEvent>

#include "app/AppRig.h"
#include "debugger/DebuggerHost.h"
#include "memory/DataChart.h"
#include "memory/DataMemHost.h"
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
        static std::string signalsDim() { return std::string(KIV_DATA_DIR) + "/Signals.dim"; }
        int entry(const std::string& name) {
            const auto& e = mem.model().entries;
            for (size_t i = 0; i < e.size(); ++i)
                if (e[i].name == name) return static_cast<int>(i);
            return -1;
        }
        // Chooses a text in one of the window's lists, as a click does.
        bool choose(const char* combo, const QString& text) {
            auto* c = mem.window().findChild<QComboBox*>(combo);
            const int i = c ? c->findText(text) : -1;
            if (i < 0) return false;
            c->setCurrentIndex(i);
            emit c->activated(i);
            return true;
        }
        DataChart& chart() { return *mem.window().chart(); }
        // The first series of the chart's first area, now.
        std::vector<double> plotted() {
            std::vector<double> v;
            for (const AreaElement& el : chart().areas().at(0).elements) v.push_back(el.now.front());
            return v;
        }
        // Where element `i` of the first series is drawn, in the chart's viewport.
        QPoint at(int i) {
            QCoreApplication::processEvents();  // the chart lays itself out on the next event
            QChart* c = chart().chart();
            const QPointF scene = c->mapToScene(
                c->mapToPosition(QPointF(i, chart().areas().at(0).elements.at(static_cast<size_t>(i)).now[0])));
            return chart().mapFromScene(scene);
        }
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

        // The row's address, its LEA word address and its first value stand
        // apart in the rows' font.
        DataMemWindow& w = t.mem.window();
        const QFontMetrics fm(w.findChild<QWidget*>("picMem")->font());
        QVERIFY(fm.horizontalAdvance("0x2C20: ") <= w.px(DataMemWindow::kLeaWordX - DataMemWindow::kAdrX));
        QVERIFY(fm.horizontalAdvance("B08 ") <= w.px(DataMemWindow::kValueX - DataMemWindow::kLeaWordX));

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
        const std::vector<double> ramp{1, 2, 3, 4, 5, 6, 7, 8};
        QCOMPARE(t.plotted(), ramp);
        t.mem.window().choosePlot(3);
        QCOMPARE(t.plotted(), (std::vector<double>{36, 0}));

        const std::string spool = run.Spool.path();
        t.app.model.mnuFSSViwewer_Click(spool);
        QVERIFY(t.app.model.menus().mnuFCViewer.visible);
        t.app.model.mnuVData_Click();  // hidden, so the viewer shows it again
        t.app.model.viewerDataImage(Rig::sample());
        QVERIFY(t.mem.window().isVisible());
        QVERIFY(t.mem.model().showsReplay());
        // The image the replay starts from is no change either.
        for (const MemRow& r : t.mem.model().rows())
            for (const MemCell& c : r.values) QVERIFY(!c.changed);
        t.mem.window().choosePlot(2);
        QCOMPARE(t.plotted(), std::vector<double>(8, 0));
        QVERIFY(t.chart().chart()->title().endsWith("(replay)"));
        run.txtSplGoto_Enter("100000");
        QCOMPARE(t.plotted(), ramp);
    }

    // An area read in a format chosen in the window, remembered for it; the
    // read-out under the pointer; zoom by the wheel that a step keeps, Fit
    // and Reset; areas of one format overlaid; the exports.
    void formatsReadoutZoomOverlayAndExports() {
        Rig t;
        TempDir settingsDir;
        QSettings settings(QString::fromStdString(settingsDir.file("kiv.ini")), QSettings::IniFormat);
        t.mem.keepFormatsIn(&settings);
        t.app.model.mnuLDatImg_Click(Rig::signalsDim());
        t.app.model.mnuVData_Click();
        DataMemWindow& w = t.mem.window();
        w.resize(1100, 600);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const int sine = t.entry("Sine (Q15)"), spectrum = t.entry("Spectrum (complex Q15)");
        QVERIFY(t.choose("cmbPlot", "Sine (Q15)"));
        auto* cmbFormat = w.findChild<QComboBox*>("cmbFormat");
        QCOMPARE(cmbFormat->count(), 8);
        QCOMPARE(cmbFormat->currentText(), QString("Signed (int16)"));
        QVERIFY(t.choose("cmbFormat", "Q15"));
        QCOMPARE(formatKey(t.mem.model().formatOf(sine)), std::string("q15"));
        QCOMPARE(settings.value("DataMemory/formats").toStringList(), QStringList{"Signals.dim: Sine (Q15)=q15"});
        QCOMPARE(t.plotted().at(8), 0x7332 / 32768.0);
        QCOMPARE(t.chart().yAxis()->titleText(), QString("Q15"));
        QVERIFY(t.chart().yAxis()->categoriesLabels().contains("0.0"));
        QVERIFY(!t.chart().yAxis()->categoriesLabels().contains("-0.0"));

        // The read-out follows the pointer.
        auto* readout = w.findChild<QLabel*>("lblReadout");
        QTest::mouseMove(t.chart().viewport(), t.at(8));
        QCOMPARE(readout->text(), QString("index 8  0x2C10  raw 7332  Q15 0.89996  before 0.89996"));
        QTest::mouseMove(t.chart().viewport(), t.at(3));
        QVERIFY2(readout->text().startsWith("index 3  0x2C06  raw 3B63"), qPrintable(readout->text()));

        // The wheel zooms the index axis around the pointer; a step keeps it.
        const QPoint p = t.at(8);
        QWheelEvent wheel(p, t.chart().viewport()->mapToGlobal(p), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(t.chart().viewport(), &wheel);
        QVERIFY(t.chart().zoomed());
        const double xMin = t.chart().xAxis()->min(), xMax = t.chart().xAxis()->max();
        QVERIFY(xMin > -0.5 && xMax < 31.5 && xMin < 8 && xMax > 8);
        t.app.target().writeByte(0x2C11, 0x10);
        QTest::mouseClick(t.button("btnRef"), Qt::LeftButton);
        QCOMPARE(t.plotted().at(8), 0x1032 / 32768.0);
        QCOMPARE(t.chart().xAxis()->min(), xMin);
        QVERIFY(t.chart().areas().at(0).elements.at(8).changed);
        QTest::mouseClick(t.button("btnFit"), Qt::LeftButton);
        const YRange fitted = fitRange(t.chart().areas(), static_cast<size_t>(std::ceil(xMin)),
                                       static_cast<size_t>(std::floor(xMax)));
        QCOMPARE(t.chart().yAxis()->min(), fitted.lo);
        QCOMPARE(t.chart().yAxis()->max(), fitted.hi);
        QTest::mouseClick(t.button("btnZoomReset"), Qt::LeftButton);
        QVERIFY(!t.chart().zoomed());
        QCOMPARE(t.chart().xAxis()->min(), -0.5);
        QCOMPARE(t.chart().xAxis()->max(), 31.5);

        // Areas read the same way share the chart.
        auto* overlay = w.findChild<QToolButton*>("btnOverlay");
        QVERIFY(!overlay->isEnabled());
        QVERIFY(t.mem.model().setFormat(spectrum, *parseFormat("q15", DimKind::Words16)));
        QVERIFY(overlay->isEnabled());
        QAction* add = overlay->menu()->findChild<QAction*>(QString("mnuOverlay_%1").arg(spectrum));
        QVERIFY(add);
        add->trigger();
        QCOMPARE(t.chart().areas().size(), size_t{2});
        QCOMPARE(t.chart().chart()->title(), QString("Sine (Q15), Spectrum (complex Q15) - Q15"));

        // The plotted values as CSV, the chart as PNG.
        TempDir out;
        const QString csv = QString::fromStdString(out.file("plot.csv"));
        QVERIFY(w.exportCsvTo(csv));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.value(0), QByteArray("area,index,address,raw,value\r"));
        QCOMPARE(lines.value(9), QByteArray("Sine (Q15),8,0x2C10,1032,0.12652587890625\r"));
        QCOMPARE(lines.size(), 1 + 32 + 32 + 1);
        const QString png = QString::fromStdString(out.file("plot.png"));
        QVERIFY(w.exportPngTo(png));
        QCOMPARE(QImage(png).size(), t.chart().size());
        QVERIFY(!w.exportCsvTo(QString::fromStdString(out.file("missing/plot.csv"))));

        // Unsigned pointers near 8000h climb without a jump; hex labels.
        QVERIFY(t.choose("cmbPlot", "Pointers near 8000h"));
        QVERIFY(t.choose("cmbFormat", "Unsigned (uint16)"));
        QCOMPARE(t.plotted(), (std::vector<double>{0x7FE0, 0x7FE8, 0x7FF0, 0x7FF8, 0x8000, 0x8008, 0x8010, 0x8018}));
        QVERIFY2(t.chart().yAxis()->min() > 0x7F00, "no zero far below the data");
        QVERIFY(t.choose("cmbFormat", "Hex"));
        QVERIFY(t.chart().yAxis()->categoriesLabels().contains("8000"));
    }

    // The next session finds the formats chosen before.
    void formatsComeBackFromTheSettings() {
        TempDir settingsDir;
        QSettings settings(QString::fromStdString(settingsDir.file("kiv.ini")), QSettings::IniFormat);
        settings.setValue("DataMemory/formats", QStringList{"Signals.dim: Pairs (two Q15 per word)=halves-q15", "junk"});
        Rig t;
        t.mem.keepFormatsIn(&settings);
        t.app.model.mnuLDatImg_Click(Rig::signalsDim());
        t.app.model.mnuVData_Click();
        QVERIFY(t.choose("cmbPlot", "Pairs (two Q15 per word)"));
        QCOMPARE(t.mem.window().findChild<QComboBox*>("cmbFormat")->currentText(),
                 QString("Two 16-bit halves, Q15 (pairs of Q15)"));
        QCOMPARE(t.chart().areas().at(0).series, (std::vector<std::string>{"low", "high"}));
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
        QTest::mouseClick(w.findChild<QPushButton*>("btnCLR"), Qt::LeftButton);
        QCOMPARE(list->count(), 0);
        w.close();
        QVERIFY(!t.app.model.menus().mnuVFind.checked);
    }
};

QTEST_MAIN(DataMemWindowTest)
#include "DataMemWindowTest.moc"
