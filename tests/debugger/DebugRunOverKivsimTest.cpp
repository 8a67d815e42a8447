// A debug run over a pseudo-terminal: the controller's debugger through
// QSerialPort against the kivsim process (unpaced), recording on. The spool
// file's record chain is then walked and replayed both ways by kivctl, as a
// user would check it.
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "debugger/DebugRun.h"
#include "link/SerialTransport.h"

using namespace kiv;
using namespace kiv::debugger;

namespace {

struct SerialUi : UiPort {
    link::Link* link = nullptr;
    QElapsedTimer clock;
    qint64 nextTick = 50;
    QStringList messages;
    void message(std::string_view t) override { messages << QString::fromStdString(std::string(t)); }
    bool askYesNo(std::string_view) override { return true; }
    void log(std::string_view) override {}
    void appendToLastLog(std::string_view) override {}
    void pump() override {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        while (clock.elapsed() >= nextTick) {
            nextTick += 50;
            link->tick();
        }
    }
    void processPending() override { QCoreApplication::processEvents(); }
    std::string timeOfDay() override { return "10:00:00"; }
    std::string dateText() override { return "12-12-2026"; }
};

struct Silent : DebugView {
    DebugRun* run = nullptr;
    void dispCode() override {}
    void DispReg() override { run->markRegsShown(); }
    void PutCCursor(std::optional<int>) override {}
    void showState(const std::optional<std::string>&) override {}
    void controlsChanged() override {}
    bool assemblerVisible() const override { return false; }
    bool cursorShown() const override { return false; }
    void dispSplCode() override {}
    void DispSpl() override {}
};

}  // namespace

class DebugRunOverKivsimTest : public QObject {
    Q_OBJECT
private slots:
    void recordedRunOverAPseudoTerminal() {
        QProcess sim;
        sim.start(KIVSIM_EXE, {"--baud", "0", "--mode", "debug"});
        QVERIFY(sim.waitForStarted(5000) && sim.waitForReadyRead(5000));
        const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();

        link::SerialTransport tx;
        tx.setPortName(path);
        QVERIFY2(tx.open(), qPrintable(tx.settingsError()));
        SerialUi ui;
        link::Link link(tx, ui);
        ui.link = &link;
        ui.clock.start();
        QObject::connect(&tx, &link::SerialTransport::dataReady, [&] { link.onDataReady(); });
        link.ComPortNo = 1;
        link.DebugMode();
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>((ui.pump(), link.LinkMode)), 2, 5000);

        std::array<uint8_t, 1024> code{};
        DebugSettings settings;
        settings.mnuFSSGen = true;
        DebugRun run(link, ui, code, settings);
        Silent view;
        view.run = &run;
        run.setView(&view);
        QTemporaryDir dir;
        run.spoolDir = dir.path().toStdString();
        link.DnLdAccFkt();
        link.UpLdRamCode(code);
        run.btnStart_Click();
        QVERIFY(run.DbgRunning);
        int steps = 0;
        while (run.DbgRunning && steps < 500) {
            run.btnStep_Click();
            ++steps;
        }
        QVERIFY(!run.DbgRunning);
        QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.messages.join("; ")));
        sim.terminate();
        sim.waitForFinished(5000);

        QProcess kivctl;
        kivctl.start(KIVCTL_EXE, {"spool", "--replay", QString::fromStdString(run.Spool.path())});
        QVERIFY(kivctl.waitForFinished(30000));
        const QStringList lines = QString::fromLocal8Bit(kivctl.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(kivctl.exitCode(), 0);
        QCOMPARE(lines.size(), steps + 2 + 2);  // start record, one per step, closing record; two summary lines
        QCOMPARE(lines[lines.size() - 2], QString("records=%1 end=closing record").arg(steps + 2));
        QVERIFY2(lines.last().endsWith("restored=yes"), qPrintable(lines.last()));
    }
};

QTEST_GUILESS_MAIN(DebugRunOverKivsimTest)
#include "DebugRunOverKivsimTest.moc"
