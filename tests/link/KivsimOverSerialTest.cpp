// The controller's link through QSerialPort against kivsim on its
// pseudo-terminal: the path a user with no board takes. kivsim runs
// unpaced, so these are quick; timing belongs to the benches.
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include "link/Link.h"
#include "link/SerialTransport.h"

using kiv::link::Link;
using kiv::link::SerialTransport;

namespace {

// Ticks come from the clock, as the control window's 50 ms timer gives them;
// data is parsed as soon as it arrives.
struct SerialUi : kiv::UiPort {
    Link* link = nullptr;
    QElapsedTimer clock;
    qint64 nextTick = 50;
    QStringList messages, logs;
    void message(std::string_view t) override { messages << QString::fromStdString(std::string(t)); }
    bool askYesNo(std::string_view) override { return true; }
    void log(std::string_view l) override { logs << QString::fromStdString(std::string(l)); }
    void appendToLastLog(std::string_view) override {}
    void pump() override {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        while (clock.elapsed() >= nextTick) {
            nextTick += 50;
            link->tick();
        }
    }
    std::string timeOfDay() override { return "00:00:00"; }
    std::string dateText() override { return "01-01-2027"; }
};

}  // namespace

class KivsimOverSerialTest : public QObject {
    Q_OBJECT

    QProcess m_sim;
    QString m_path;

    bool startSim(const QStringList& extra) {
        m_sim.start(KIVSIM_EXE, QStringList{"--baud", "0", "--mode", "debug"} + extra);
        if (!m_sim.waitForStarted(5000) || !m_sim.waitForReadyRead(5000)) return false;
        m_path = QString::fromLocal8Bit(m_sim.readLine()).trimmed();
        return !m_path.isEmpty();
    }

private slots:
    void cleanup() {
        m_sim.terminate();
        if (!m_sim.waitForFinished(5000)) m_sim.kill();
    }

    void uploadsAndAuthenticates() {
        QVERIFY(startSim({}));
        SerialTransport tx;
        tx.setPortName(m_path);
        QVERIFY2(tx.open(), qPrintable(tx.settingsError()));
        SerialUi ui;
        Link link(tx, ui);
        ui.link = &link;
        ui.clock.start();
        QObject::connect(&tx, &SerialTransport::dataReady, [&] { link.onDataReady(); });
        link.ComPortNo = 1;

        link.DebugMode();
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>((ui.pump(), link.LinkMode)), 2, 5000);
        QVERIFY(link.RdMem(0x1A00, 20));
        QCOMPARE(link.RdBuf[4], uint8_t{0xA1});
        link.DnLdAccFkt();
        QVERIFY(link.AccFktLoaded);
        std::array<uint8_t, 1024> ram{};
        link.UpLdRamCode(ram);
        std::array<uint8_t, 12288> rom{};
        link.UpLdRomCode(rom);
        link.DnLdCRCfkt();
        link.RunCRC();
        QCOMPARE(QString::fromStdString(link.CrcText), QString("1E131C8C"));
        QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.messages.join("; ")));
    }

    // A faulty line: NAKs and time-outs happen, every request comes back
    // (answered or timed out), and nothing hangs.
    void faultyLineNeverHangs() {
        QVERIFY(startSim({"--seed", "3", "--drop-rate", "0.02", "--corrupt-rate", "0.02"}));
        SerialTransport tx;
        tx.setPortName(m_path);
        QVERIFY(tx.open());
        SerialUi ui;
        Link link(tx, ui);
        ui.link = &link;
        ui.clock.start();
        QObject::connect(&tx, &SerialTransport::dataReady, [&] { link.onDataReady(); });
        link.ComPortNo = 1;
        link.LinkMode = 2;
        int answered = 0;
        QElapsedTimer all;
        all.start();
        for (int k = 0; k < 24; ++k) answered += link.RdMem(0x1A00, 20);
        QVERIFY(answered > 0);
        QVERIFY(answered < 24);
        QVERIFY(ui.messages.contains("Packet Response missing"));
        QVERIFY(std::any_of(ui.logs.begin(), ui.logs.end(), [](const QString& l) { return l.contains("MCtrl:"); }));
        QVERIFY(all.elapsed() < 24 * 600);  // each request at most its 8 ticks
    }
};

QTEST_GUILESS_MAIN(KivsimOverSerialTest)
#include "KivsimOverSerialTest.moc"
