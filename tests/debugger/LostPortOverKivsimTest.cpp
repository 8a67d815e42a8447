// The target vanishes in the middle of a multi-step (and of a ROM upload):
// kivsim is killed while the controller, wired as the program wires it (its
// model, the Connect menu's serial lines, the control window's menus, the
// debugger and code memory windows), waits for an answer. The user gets one
// box and one log line naming the port, the port is closed, the Connect
// items come back, the debug run ends with its spool file closed, and the
// event loop does not spin. A new kivsim on the same device path is then
// reached through the user's own actions only: Connect, Debug Mode, Start
// and Step (or Upload ROM Code) work again.
#include <algorithm>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QEventLoop>
#include <sys/resource.h>

#include "app/ControlModel.h"
#include "app/ControlWindow.h"
#include "app/QtLines.h"
#include "debugger/DebuggerHost.h"
#include "memory/LeaCodeMemWindow.h"
#include "support/RecordingUi.h"

using namespace kiv;

namespace {

// The desktop as the program has it: events processed while waiting, a
// 50 ms tick from the clock, boxes recorded instead of waiting for a click.
// `onPump` runs inside waits, as the target's end would come.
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

// The program on Com1 = `device`, in a working folder of its own (spool
// files go there).
struct Program {
    DesktopUi ui;
    app::QtLines lines;
    app::ControlModel model{ui, lines};
    app::ControlWindow window{model};
    debugger::DebuggerHost debugger{model, KIV_DATA_DIR "/LRegDef.def"};
    memory::LeaCodeMemHost codeMem{model, window, &debugger};

    explicit Program(const QString& device) : lines({device, QString(), QString(), QString()}) {
        ui.model = &model;
        lines.wire(model);
        model.startUp(KIV_DATA_DIR "/LeaDef.def");
    }
    void click(const char* item) { window.action(item)->trigger(); }
    QPushButton* button(const char* name) { return debugger.window().findChild<QPushButton*>(name); }
    // Pumps until `done` or five seconds have passed.
    template <class Done>
    void waitFor(Done done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 5000) ui.pump();
    }
    // Connect > Com1 and Action > Debug Mode, as the user does; true once
    // the target says it is in Debug-Mode.
    bool connectInDebugMode() {
        click("mnuCCom1");
        if (model.link().ComPortNo != 1) return false;
        click("mnuADebug");
        waitFor([&] { return model.link().LinkMode == 2; });
        return model.link().LinkMode == 2;
    }
    std::string said() const {
        std::string s;
        for (const std::string& l : ui.logs) s += l + "\n";
        for (const std::string& m : ui.messages) s += "box: " + m + "\n";
        return s;
    }
    size_t logsContaining(const std::string& text) const {
        return static_cast<size_t>(std::count_if(ui.logs.begin(), ui.logs.end(), [&](const std::string& l) {
            return l.find(text) != std::string::npos;
        }));
    }
};

// The lost port said once: one box and one log line naming Com1 and its
// device with a stable reason, no missing-answer line; the port closed, the
// Com items back, the activity symbol no longer claims a mode.
void saidLostOnce(Program& p, const QString& device) {
    const std::string lost = "Com1 (" + device.toStdString() + "): connection lost (device removed or closed)";
    QCOMPARE(p.ui.messages.size(), size_t{1});
    QVERIFY2(p.ui.messages[0].starts_with(lost), p.said().c_str());
    QCOMPARE(p.logsContaining(lost + "; port closed"), size_t{1});
    QCOMPARE(p.logsContaining("connection lost"), size_t{1});
    QCOMPARE(p.logsContaining("Response missing"), size_t{0});
    QCOMPARE(p.model.link().ComPortNo, uint16_t{0});
    QVERIFY(p.model.menus().mnuCCom[0].enabled);
    QVERIFY(!p.model.menus().nmuCDisconnect.enabled);
    QCOMPARE(p.model.activity(), link::kSymStart);
}

}  // namespace

