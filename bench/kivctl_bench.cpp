// What a kivctl command costs as a process: CPU time (user and system,
// the program's start included) of kivctl asm with a single-slot and with a
// parallel instruction and of kivctl disasm, the median of 21 calls each;
// and kivctl asm called in one process again and again, as the kivctl fuzz
// target calls it, in calls a second.
//
// Usage: kivctl_bench KIVCTL

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Figure.h"
#include "cli/KivCtl.h"

namespace {

// CPU milliseconds of one run of `args`, or a negative value on failure.
double cpuOfRun(const std::vector<std::string>& args) {
    const pid_t child = fork();
    if (child == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage u{};
    if (child < 0 || wait4(child, &status, 0, &u) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

double medianCpu(const std::vector<std::string>& args) {
    std::vector<double> runs;
    for (int k = 0; k < 21; ++k) {
        const double c = cpuOfRun(args);
        if (c < 0) return -1;
        runs.push_back(c);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

const char* kParallel = "MOVE.L *AR0(IR0)++,BA6 || MOVE.WW *CAR(AA0)++,BA7 || MPYSS A6,A7,BA2<<1 || MOVE.L BA6,BA4";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kivctl_bench KIVCTL\n");
        return 1;
    }
    // kivctl finds CasmDef.def beside itself.
    const std::string kivctl = std::filesystem::absolute(argv[1]).string();
    const double single = medianCpu({kivctl, "asm", "--plain", "MOVE.W #0x1234,IR0"});
    const double parallel = medianCpu({kivctl, "asm", "--plain", kParallel});
    const double disasm = medianCpu({kivctl, "disasm", "10001234"});
    if (single < 0 || parallel < 0 || disasm < 0) {
        std::fprintf(stderr, "kivctl_bench: a kivctl run failed\n");
        return 1;
    }
    kiv::bench::figure("kivctl asm, a single-slot instruction, CPU per call", single, 3, "ms");
    kiv::bench::figure("kivctl asm, a parallel instruction, CPU per call", parallel, 3, "ms");
    std::printf("kivctl disasm, CPU per call (the program's start): %.2f ms\n", disasm);

    // In one process, as the fuzz target calls kivctl: the tables once.
    std::filesystem::current_path(std::filesystem::path(kivctl).parent_path());
    const auto t0 = std::chrono::steady_clock::now();
    int calls = 0;
    for (; calls < 300; ++calls) {
        std::istringstream in;
        std::ostringstream out, err;
        if (kiv::cli::kivctlMain({"asm", "--plain", calls % 2 ? kParallel : "MOVE.W #0x1234,IR0"}, in, out, err) != 0)
            return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    kiv::bench::floorFigure("kivctl asm called in one process, calls a second", calls / seconds, 100, "/s");
    return 0;
}
