// What one redraw of the debugger window costs: the listing (dispCode) and
// the registers (DispReg), computed and painted, offscreen. Prints the time
// per redraw and its ratio to the 5 ms budget a step's redraw may take.

#include <QApplication>
#include <chrono>
#include <cstdio>

#include "debugger/DebuggerWindow.h"
#include "debugger/Listing.h"
#include "debugger/RegView.h"
#include "support/SimRig.h"

using namespace kiv;
using namespace kiv::debugger;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    test::SimRig sim;
    std::array<uint8_t, 1024> code{};
    // A parallel instruction on every row: the widest listing there is.
    for (size_t i = 0; i < code.size(); i += 4) {
        const uint32_t w = i % 8 ? 0x0000E2FFu : 0xB0000105u;
        for (size_t k = 0; k < 4; ++k) code[i + k] = static_cast<uint8_t>(w >> (8 * k));
    }
    DebugSettings settings;
    link::LeaCmdTable labels;
    DebugRun run(sim.link, sim.ui, code, settings);
    DebuggerWindow win(run, sim.ui, code, labels);
    win.show();
    app.processEvents();

    constexpr int kRounds = 300;
    auto perRound = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count() / kRounds; };

    auto t0 = Clock::now();
    for (int k = 0; k < kRounds; ++k) {
        run.LeaRegBuf[0x14] = static_cast<uint8_t>(k);  // something changes every time
        const Listing l = buildListing(code, kCodeRamBase, 0x3C00, 0x3C00, false);
        const auto texts = regTexts(run.LeaPerRegs, run.LeaRegBuf, run.LeaPerPrev, run.LeaRegPrev);
        if (l.rows.size() != 64 || texts.empty()) return 1;
    }
    const double model = perRound(Clock::now() - t0);

    t0 = Clock::now();
    for (int k = 0; k < kRounds; ++k) {
        run.LeaRegBuf[0x14] = static_cast<uint8_t>(k);
        win.dispCode();
        win.DispReg();
        win.repaint();  // paints now, as a step's redraw does
    }
    const double full = perRound(Clock::now() - t0);

    t0 = Clock::now();
    for (int k = 0; k < kRounds; ++k) {
        code[0] = static_cast<uint8_t>(k);  // an edited instruction: the listing is drawn anew
        win.dispCode();
        win.DispReg();
        win.repaint();
    }
    const double edited = perRound(Clock::now() - t0);

    std::printf("redraw model (listing + registers computed): %.3f ms, ratio to 5 ms budget %.3f\n", model, model / 5.0);
    std::printf("redraw after a step (computed and painted offscreen): %.3f ms, ratio to 5 ms budget %.3f\n", full,
                full / 5.0);
    std::printf("redraw after a code edit (listing drawn anew): %.3f ms, ratio to 5 ms budget %.3f\n", edited,
                edited / 5.0);
    return 0;
}