class LostPortOverKivsimTest : public QObject {
    Q_OBJECT
private slots:
    void killedTargetEndsTheMultiStepOnceAndReconnects() {
        QTemporaryDir dir;
        const QString home = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const QString device = dir.filePath("ttyKIV");
        auto sim = std::make_unique<Sim>();
        QVERIFY(sim->start(device));

        {
            Program p(device);
            QVERIFY(p.connectInDebugMode());
            p.click("mnuFSSGen");  // Record during Steping
            p.click("mnuVDebug");
            p.button("btnStart")->click();
            QVERIFY(p.button("btnStep")->isEnabled());
            QVERIFY2(p.ui.messages.empty(), p.said().c_str());

            // The target dies once the multi-step is under way.
            int pumps = 0;
            p.ui.onPump = [&] {
                if (++pumps == 40) sim->proc.kill();
            };
            p.debugger.window().findChild<QLineEdit*>("txtCnt")->setText("100");
            QElapsedTimer took;
            took.start();
            p.button("btnNumStep")->click();
            p.ui.onPump = nullptr;
            QVERIFY2(took.elapsed() < 5000, "the multi-step hung on the dead line");
            QVERIFY(pumps >= 40);

            saidLostOnce(p, device);
            if (QTest::currentTestFailed()) return;
            // The run has ended as Abort ends it: buttons reset, said once,
            // its spool file closed with its closing record.
            QVERIFY(!p.button("btnStep")->isEnabled());
            QVERIFY(!p.button("btnNumStep")->isEnabled());
            QVERIFY(!p.button("btnAbrt")->isEnabled());
            QVERIFY(p.button("btnStart")->isEnabled());
            QCOMPARE(p.logsContaining("Debug run of 0x3C00 ended: the line to the target was lost"), size_t{1});
            QFile spool(QString::fromStdString(p.debugger.run().Spool.path()));
            QVERIFY(spool.open(QIODevice::ReadOnly));
            QVERIFY(spool.readAll().contains("End of Program"));

            // Idle now: the closed port no longer wakes the event loop.
            const double cpu0 = cpuSeconds();
            QEventLoop idle;
            QTimer::singleShot(600, &idle, &QEventLoop::quit);
            idle.exec();
            QVERIFY2(cpuSeconds() - cpu0 < 0.3, "the event loop spins after the port was lost");

            // A new target on the same device: Connect, Debug Mode, Start, Step.
            sim = std::make_unique<Sim>();
            QVERIFY(sim->start(device));
            QVERIFY2(p.connectInDebugMode(), p.said().c_str());
            p.button("btnStart")->click();
            QVERIFY2(p.button("btnStep")->isEnabled(), p.said().c_str());
            p.button("btnStep")->click();
            QVERIFY2(p.ui.messages.size() == 1, p.said().c_str());
            QCOMPARE(lea::word16(p.debugger.run().LeaRegBuf, lea::reg::kPC), uint16_t{0x0F01});
            p.button("btnAbrt")->click();
        }
        QDir::setCurrent(home);
    }

    // The same in the middle of Action > Upload ROM Code (96 reads): one box,
    // one log line, " Aborted" on the upload's own line and the symbol not
    // claiming the upload; after a reconnect the upload completes.
    void killedTargetEndsTheRomUploadOnceAndReconnects() {
        QTemporaryDir dir;
        const QString device = dir.filePath("ttyKIV");
        auto sim = std::make_unique<Sim>();
        QVERIFY(sim->start(device));
        Program p(device);
        QVERIFY(p.connectInDebugMode());

        int pumps = 0;
        p.ui.onPump = [&] {
            if (++pumps == 40) sim->proc.kill();
        };
        QElapsedTimer took;
        took.start();
        p.click("mnuAUpload");
        p.ui.onPump = nullptr;
        QVERIFY2(took.elapsed() < 5000, "the ROM upload hung on the dead line");
        QVERIFY(pumps >= 40);
        saidLostOnce(p, device);
        if (QTest::currentTestFailed()) return;
        const auto upload = std::find_if(p.ui.logs.begin(), p.ui.logs.end(), [](const std::string& l) {
            return l.find("Uploading Rom-Code (30sec)") != std::string::npos;
        });
        QVERIFY(upload != p.ui.logs.end());
        QVERIFY2(upload->ends_with(" Aborted"), upload->c_str());
        QCOMPARE(p.logsContaining("Aborted"), size_t{1});

        sim = std::make_unique<Sim>();
        QVERIFY(sim->start(device));
        QVERIFY2(p.connectInDebugMode(), p.said().c_str());
        p.click("mnuAUpload");
        QVERIFY2(p.ui.messages.size() == 1, p.said().c_str());
        QVERIFY2(!p.ui.logs.back().ends_with(" Aborted"), p.ui.logs.back().c_str());
        QCOMPARE(p.model.activity(), link::kSymUploadDone);
        // The last bytes come from the last of the 96 reads.
        QVERIFY(std::any_of(p.model.LeaRomImg.end() - 128, p.model.LeaRomImg.end(), [](uint8_t b) { return b != 0; }));
    }
};

QTEST_MAIN(LostPortOverKivsimTest)
#include "LostPortOverKivsimTest.moc"
