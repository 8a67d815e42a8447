// kivctl --port against the kivsim process on its pseudo-terminal (unpaced),
// as a script or a CI job would use it: each command a process of its own.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "sim/LeaRom.h"

namespace {

struct Result {
    int code = -1;
    QStringList out;
    QString err;
};

Result kivctl(const QStringList& args, const QString& workDir = {}) {
    QProcess p;
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    p.start(KIVCTL_EXE, args);
    Result r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

class Kivsim {
public:
    ~Kivsim() {
        m_sim.terminate();
        if (!m_sim.waitForFinished(5000)) m_sim.kill();
    }
    // The terminal's path; empty when kivsim did not start.
    QString start(const QStringList& extra = {}) {
        m_sim.start(KIVSIM_EXE, QStringList{"--baud", "0"} + extra);
        if (!m_sim.waitForStarted(5000) || !m_sim.waitForReadyRead(5000)) return {};
        return QString::fromLocal8Bit(m_sim.readLine()).trimmed();
    }

private:
    QProcess m_sim;
};

// The M: lines of `kivctl debug 3C00 --dim DIM --spool` on a fresh kivsim;
// empty when the run failed.
QStringList mLinesOfDebugRun(const QString& dim) {
    Kivsim sim;
    const QString pty = sim.start();
    QTemporaryDir dir;
    const QString spool = dir.filePath("dim.spl");
    if (pty.isEmpty() || kivctl({"--port", pty, "debug", "3C00", "--dim", dim, "--spool", spool}).code != 0) return {};
    QFile f(spool);
    QStringList lines;
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\r'))
            if (line.startsWith("M:")) lines << QString::fromLatin1(line);
    return lines;
}

}  // namespace

class KivCtlOverKivsimTest : public QObject {
    Q_OBJECT
private slots:
    void identAuthReadAndWrite() {
        Kivsim sim;
        const QString pty = sim.start();
        QVERIFY(!pty.isEmpty());
        Result r = kivctl({"--port", pty, "ident"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringList{"KivSim"});

        r = kivctl({"--port", pty, "auth"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, (QStringList{"Target authenticated as 'Kiv001' as of 3-Mar-21",
                                     " MSP430FR5994 ,HW:2.1,FW:1.0,Lot:11223344.05.07"}));

        // 300 bytes: two reads, lines of 16 bytes, the last one short.
        QByteArray bytes;
        for (int i = 0; i < 300; ++i) bytes.append(static_cast<char>(i * 7));
        r = kivctl({"--port", pty, "write", "2C10", QString::fromLatin1(bytes.toHex().toUpper())});
        QCOMPARE(r.code, 0);
        r = kivctl({"--port", pty, "read", "2C10", "12C"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.size(), 19);
        QCOMPARE(r.out[0], QString("02C10: 00 07 0E 15 1C 23 2A 31 38 3F 46 4D 54 5B 62 69"));
        QCOMPARE(r.out[16], QString("02D10: 00 07 0E 15 1C 23 2A 31 38 3F 46 4D 54 5B 62 69"));
        QCOMPARE(r.out[18], QString("02D30: E0 E7 EE F5 FC 03 0A 11 18 1F 26 2D"));
    }

    void uploadRomEqualsTheSimulatedRom() {
        Kivsim sim;
        const QString pty = sim.start();
        QVERIFY(!pty.isEmpty());
        QTemporaryDir dir;
        const QString file = dir.filePath("rom.LHC");
        const Result r = kivctl({"--port", pty, "upload-rom", "-o", file});
        QCOMPARE(r.code, 0);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines[0], QByteArray("//KIV_Debugger 0.78 LEA Hex Code Dump\r"));
        QCOMPARE(lines[1], ("//Filename: " + file + "\r").toUtf8());
        std::vector<uint8_t> got;
        for (const QByteArray& line : lines.mid(3)) {
            for (const QByteArray& tok : line.trimmed().split(',')) {
                const QByteArray t = tok.trimmed();
                if (t.size() != 10 || !t.startsWith("0x")) continue;
                const uint32_t w = t.mid(2).toUInt(nullptr, 16);
                for (int k = 0; k < 4; ++k) got.push_back(static_cast<uint8_t>(w >> (8 * k)));
            }
        }
        QVERIFY(got == kiv::sim::buildLeaRom());
    }

    // load puts a hex dump's words into the target's code RAM, where
    // upload-ram reads them back.
    void loadReachesTheCodeRam() {
        Kivsim sim;
        const QString pty = sim.start();
        QVERIFY(!pty.isEmpty());
        QTemporaryDir dir;
        const QString dump = dir.filePath("two.LHC");
        {
            QFile f(dump);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("//two words\r\n   0x12345678, 0x9ABCDEF0,\r\n");
        }
        Result r = kivctl({"--port", pty, "load", dump});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringList{"loaded 2 words"});
        r = kivctl({"--port", pty, "upload-ram"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.size() > 3 && r.out[3].startsWith("   0x12345678, 0x9ABCDEF0,"), qPrintable(r.out.join('|')));
        r = kivctl({"--port", pty, "load", dir.path()});
        QCOMPARE(r.code, 1);
        // Text, an empty file and a word cut short are no code: exit 1, and
        // the code RAM keeps its words.
        const QString readme = dir.filePath("README.md"), empty = dir.filePath("empty.LHC"), cut = dir.filePath("cut.LCD");
        for (const auto& [path, text] : {std::pair{readme, QByteArray("# KIV\n\nNotes, no code.\n")},
                                         std::pair{empty, QByteArray()},
                                         std::pair{cut, QByteArray("0x3C00 11111111 2222")}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
            f.close();
            r = kivctl({"--port", pty, "load", path});
            QCOMPARE(r.code, 1);
            QVERIFY2(r.out.isEmpty(), qPrintable(r.out.join('|')));
        }
        r = kivctl({"--port", pty, "upload-ram"});
        QVERIFY2(r.out.size() > 3 && r.out[3].startsWith("   0x12345678, 0x9ABCDEF0,"), qPrintable(r.out.join('|')));
        // A dump that cannot be saved is reported, exit 1.
        r = kivctl({"--port", pty, "upload-ram", "-o", "/dev/full"});
        QCOMPARE(r.code, 1);
    }

    void debugRunRecordedAndReplayed() {
        Kivsim sim;
        const QString pty = sim.start();
        QVERIFY(!pty.isEmpty());
        QTemporaryDir dir;
        const QString spool = dir.filePath("out.spl");
        Result r = kivctl({"--port", pty, "debug", "3C00", "--spool", spool});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.size() > 3);
        const QRegularExpression end("^Cmd_End after (\\d+) steps$");
        const auto m = end.match(r.out.last());
        QVERIFY2(m.hasMatch(), qPrintable(r.out.last()));
        const int steps = m.captured(1).toInt();
        QCOMPARE(r.out.size(), steps + 1);
        QCOMPARE(r.out[0], QString("1 PC=0F00 MOVE.W  #0x1,IR0"));
        QCOMPARE(r.out[steps - 1], QString("%1 PC=0F09 BRK").arg(steps));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"out.spl"});

        r = kivctl({"spool", "--replay", spool});
        QCOMPARE(r.code, 0);
        // The start record, one per step (the step that ended the command
        // included), the closing record.
        QCOMPARE(r.out[r.out.size() - 2], QString("records=%1 end=closing record").arg(steps + 2));
        QVERIFY2(r.out.last().endsWith("restored=yes"), qPrintable(r.out.last()));

        // Single steps: the Step button's sequence, stopped after the count.
        r = kivctl({"--port", pty, "debug", "3C00", "--single", "--steps", "3"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.size(), 4);
        QCOMPARE(r.out[0], QString("1 PC=0F00 MOVE.W  #0x1,IR0"));
        QVERIFY(r.out[2].startsWith("3 PC=0F02 "));
        QCOMPARE(r.out[3], QString("stopped after 3 steps"));
    }

    // --until stops before the first of its addresses the command reaches:
    // where single steps, counted apart, first stand on it. An address the
    // command never reaches is said, with exit status 1.
    void debugUntilStopsWhereSingleStepsArrive() {
        Kivsim sim;
        const QString pty = sim.start();
        QVERIFY(!pty.isEmpty());
        Result r = kivctl({"--port", pty, "debug", "3C00", "--single"});
        QCOMPARE(r.code, 0);
        // "K PC=pppp ...": the PC before step K; it stands on 3C1Ch (0F07) after K - 1 steps.
        int arrive = -1;
        for (int k = 0; k < r.out.size() && arrive < 0; ++k)
            if (r.out[k].contains(" PC=0F07 ")) arrive = k;
        QVERIFY(arrive > 0);

        r = kivctl({"--port", pty, "debug", "3C00", "--until", "3C1C,3C24"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.last(), QString("Breakpoint at 3C1Ch after %1 steps").arg(arrive));
        QCOMPARE(r.out.size(), arrive + 1);

        r = kivctl({"--port", pty, "debug", "3C00", "--until", "3C40"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.last().startsWith("Cmd_End after "));
        QVERIFY2(r.err.contains("ended before it reached 3C40"), qPrintable(r.err));

        r = kivctl({"--port", pty, "debug", "3C00", "--until", "3C1E"});
        QCOMPARE(r.code, 2);
    }

    // find lists the FRAM search's hits and its count; a value not there is
    // "not found".
    void findSearchesTheProgramMemory() {
        Kivsim sim;
        const QString pty = sim.start();
        QVERIFY(!pty.isEmpty());
        Result r = kivctl({"--port", pty, "find", "0x4031", "0xFFFF"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.size() >= 2 && r.out[0] == "0x04000,0x4031", qPrintable(r.out.join('|')));
        QCOMPARE(r.out.last(), QString(" %1 x").arg(r.out.size() - 1));
        r = kivctl({"--port", pty, "find", "0x1234", "0xFFFF"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringList{"not found"});
    }

    // debug --dim loads the data image first and records the changes of its
    // areas as M: lines, as the open data memory window does.
    void debugWithADataImageRecordsItsAreas() {
        const QStringList m = mLinesOfDebugRun(QString(DATA_DIR) + "/RamSample.dim");
        // The ramp's first word, then the sum 24h of the ramp.
        QVERIFY(m.contains("M:0000:00000000>00000001"));
        QVERIFY(m.contains("M:0020:0000>0024"));
    }

    // A data image whose vectors hold values is the run's starting state:
    // the spool file records what the command changes, not the load.
    void debugWithDataImageValuesRecordsOnlyTheRunsChanges() {
        const QStringList m = mLinesOfDebugRun(QString(DATA_DIR) + "/Default.dim");
        QVERIFY(!m.isEmpty());
        QCOMPARE(m.first(), QString("M:0000:00000000>00000001"));  // the ramp's first word
        for (const QString& line : m) QVERIFY2(line.mid(2, 4).toUInt(nullptr, 16) < 0x40, qPrintable(line));
    }

    // The areas as the target holds them, in a format, and as the window's chart.
    void dimReadsTheAreasFromTheTarget() {
        Kivsim sim;
        const QString pty = sim.start();
        QVERIFY(!pty.isEmpty());
        QTemporaryDir dir;
        QCOMPARE(kivctl({"--port", pty, "write", "2C40", "FF7F0080"}).code, 0);
        const QString dim = QString(DATA_DIR) + "/Signals.dim";
        Result r = kivctl({"--port", pty, "dim", dim, "--read", "--area", "Near 30000 (int16)", "--format", "q15"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.value(0), QString("area Near 30000 (int16)  q15  0x2C40  16 elements"));
        QCOMPARE(r.out.value(1), QString("index 0  0x2C40  raw 7FFF  Q15 0.99997"));
        QCOMPARE(r.out.value(2), QString("index 1  0x2C42  raw 8000  Q15 -1.00000"));
        // The port may follow the file; the chart is a picture of the window's.
        const QString png = dir.filePath("near.png");
        r = kivctl({"dim", dim, "--read", "--port", pty, "--area", "Near 30000 (int16)", "--png", png});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.isEmpty());
        const QImage picture(png);
        QCOMPARE(picture.size(), QSize(900, 540));
        QCOMPARE(kivctl({"dim", dim, "--read", "--area", "Near 30000 (int16)"}).code, 2);  // no port
    }

    void scanFindsTheSites() {
        Kivsim sim;
        const QString pty = sim.start();
        QVERIFY(!pty.isEmpty());
        const Result r = kivctl({"--port", pty, "scan"}, DATA_DIR);
        QCOMPARE(r.code, 0);
        QStringList items;
        for (const QString& l : r.out)
            if (l.startsWith("item ")) items << l;
        QCOMPARE(items.size(), 19);
        QCOMPARE(items[0], QString("item 0 &0 LEA_VMPY @0x43CA; USS_iq30Atan2() @0x4200"));
        QCOMPARE(items[6], QString("item 6 &6 Generic Call @0x10C6A; USS_lea_invokeCommand() @0x10C40 (disabled)"));
        QCOMPARE(items[16], QString("item 16 &G LEA_VMPY @0x59CA via USS_lea_invokeCommand(); USS_corr3() @0x5900"));
        QCOMPARE(items[18], QString("item 18 &I  @0x10D04 via USS_lea_invokeCommand()"));
        QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d:DirectCall Type#1@0x43CA; LeaCmd:0x54\\.1$").match(r.out[0]).hasMatch());
        QCOMPARE(r.out[1], QString("...LEA_VMPY"));
        QCOMPARE(r.out.size(), 52 + 19);  // the log lines of 19 sites, then the items
    }

    // run prints the registers, then the log line and the caption of how the
    // run ended; only an ended command is done.
    void runPrintsTheRegistersAndHowItEnded() {
        Kivsim sim;
        const QString pty = sim.start();
        QVERIFY(!pty.isEmpty());
        Result r = kivctl({"--port", pty, "run", "3C00"});
        QCOMPARE(r.code, 0);
        // The sample command sums 1..8 into BA5 and ends on its BRK.
        QVERIFY(r.out.contains("cmd: 0x01E0 ctx: 0x0000"));
        QVERIFY(r.out.contains("PC:.. 0x0F09"));
        QVERIFY(r.out.contains("BA5: 0x00000024"));
        QCOMPARE(r.out.mid(r.out.size() - 2),
                 (QStringList{"Run of 0x3C00 (command word 0x01E0): complete", "Run_End"}));
        // A LeaDef.def label names a command of the ROM.
        r = kivctl({"--port", pty, "run", "LEA_COPY"}, DATA_DIR);
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("Run of 0x0200 (command word 0x0010): complete"), qPrintable(r.out.join('|')));
        // The word 3C20h / 32 would set a flag bit of 3C00h's command.
        for (const char* adr : {"3C04", "3C20", "3FE0"}) {
            r = kivctl({"--port", pty, "run", adr});
            QCOMPARE(r.code, 2);
            QVERIFY(r.out.isEmpty());
        }
        {
            // The run's own request is not answered: Run_Error, exit 1. The
            // routines (5), the code RAM (24), the registers (2) and the
            // start registers (10) are the 41 requests before it.
            Kivsim mute;
            const QString late = mute.start({"--silent-after", "41"});
            QVERIFY(!late.isEmpty());
            r = kivctl({"--port", late, "run", "3C00"});
            QCOMPARE(r.code, 1);
            QVERIFY2(r.out.endsWith("Run_Error"), qPrintable(r.out.join('|')));
            QVERIFY2(r.err.contains("Execute: Run Complete missing"), qPrintable(r.err));
        }
    }

    void failuresAndTheirExitCodes() {
        Result r = kivctl({"--port", "/nonexistent/tty", "ident"});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains("/nonexistent/tty cannot be opened"), qPrintable(r.err));
        {
            Kivsim silent;
            const QString pty = silent.start({"--silent-after", "0"});
            QVERIFY(!pty.isEmpty());
            r = kivctl({"--port", pty, "read", "1A00", "4"});
            QCOMPARE(r.code, 2);
            QVERIFY2(r.err.contains("no answer from the target on " + pty), qPrintable(r.err));
        }
        {
            Kivsim late;
            const QString pty = late.start({"--silent-after", "1"});
            QVERIFY(!pty.isEmpty());
            r = kivctl({"--port", pty, "read", "1A00", "200"});
            QCOMPARE(r.code, 1);
            QCOMPARE(r.out.size(), 16);  // the first read's lines
            QVERIFY2(r.err.contains("Packet Response missing"), qPrintable(r.err));
        }
        r = kivctl({"--port", "/dev/null", "debug", "3C02"});
        QCOMPARE(r.code, 2);
    }

    // A line that hangs up (kivsim ends after N requests) is said at once
    // and once, with exit status 2; a debug run's spool file gets its
    // closing record all the same.
    void aLostLineIsSaidOnceWithStatus2() {
        QTemporaryDir dir;
        struct Case {
            const char* name;
            QStringList args;
            int closeAfter;
        };
        const QString spool = dir.filePath("lost.spl");
        for (const Case& c : {Case{"read", {"read", "3C00", "400"}, 2},
                              Case{"write", {"write", "2400", QString(2 * 258, '1')}, 1},  // its second frame
                              Case{"multi-step", {"debug", "3C00", "--spool", spool}, 60},
                              Case{"single steps", {"debug", "3C00", "--single"}, 60}}) {
            Kivsim sim;
            const QString pty = sim.start({"--close-after", QString::number(c.closeAfter)});
            QVERIFY(!pty.isEmpty());
            QElapsedTimer took;
            took.start();
            const Result r = kivctl(QStringList{"--port", pty} + c.args);
            QVERIFY2(took.elapsed() < 5000, c.name);
            QVERIFY2(r.code == 2, c.name);
            QVERIFY2(r.err == "kivctl: " + pty + ": connection lost (device removed or closed)\n",
                     qPrintable(QString(c.name) + ": " + r.err));
        }
        const Result r = kivctl({"spool", spool});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.last().endsWith("end=closing record"), qPrintable(r.out.last()));
    }

    // debug --spool records straight into FILE, line by line on standard
    // output: killed in the middle, FILE holds every completed record and
    // nothing else is left beside it. A FILE that cannot take the recording
    // is refused before the run.
    void debugRecordsStraightIntoItsFile() {
        Kivsim sim;
        const QString pty = sim.start({"--latency-ms", "20"});
        QVERIFY(!pty.isEmpty());
        QTemporaryDir dir;
        const QString spool = dir.filePath("killed.spl");
        QProcess p;
        p.start(KIVCTL_EXE, {"--port", pty, "debug", "3C00", "--single", "--spool", spool});
        QByteArray seen;
        QElapsedTimer waited;
        waited.start();
        while (seen.count('\n') < 3 && waited.elapsed() < 30000 && p.waitForReadyRead(30000))
            seen += p.readAllStandardOutput();
        QVERIFY2(seen.count('\n') >= 3, seen.constData());
        p.kill();
        p.waitForFinished(5000);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"killed.spl"});
        Result r = kivctl({"spool", "--replay", spool});
        QCOMPARE(r.code, 0);
        const QRegularExpression open("^records=(\\d+) end=open$");
        const auto m = open.match(r.out[r.out.size() - 2]);
        QVERIFY2(m.hasMatch(), qPrintable(r.out.join('|')));
        QVERIFY(m.captured(1).toInt() >= 4);  // the start record and three steps
        QVERIFY2(r.out.last().endsWith("restored=yes"), qPrintable(r.out.last()));

        r = kivctl({"--port", pty, "debug", "3C00", "--spool", dir.path()});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("is a directory"), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(KivCtlOverKivsimTest)
#include "KivCtlOverKivsimTest.moc"
