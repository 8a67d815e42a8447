// A debug run over a pseudo-terminal: the controller's debugger through
// QSerialPort against the kivsim process (unpaced), recording on. The spool
// file's record chain is then walked and replayed both ways by kivctl, as a
// user would check it.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "debugger/DebugRun.h"
#include "support/QuietDebugView.h"
#include "support/KivsimLine.h"

using namespace kiv;
using namespace kiv::debugger;

class DebugRunOverKivsimTest : public QObject {
    Q_OBJECT
private slots:
    void recordedRunOverAPseudoTerminal() {
        test::KivsimLine line;
        QVERIFY(line.start());
        QVERIFY(line.debugMode());
        link::Link& link = *line.link;
        test::ClockUi& ui = line.ui;

        std::array<uint8_t, 1024> code{};
        DebugSettings settings;
        settings.mnuFSSGen = true;
        DebugRun run(link, ui, code, settings);
        test::QuietDebugView view;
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
        QVERIFY(ui.messages.empty());
        line.stop();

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
