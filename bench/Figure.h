#pragma once
// One figure of make bench beside its target: what was measured, the target,
// their ratio (measured / target; at most 1.00 is met where the target is a
// limit, at least 1.00 where it is a floor) and whether it was met.

#include <sys/resource.h>

#include <cstdio>
#include <ctime>

namespace kiv::bench {

// A target the measured value must stay at or below.
inline void figure(const char* name, double measured, double target, const char* unit) {
    std::printf("%-58s %10.3f %-3s target <= %8.3f %-3s ratio %6.3f  %s\n", name, measured, unit, target, unit,
                measured / target, measured <= target ? "met" : "NOT met");
    std::fflush(stdout);
}

// A target the measured value must reach (a floor).
inline void floorFigure(const char* name, double measured, double target, const char* unit) {
    std::printf("%-58s %10.3f %-3s target >= %8.3f %-3s ratio %6.3f  %s\n", name, measured, unit, target, unit,
                measured / target, measured >= target ? "met" : "NOT met");
    std::fflush(stdout);
}

// CPU time of this thread, in milliseconds: on a shared machine the wall
// time of a short piece of work includes other programs' turns.
inline double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The peak resident size of this process so far, in bytes.
inline double peakBytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) * 1024.0;
}

}  // namespace kiv::bench
