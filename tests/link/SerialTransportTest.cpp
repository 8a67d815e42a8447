// The QSerialPort transport over a pseudo-terminal pair: what the link writes
// reaches the far end unchanged, and what the far end sends comes back through
// readAll() with a dataReady() signal. Skips where no pty can be opened.
#include <QSignalSpy>
#include <QTest>

#include "link/SerialTransport.h"
#include "support/PtyPair.h"

using kiv::link::SerialTransport;

class SerialTransportTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        if (!m_pty.open()) QSKIP("no pseudo-terminal available");
    }
    void cleanup() { m_pty.close(); }

    void writesTheFrameUnchanged() {
        SerialTransport t;
        t.setPortName(m_pty.name);
        QVERIFY2(t.open(), qPrintable(t.settingsError()));
        QVERIFY(t.isOpen());
        t.write("R0A001A000014BA");
        t.write("\x13");
        std::string got;
        QTRY_VERIFY_WITH_TIMEOUT((got += readMaster(), got.size() >= 16), 5000);
        QCOMPARE(QByteArray::fromStdString(got), QByteArray("R0A001A000014BA\x13"));
    }

    // A frame leaves when it is written, not when the event loop next runs
    // (after whatever repaint is queued): nothing here lets the loop run.
    void theFrameLeavesWithoutTheEventLoop() {
        SerialTransport t;
        t.setPortName(m_pty.name);
        QVERIFY(t.open());
        t.write("X0A001CE4000088");
        std::string got;
        for (int i = 0; i < 200 && got.size() < 15; ++i) {
            got += readMaster();
            if (got.size() < 15) usleep(5000);
        }
        QCOMPARE(QByteArray::fromStdString(got), QByteArray("X0A001CE4000088"));
    }

    void deliversWhatArrivesAndSignalsIt() {
        SerialTransport t;
        t.setPortName(m_pty.name);
        QVERIFY(t.open());
        QSignalSpy arrived(&t, &SerialTransport::dataReady);
        const QByteArray reply("V0A001A000002BB123409");
        QCOMPARE(::write(m_pty.master, reply.constData(), static_cast<size_t>(reply.size())), reply.size());
        QVERIFY(arrived.wait(5000));
        std::string got = t.readAll();
        QTRY_VERIFY_WITH_TIMEOUT((got += t.readAll(), got.size() >= static_cast<size_t>(reply.size())), 5000);
        QCOMPARE(QByteArray::fromStdString(got), reply);
        QVERIFY(t.readAll().empty());
    }

    void appliesTheLineSpeeds() {
        SerialTransport t;
        t.setPortName(m_pty.name);
        t.setSettings("256000,n,8,1");
        QVERIFY2(t.open(), qPrintable(t.settingsError()));
        QCOMPARE(t.settings().baud, 256000u);
        t.setSettings("115200,n,8,1");
        QCOMPARE(t.settings().baud, 115200u);
        QVERIFY(t.settingsError().isEmpty());
        t.setSettings("fast please");
        QCOMPARE(t.settings().baud, 115200u);
        QVERIFY(t.settingsError().contains("fast please"));
        t.close();
        QVERIFY(!t.isOpen());
        t.write("dropped");  // a closed port takes nothing and does not fail
        QVERIFY(readMaster().empty());
    }

    void openFailsOnAMissingPort() {
        SerialTransport t;
        t.setPortName("/dev/kiv-no-such-port");
        QVERIFY(!t.open());
        QVERIFY(!t.isOpen());
        QVERIFY(!t.settingsError().isEmpty());
    }

private:
    std::string readMaster() { return m_pty.readMaster(); }

    kiv::test::PtyPair m_pty;
};

QTEST_GUILESS_MAIN(SerialTransportTest)
#include "SerialTransportTest.moc"
