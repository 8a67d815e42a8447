// What the debugger window's drawing costs a step: the listing (dispCode),
// the registers (DispReg) and the highlight (PutCCursor) as a multi-step
// calls them, then the repaint of the next display frame, offscreen. CPU
// time of this thread, so other programs on the machine do not count.
// Also a code edit (one listing row drawn anew) and the window drawn whole.

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "Figure.h"
#include "debugger/DebuggerWindow.h"
#include "debugger/Listing.h"
#include "debugger/RegView.h"
#include "support/SimRig.h"

using namespace kiv;
using namespace kiv::debugger;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    test::SimRig sim;
    std::array<uint8_t, 1024> code{};
    // A parallel instruction on every other row: the widest listing there is.
    for (size_t i = 0; i < code.size(); i += 4) {
        const uint32_t w = i % 8 ? 0x0000E2FFu : 0xB0000105u;
        for (size_t k = 0; k < 4; ++k) code[i + k] = static_cast<uint8_t>(w >> (8 * k));
    }
    DebugSettings settings;
    link::LeaCmdTable labels;
    DebugRun run(sim.link, sim.ui, code, settings);
    {
        std::ifstream in(KIV_DATA_DIR "/LRegDef.def", std::ios::binary);
        std::vector<std::string> problems;
        if (in) run.Defs = loadRegDefs(in, "LRegDef.def", problems);
    }
    DebuggerWindow win(run, sim.ui, code, labels);
    win.show();
    app.processEvents();

    // A step of a multi-step at 256000 baud takes about 18 ms on the wire;
    // meanwhile the event loop runs and the window repaints once.
    constexpr int kSteps = 200;
    constexpr int kWireMs = 18;
    auto step = [&](int k) {
        for (size_t b = 0; b < 6; ++b) run.LeaRegBuf[0x14 + 5 * b] = static_cast<uint8_t>(k * (b + 3));
        setWord16(run.LeaRegBuf, reg::kPC, static_cast<uint16_t>(0x0F00 + k % 60));
        win.dispCode();
        win.DispReg();
        win.PutCCursor(run.cursorLine());
    };
    // Waiting as a link wait does: the event loop sleeps until something happens.
    auto wire = [&] {
        bool done = false;
        QTimer::singleShot(kWireMs, [&done] { done = true; });
        while (!done) app.processEvents(QEventLoop::WaitForMoreEvents);
    };
    double cpu = 0, calls = 0;
    for (int k = 0; k < kSteps; ++k) {
        const double c0 = bench::threadCpuMs();
        step(k);
        const double c1 = bench::threadCpuMs();
        wire();
        cpu += bench::threadCpuMs() - c0;
        calls += c1 - c0;
    }
    bench::figure("drawing a step of a multi-step, CPU (window offscreen)", cpu / kSteps, 1.0, "ms");
    std::printf("  of which the view calls %.3f ms, the repaint %.3f ms\n", calls / kSteps, (cpu - calls) / kSteps);

    cpu = 0;
    for (int k = 0; k < kSteps; ++k) {
        const double c0 = bench::threadCpuMs();
        code[8 * (k % 64)] = static_cast<uint8_t>(k);  // an edited instruction: its row is drawn anew
        step(k);
        wire();
        cpu += bench::threadCpuMs() - c0;
    }
    bench::figure("drawing a step after a code edit, CPU", cpu / kSteps, 1.0, "ms");

    const double c0 = bench::threadCpuMs();
    for (int k = 0; k < 20; ++k) win.repaint();
    std::printf("the whole window painted: %.3f ms CPU\n", (bench::threadCpuMs() - c0) / 20);
    return 0;
}
