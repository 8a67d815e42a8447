// A recording of a million steps: a spool file of 1,000,000 records written
// by the recorder, then opened in the viewer (time, and the peak memory
// against the file's size), go-to from the first record to the last and
// back to record 1 through the record index, and kivctl spool --replay of
// the whole file as a process of its own (time and peak memory).
//
// Usage: spool_goto_bench [KIVCTL] [--records N]

#include <sys/resource.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "Figure.h"
#include "spool/SpoolReplay.h"
#include "spool/SpoolWriter.h"

using namespace kiv;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Every step changes the PC, BA0, AR0, AR1 and IR0: five R: lines, about
// 150 bytes a record.
bool record(const std::string& path, int steps) {
    std::array<uint8_t, 1024> code{};
    for (size_t i = 0; i < code.size(); ++i) code[i] = static_cast<uint8_t>(i * 13);
    lea::LeaPerImage per{};
    lea::LeaRegImage reg{};
    spool::SpoolWriter w;
    if (!w.create(path, "kiv_goto_bench.spl", "12-12-2026", "12:00:00", 0x3C00, per, 0, code)) return false;
    uint16_t off = 0;
    for (int k = 1; k <= steps; ++k) {
        const auto prev = reg;
        lea::setWord16(reg, lea::reg::kPC, static_cast<uint16_t>(0x0F00 + k % 200));
        lea::setWord32(reg, lea::reg::kBA0, static_cast<uint32_t>(k));
        lea::setWord16(reg, lea::reg::kAR0, static_cast<uint16_t>(2 * k));
        lea::setWord16(reg, lea::reg::kAR1, static_cast<uint16_t>(3 * k + 1));
        lea::setWord16(reg, lea::reg::kIR0, static_cast<uint16_t>(5 * k + 2));
        if (!w.writeStepRecord(per, per, reg, prev, code, 0x3C00, off)) return false;
    }
    return w.writeClosingRecord();
}

// kivctl spool --replay FILE as a process: seconds and peak bytes, or a
// negative time when it did not end with status 0.
std::pair<double, double> replayProcess(const std::string& kivctl, const std::string& path) {
    const auto t0 = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 1);
        execl(kivctl.c_str(), kivctl.c_str(), "spool", "--replay", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage u{};
    if (child < 0 || wait4(child, &status, 0, &u) != child) return {-1, 0};
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return {ok ? seconds : -1, static_cast<double>(u.ru_maxrss) * 1024.0};
}

}  // namespace

int main(int argc, char** argv) {
    std::string kivctl;
    int steps = 1'000'000;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--records") == 0 && k + 1 < argc) steps = std::atoi(argv[++k]);
        else kivctl = argv[k];
    }
    const auto path = (std::filesystem::temp_directory_path() / ("kiv_goto_bench_" + std::to_string(getpid()) + ".spl")).string();
    auto t0 = Clock::now();
    if (!record(path, steps)) return 1;
    const double writeUs = msSince(t0) * 1000.0 / steps;
    const double fileBytes = static_cast<double>(std::filesystem::file_size(path));
    std::printf("spool file: %d step records, %.1f MB, written at %.2f us a record (flushed each)\n", steps,
                fileBytes / 1e6, writeUs);

    const double peakBefore = bench::peakBytes();
    spool::SpoolReplay r;
    std::string error;
    t0 = Clock::now();
    double cpu0 = bench::threadCpuMs();
    if (!r.openViewer(path, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const double openMs = msSince(t0), openCpu = bench::threadCpuMs() - cpu0;
    const double grown = bench::peakBytes() - peakBefore;
    std::printf("record index: %zu records, %zu checkpoints, %.1f MB\n", r.index().size(), r.index().checkpoints().size(),
                static_cast<double>(r.index().memoryBytes()) / 1e6);
    bench::figure("viewer: open the file (read it, index it)", openMs, 300, "ms");
    std::printf("  (CPU time of the open: %.1f ms)\n", openCpu);
    bench::figure("viewer: peak memory the open added, x the file's size", grown / fileBytes, 1.1, "x");

    const spool::ReplayContext viewer;
    t0 = Clock::now();
    auto m = r.goTo(steps, viewer);
    const double toLast = msSince(t0);
    if (!m.ok || r.currentCount() != steps || lea::word32(r.SplRegBuf, lea::reg::kBA0) != static_cast<uint32_t>(steps)) {
        std::fprintf(stderr, "go-to the last record failed: %s\n", m.error.c_str());
        return 1;
    }
    bench::figure("go-to from the first record to the last", toLast, 20, "ms");
    t0 = Clock::now();
    m = r.goTo(2, viewer);
    const double toFirst = msSince(t0);
    if (!m.ok || r.currentCount() != 1 || lea::word32(r.SplRegBuf, lea::reg::kBA0) != 1) return 1;
    bench::figure("go-to back to record 1", toFirst, 20, "ms");
    // Any record from any other: the slowest of 50.
    std::mt19937 rng(1);
    double worst = 0, worstCpu = 0;
    for (int k = 0; k < 50; ++k) {
        const long long t = 1 + static_cast<long long>(rng() % static_cast<unsigned>(steps));
        t0 = Clock::now();
        cpu0 = bench::threadCpuMs();
        m = r.goTo(t, viewer);
        worst = std::max(worst, msSince(t0));
        worstCpu = std::max(worstCpu, bench::threadCpuMs() - cpu0);
        if (!m.ok) return 1;
    }
    bench::figure("go-to between 50 records at random, the slowest", worst, 20, "ms");
    std::printf("  (the most CPU time one of them took: %.2f ms)\n", worstCpu);
    r.close();

    if (!kivctl.empty()) {
        const auto [seconds, peak] = replayProcess(kivctl, path);
        if (seconds < 0) {
            std::fprintf(stderr, "kivctl spool --replay failed\n");
            std::filesystem::remove(path);
            return 1;
        }
        std::printf("kivctl spool --replay: %d records forward and back twice in %.1f s\n", steps, seconds);
        bench::figure("kivctl spool --replay: peak memory, x the file's size", peak / fileBytes, 2.0, "x");
    }
    std::filesystem::remove(path);
    return 0;
}
