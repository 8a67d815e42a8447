// The controller's link through QSerialPort against kivsim on its
// pseudo-terminal: the path a user with no board takes. kivsim runs
// unpaced, so these are quick; timing belongs to the benches.
#include <QTest>

#include "support/KivsimLine.h"

using kiv::test::KivsimLine;

class KivsimOverSerialTest : public QObject {
    Q_OBJECT

private slots:
    void uploadsAndAuthenticates() {
        KivsimLine line;
        QVERIFY(line.start());
        QVERIFY(line.debugMode());
        kiv::link::Link& link = *line.link;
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
        QVERIFY(line.ui.messages.empty());
    }

    // A faulty line: NAKs and time-outs happen, every request comes back
    // (answered or timed out), and nothing hangs.
    void faultyLineNeverHangs() {
        KivsimLine line;
        QVERIFY(line.start({"--seed", "3", "--drop-rate", "0.02", "--corrupt-rate", "0.02"}));
        kiv::link::Link& link = *line.link;
        // Debug-Mode as a user gets it on a bad line: asked again until the
        // target's confirmation comes through.
        for (int k = 0; k < 10 && link.LinkMode != 2; ++k) line.debugMode();
        QCOMPARE(link.LinkMode, uint8_t{2});
        int answered = 0;
        QElapsedTimer all;
        all.start();
        for (int k = 0; k < 24; ++k) answered += link.RdMem(0x1A00, 20);
        QVERIFY(answered > 0);
        QVERIFY(answered < 24);
        const auto& m = line.ui.messages;
        QVERIFY(std::find(m.begin(), m.end(), "Packet Response missing") != m.end());
        const auto& logs = line.ui.logs;
        QVERIFY(std::any_of(logs.begin(), logs.end(), [](const std::string& l) { return l.find("MCtrl:") != std::string::npos; }));
        QVERIFY(all.elapsed() < 24 * 600);  // each request at most its 8 ticks
    }
};

QTEST_GUILESS_MAIN(KivsimOverSerialTest)
#include "KivsimOverSerialTest.moc"
