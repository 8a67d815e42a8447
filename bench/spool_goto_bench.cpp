// Go-to across a long spool file: a recorded run of 100,000 steps, then one
// go-to from the first record to record 100,000 in the viewer. The replay
// applies every record on the way but draws nothing until it arrives; this
// prints the time of the go-to and its ratio to a one-second budget, and
// the writer's time per record.

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "spool/SpoolReplay.h"
#include "spool/SpoolWriter.h"

using namespace kiv;
using Clock = std::chrono::steady_clock;

int main() {
    const auto path = (std::filesystem::temp_directory_path() / "kiv_goto_bench.spl").string();
    constexpr int kSteps = 100000;
    std::array<uint8_t, 1024> code{};
    lea::LeaPerImage per{};
    lea::LeaRegImage reg{};
    spool::SpoolWriter w;
    auto t0 = Clock::now();
    if (!w.create(path, "kiv_goto_bench.spl", "12-12-2026", "12:00:00", 0x3C00, per, 0, code)) return 1;
    uint16_t off = 0;
    for (int k = 1; k <= kSteps; ++k) {
        const auto prev = reg;
        lea::setWord16(reg, lea::reg::kPC, static_cast<uint16_t>(0x0F00 + k % 200));
        lea::setWord32(reg, lea::reg::kBA0, static_cast<uint32_t>(k));
        if (!w.writeStepRecord(per, per, reg, prev, code, 0x3C00, off)) return 1;
    }
    if (!w.writeClosingRecord()) return 1;
    const double writeUs = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / kSteps;

    spool::SpoolReplay r;
    std::string error;
    if (!r.openViewer(path, error)) return 1;
    t0 = Clock::now();
    const auto m = r.goTo(kSteps, spool::ReplayContext{});
    const double gotoMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::filesystem::remove(path);
    if (!m.ok || r.currentCount() != kSteps || lea::word32(r.SplRegBuf, lea::reg::kBA0) != kSteps) return 1;
    std::printf("spool writer: %.2f us per record (%d records, flushed each)\n", writeUs, kSteps);
    std::printf("spool go-to first -> record %d: %.1f ms, ratio to 1 s budget %.3f\n", kSteps, gotoMs, gotoMs / 1000.0);
    return 0;
}
