// The target vanishes in the middle of a multi-step (and of a ROM upload): kivsim is killed while
// the controller (its model, the Connect menu's serial lines and the debug
// run, wired as the program wires them) waits for an answer. The user gets
// one box and one log line, the port is closed and the Connect items come
// back, the event loop does not spin, and a new kivsim on the same device
// path connects and answers.
#include <algorithm>
#include <array>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QEventLoop>
#include <sys/resource.h>

#include "app/ControlModel.h"
#include "app/QtLines.h"
#include "debugger/DebugRun.h"
#include "support/QuietDebugView.h"
#include "support/RecordingUi.h"

using namespace kiv;

namespace {

// The desktop as the program has it: events processed while waiting, a
// 50 ms tick from the clock. `onPump` runs inside waits, as a user's click would.
class DesktopUi : public test::RecordingUi {
public:
    app::ControlModel* model = nullptr;
    std::function<void()> onPump;
    QElapsedTimer clock;
    qint64 nextTick = 50;
    DesktopUi() { clock.start(); }
    void pump() override {
        if (onPump) onPump();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        while (clock.elapsed() >= nextTick) {
            nextTick += 50;
            model->tick();
        }
    }
    void processPending() override { QCoreApplication::processEvents(); }
};

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// kivsim on a pseudo-terminal, reached through a fixed link so that Com1
// names the same device after a restart.
struct Sim {
    QProcess proc;
    bool start(const QString& link) {
        proc.start(KIVSIM_EXE, QStringList{"--baud", "0", "--mode", "debug"});
        if (!proc.waitForStarted(5000) || !proc.waitForReadyRead(5000)) return false;
        const QString pty = QString::fromLocal8Bit(proc.readLine()).trimmed();
        QFile::remove(link);
        return QFile::link(pty, link);
    }
    ~Sim() {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }
};

// Pumps until `done` or five seconds have passed.
template <class Done>
void waitFor(DesktopUi& ui, Done done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000) ui.pump();
}

// The lost port said once: one box, one log line and no missing-answer
// line; the port closed and the Com items back.
void saidLostOnce(DesktopUi& ui, app::ControlModel& model) {
    QCOMPARE(ui.messages.size(), size_t{1});
    QVERIFY2(QString::fromStdString(ui.messages[0]).startsWith("Com1: connection lost"), ui.messages[0].c_str());
    int lostLines = 0, missingLines = 0;
    for (const std::string& l : ui.logs) {
        lostLines += l.find("connection lost") != std::string::npos;
        missingLines += l.find("Response missing") != std::string::npos;
    }
    QCOMPARE(lostLines, 1);
    QCOMPARE(missingLines, 0);
    QCOMPARE(model.link().ComPortNo, uint16_t{0});
    QVERIFY(model.menus().mnuCCom[0].enabled);
    QVERIFY(!model.menus().nmuCDisconnect.enabled);
}

}  // namespace

