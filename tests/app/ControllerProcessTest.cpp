// kiv-controller as a user or a script starts it: --help and --version on a
// machine without a display, and the headless AutoRun demonstration, which
// says by its exit status whether it completed.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

namespace {

struct Result {
    int code = -1;
    QString out, err;
};

Result controller(const QStringList& args, const QProcessEnvironment& env, int ms = 60000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(CONTROLLER_DIR);  // where its data files are
    p.start(KIV_CONTROLLER_EXE, args);
    Result r;
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// No display at all: neither X nor Wayland, no platform chosen.
QProcessEnvironment noDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(v);
    return env;
}

QProcessEnvironment offscreen() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

}  // namespace

class ControllerProcessTest : public QObject {
    Q_OBJECT
private slots:
    void helpAndVersionNeedNoDisplay() {
        Result r = controller({"--help"}, noDisplay());
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("--autorun") && r.out.contains("--com1 <PATH>"), qPrintable(r.out + r.err));
        r = controller({"--version"}, noDisplay());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.trimmed(), QString("kiv-controller " KIV_VERSION));
    }

    // On the simulated target every step does its work: status 0. A target
    // that goes away in the middle (kivsim closes its terminal after 10
    // requests) leaves the demonstration incomplete: status 1, and why.
    void autoRunDemoSaysWhetherItCompleted() {
        Result r = controller({"--autorun", "--sim", "--demo"}, offscreen());
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QVERIFY(r.out.contains("AutoRun done: LeaCodeMem open, DataMemory open, LeaDebug open"));

        QProcess sim;
        sim.start(KIVSIM_EXE, {"--baud", "0", "--close-after", "10"});
        QVERIFY(sim.waitForStarted(5000) && sim.waitForReadyRead(5000));
        const QString pty = QString::fromLocal8Bit(sim.readLine()).trimmed();
        r = controller({"--autorun", "--com1", pty, "--demo"}, offscreen());
        sim.kill();
        sim.waitForFinished(5000);
        QVERIFY2(r.code == 1, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains("connection lost (device removed or closed)"), qPrintable(r.out));
        QVERIFY2(r.err.contains("the AutoRun demonstration did not complete: the line to the target was lost"),
                 qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(ControllerProcessTest)
#include "ControllerProcessTest.moc"
