// The line-fault soak: the controller's core against kivsim paced at 115200
// baud with RATE of the characters dropped and as many corrupted (second
// argument, default 0.01), for SECONDS (first argument, default 600). It
// uploads the sample code into code RAM, reads code RAM back, single-steps
// and multi-steps the sample command, and compares every value with a
// reference taken first on a clean line. An operation that reports its own
// failure (it ends through the link, or shows a box) is counted as failed;
// every other one has its values compared, and one that differs is counted
// as silently wrong. The counts of values compared are printed per kind;
// a soak that compared no multi-step fails. Afterwards a clean line must
// give a debug run equal to the reference.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "debugger/DebugRun.h"
#include "support/KivsimLine.h"
#include "support/QuietDebugView.h"

using namespace kiv;

namespace {

constexpr qint64 kHangMs = 60'000;

struct Reference {
    std::array<uint8_t, 1024> code{};
    std::vector<lea::LeaRegImage> steps;  // registers after each single step
    lea::LeaRegImage end{};               // registers at the end of the multi-step
};

struct Session {
    test::KivsimLine line;
    std::array<uint8_t, 1024> code{};
    debugger::DebugSettings settings;
    std::unique_ptr<debugger::DebugRun> run;
    test::QuietDebugView view;

    bool start(const QStringList& extra) {
        if (!line.start(extra)) return false;
        line.tx.setSettings("115200,n,8,1");
        run = std::make_unique<debugger::DebugRun>(*line.link, line.ui, code, settings);
        view.run = run.get();
        run->setView(&view);
        return true;
    }
    // Debug-Mode and the access routines, as a user puts them back.
    bool ready() {
        link::Link& l = *line.link;
        for (int k = 0; k < 5 && l.LinkMode != 2; ++k) line.debugMode();
        if (l.LinkMode != 2) return false;
        for (int k = 0; k < 5 && !l.AccFktLoaded; ++k) l.DnLdAccFkt();
        return l.AccFktLoaded;
    }
};

bool takeReference(Reference& ref) {
    Session s;
    if (!s.start({"--baud", "0"}) || !s.ready()) return false;
    s.line.link->UpLdRamCode(ref.code);
    s.code = ref.code;
    s.run->btnStart_Click();
    for (int k = 0; k < 12 && s.run->DbgRunning; ++k) {
        s.run->btnStep_Click();
        ref.steps.push_back(s.run->LeaRegBuf);
    }
    s.run->btnAbrt_Click();
    s.run->btnStart_Click();
    s.run->btnNumStep_Click("1000");
    ref.end = s.run->LeaRegBuf;
    return s.line.ui.messages.empty() && !ref.steps.empty();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string rate = argc > 2 ? argv[2] : "0.01";
    long seconds = 0;
    double percent = -1.0;
    try {
        seconds = argc > 1 ? std::stol(argv[1]) : 600;
        percent = std::stod(rate) * 100.0;
    } catch (const std::exception&) {
    }
    if (seconds <= 0 || !(percent >= 0.0 && percent <= 50.0)) {
        std::puts("usage: line_soak [SECONDS [RATE]]   (RATE 0..0.5, dropped and as many corrupted)");
        return 2;
    }
    Reference ref;
    if (!takeReference(ref)) {
        std::puts("soak: no clean reference run");
        return 2;
    }

    Session s;
    if (!s.start({"--baud", "115200", "--drop-rate", QString::fromStdString(rate), "--corrupt-rate",
                  QString::fromStdString(rate), "--seed", "19"})) {
        std::puts("soak: kivsim did not start");
        return 2;
    }
    link::Link& l = *s.line.link;
    // Kinds: 0 upload code (4 words, read back), 1 read memory (16 bytes),
    // 2 single steps, 3 multi-step, 4 the access routines' download.
    constexpr int kKinds = 5;
    const char* const kNames[kKinds] = {"upload", "read", "single-step", "multi-step", "routines"};
    long ops = 0, failed = 0, silentlyWrong = 0, hangs = 0, boxes = 0, logLines = 0;
    long perKind[kKinds] = {}, failedKind[kKinds] = {};
    // Values checked against the reference: bytes read back (per read),
    // registers after a step (per step), the end of a whole multi-step.
    long compared[kKinds] = {};
    QElapsedTimer total;
    total.start();
    for (int round = 0; total.elapsed() < seconds * 1000; ++round) {
        // Debug-Mode back as a user sets it (a flipped DC1 leaves Run-Mode).
        if (l.LinkMode != 2) s.line.debugMode();
        if (l.LinkMode != 2) continue;
        // Reading needs no routine on the target; the rest needs the access
        // routines, downloaded again until they are all acknowledged.
        int kind = round % 4;
        if (kind != 1 && !l.AccFktLoaded) kind = 4;
        const size_t boxes0 = s.line.ui.messages.size(), logs0 = s.line.ui.logs.size();
        QElapsedTimer took;
        took.start();
        // An operation reports its own failure by ending through the link
        // (AccBlocked: a refusal or a missing answer, with its box) or by a
        // box of its own. Log lines alone do not count: a garbled life tick
        // between requests is logged too and says nothing of the operation.
        // Every operation that did not fail has its values compared.
        bool reported = false;
        bool equal = true;
        auto endedBy = [&](size_t boxesBefore) {
            return l.AccBlocked || s.line.ui.messages.size() > boxesBefore;
        };
        const uint16_t at = static_cast<uint16_t>((round * 16) % 1024);
        if (kind == 0) {
            // One user action each: a refusal silences its own operation only.
            link::Link::Operation op(l, kNames[kind]);
            std::copy(ref.code.begin() + at, ref.code.begin() + at + 16, l.WrBuf.begin());
            uint16_t count = 4;
            l.WrLeaCRam(static_cast<uint16_t>(0x0F00 + at / 4), count);
            reported = endedBy(boxes0) || !l.RdMem(0x3C00u + at, 16) || endedBy(boxes0);
            if (!reported) {
                equal = std::equal(l.RdBuf.begin(), l.RdBuf.begin() + 16, ref.code.begin() + at);
                ++compared[kind];
            }
        } else if (kind == 1) {
            link::Link::Operation op(l, kNames[kind]);
            reported = !l.RdMem(0x3C00u + at, 16) || endedBy(boxes0);
            if (!reported) {
                equal = std::equal(l.RdBuf.begin(), l.RdBuf.begin() + 16, ref.code.begin() + at);
                ++compared[kind];
            }
        } else if (kind == 2) {
            s.code = ref.code;
            s.run->btnStart_Click();
            reported = endedBy(boxes0) || !s.run->DbgRunning;
            for (size_t k = 0; k < ref.steps.size() && !reported && s.run->DbgRunning && equal; ++k) {
                const size_t b = s.line.ui.messages.size();
                s.run->btnStep_Click();
                reported = endedBy(b);
                if (reported) break;  // said so: this step's values are not the target's
                equal = s.run->LeaRegBuf == ref.steps[k];
                ++compared[kind];
            }
            s.run->btnAbrt_Click();
        } else if (kind == 3) {
            s.code = ref.code;
            s.run->btnStart_Click();
            reported = endedBy(boxes0) || !s.run->DbgRunning;
            if (!reported) {
                s.run->btnNumStep_Click("1000");
                reported = endedBy(boxes0);
            }
            if (!reported) {
                equal = s.run->LeaRegBuf == ref.end;
                ++compared[kind];
            }
            s.run->btnAbrt_Click();
        } else {
            l.DnLdAccFkt();
            reported = endedBy(boxes0);
            if (!reported) {
                equal = l.AccFktLoaded;
                ++compared[kind];
            }
        }
        const long newBoxes = static_cast<long>(s.line.ui.messages.size() - boxes0);
        const long newLogs = static_cast<long>(s.line.ui.logs.size() - logs0);
        ++ops;
        ++perKind[kind];
        if (took.elapsed() > kHangMs) ++hangs;
        if (reported) {
            ++failed;
            ++failedKind[kind];
            boxes += newBoxes;
            logLines += newLogs;
        } else if (!equal) {
            ++silentlyWrong;
            std::printf("silently wrong: %s at round %d\n", kNames[kind], round);
        }
    }
    s.line.stop();

    // A clean line afterwards: the same debug run as the reference.
    Reference after;
    const bool cleanAfter = takeReference(after) && after.steps == ref.steps && after.end == ref.end;

    std::printf("soak: %ld s at 115200 baud, %g %% dropped, %g %% corrupted\n", seconds, percent, percent);
    std::printf("operations: %ld, failures reported: %ld\n", ops, failed);
    for (int k = 0; k < kKinds; ++k)
        std::printf("  %-12s %6ld operations, %6ld failures reported, %6ld values compared\n", kNames[k], perKind[k],
                    failedKind[k], compared[k]);
    std::printf("message boxes per failed operation: %.2f\n", failed ? double(boxes) / double(failed) : 0.0);
    std::printf("log lines per failed operation: %.2f\n", failed ? double(logLines) / double(failed) : 0.0);
    std::printf("values silently wrong: %ld\n", silentlyWrong);
    std::printf("hangs: %ld\n", hangs);
    std::printf("clean line afterwards gives the reference debug run: %s\n", cleanAfter ? "yes" : "no");
    // A soak that compared no multi-step has shown nothing of the longest
    // operation: it fails.
    if (compared[3] == 0) std::printf("no multi-step completed: nothing of it was compared\n");
    return silentlyWrong == 0 && hangs == 0 && cleanAfter && compared[3] > 0 ? 0 : 1;
}