class LostPortOverKivsimTest : public QObject {
    Q_OBJECT
private slots:
    void killedTargetEndsTheMultiStepOnceAndReconnects() {
        QTemporaryDir dir;
        const QString device = dir.filePath("ttyKIV");
        auto sim = std::make_unique<Sim>();
        QVERIFY(sim->start(device));

        DesktopUi ui;
        app::QtLines lines({device, QString(), QString(), QString()});
        app::ControlModel model(ui, lines);
        ui.model = &model;
        lines.wire(model);
        link::Link& link = model.link();
        model.mnuCCom_Click(1);
        QCOMPARE(link.ComPortNo, uint16_t{1});
        model.mnuADebug_Click();
        waitFor(ui, [&] { return link.LinkMode == 2; });
        QCOMPARE(link.LinkMode, uint8_t{2});

        debugger::DebugRun run(link, ui, model.LeaCodeImg, model.settings);
        test::QuietDebugView view;
        view.run = &run;
        run.setView(&view);
        link.DnLdAccFkt();
        memory::uploadCodeRam(link, model.LeaCodeImg);
        run.btnStart_Click();
        QVERIFY(run.DbgRunning);
        QVERIFY(ui.messages.empty());

        // The target dies once the multi-step is under way.
        int pumps = 0;
        ui.onPump = [&] {
            if (++pumps == 40) sim->proc.kill();
        };
        QElapsedTimer took;
        took.start();
        run.btnNumStep_Click("40");
        ui.onPump = nullptr;
        QVERIFY2(took.elapsed() < 5000, "the multi-step hung on the dead line");
        QVERIFY(pumps >= 40);

        saidLostOnce(ui, model);
        if (QTest::currentTestFailed()) return;

        // Idle now: the closed port no longer wakes the event loop.
        const double cpu0 = cpuSeconds();
        QEventLoop idle;
        QTimer::singleShot(600, &idle, &QEventLoop::quit);
        idle.exec();
        QVERIFY2(cpuSeconds() - cpu0 < 0.3, "the event loop spins after the port was lost");

        // A new target on the same device: connect, Debug-Mode, a step.
        sim = std::make_unique<Sim>();
        QVERIFY(sim->start(device));
        model.mnuCCom_Click(1);
        QCOMPARE(link.ComPortNo, uint16_t{1});
        link.LinkMode = 0;  // kept from the lost target: the new one must say it
        model.mnuADebug_Click();
        waitFor(ui, [&] { return link.LinkMode == 2; });
        QCOMPARE(link.LinkMode, uint8_t{2});
        link.AccFktLoaded = false;
        link.DnLdAccFkt();
        std::string said;
        for (const std::string& l : ui.logs) said += l + "\n";
        for (const std::string& m : ui.messages) said += "box: " + m + "\n";
        QVERIFY2(link.AccFktLoaded, said.c_str());
        run.btnStart_Click();
        QVERIFY(run.DbgRunning);
        run.btnStep_Click();
        QCOMPARE(ui.messages.size(), size_t{1});
        QCOMPARE(lea::word16(run.LeaRegBuf, lea::reg::kPC), uint16_t{0x0F01});
    }

    // The same in the middle of the LEA code ROM upload (96 reads): one box,
    // one log line, the Com items back, and after a reconnect the upload
    // completes with the ROM's bytes.
    void killedTargetEndsTheRomUploadOnceAndReconnects() {
        QTemporaryDir dir;
        const QString device = dir.filePath("ttyKIV");
        auto sim = std::make_unique<Sim>();
        QVERIFY(sim->start(device));
        DesktopUi ui;
        app::QtLines lines({device, QString(), QString(), QString()});
        app::ControlModel model(ui, lines);
        ui.model = &model;
        lines.wire(model);
        link::Link& link = model.link();
        model.mnuCCom_Click(1);
        model.mnuADebug_Click();
        waitFor(ui, [&] { return link.LinkMode == 2; });
        QCOMPARE(link.LinkMode, uint8_t{2});
        link.DnLdAccFkt();
        QVERIFY(ui.messages.empty());

        std::array<uint8_t, link::kLeaRomImgSize> rom{};
        int pumps = 0;
        ui.onPump = [&] {
            if (++pumps == 20) sim->proc.kill();
        };
        QElapsedTimer took;
        took.start();
        link.UpLdRomCode(rom);
        ui.onPump = nullptr;
        QVERIFY2(took.elapsed() < 5000, "the ROM upload hung on the dead line");
        QVERIFY(pumps >= 20);
        saidLostOnce(ui, model);
        if (QTest::currentTestFailed()) return;

        sim = std::make_unique<Sim>();
        QVERIFY(sim->start(device));
        model.mnuCCom_Click(1);
        link.LinkMode = 0;
        model.mnuADebug_Click();
        waitFor(ui, [&] { return link.LinkMode == 2; });
        QCOMPARE(link.LinkMode, uint8_t{2});
        link.AccFktLoaded = false;
        link.DnLdAccFkt();
        std::array<uint8_t, link::kLeaRomImgSize> again{};
        link.UpLdRomCode(again);
        QCOMPARE(ui.messages.size(), size_t{1});
        // The last bytes come from the last of the 96 reads.
        QVERIFY(std::any_of(again.end() - 128, again.end(), [](uint8_t b) { return b != 0; }));
    }
};

QTEST_GUILESS_MAIN(LostPortOverKivsimTest)
#include "LostPortOverKivsimTest.moc"
