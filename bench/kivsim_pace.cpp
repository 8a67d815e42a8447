// How close kivsim's paced line comes to a real one: reads of 256 bytes over
// its pseudo-terminal, each exchange timed against the line time its
// characters need (10 bits each, request and answer). Per baud rate: the
// whole run's ratio to the line time (never below 1.00: kivsim is never
// faster than a line), and the time kivsim adds to an exchange, the median
// of the exchanges (one late wake-up on a shared machine moves the total,
// not the median) against 0.1 ms.

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "Figure.h"
#include "tests/sim/LinkText.h"
#include "tests/sim/ServedPty.h"

using kiv::sim::test::withSum;

namespace {

// Seconds for each of `reads` reads of 256 bytes; empty on failure.
std::vector<double> timeReads(uint32_t baud, int reads) {
    kiv::sim::test::ServedPty pty(baud);
    std::vector<double> seconds;
    const int fd = pty.fd();
    if (fd < 0) {
        std::fprintf(stderr, "%s\n", pty.error().c_str());
        return {};
    }
    bool ok = true;
    for (int i = 0; i < reads && ok; ++i) {
        const auto start = std::chrono::steady_clock::now();
        char adr[8];
        std::snprintf(adr, sizeof adr, "%06X", 0x4000 + 256 * i);
        const std::string request = withSum("R0A" + std::string(adr) + "0100");
        ok = write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size());
        size_t got = 0;
        while (ok && got < 529) {  // "V0A" address count checksum, 512 digits, checksum
            pollfd p{fd, POLLIN, 0};
            char buf[1024];
            ok = poll(&p, 1, 2000) > 0;
            const ssize_t n = ok ? read(fd, buf, sizeof buf) : -1;
            ok = n > 0;
            got += ok ? static_cast<size_t>(n) : 0;
        }
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (!ok) seconds.clear();
    return seconds;
}

}  // namespace

int main() {
    constexpr int kReads = 20;
    for (uint32_t baud : {115200u, 256000u}) {
        const double lineTime = (15.0 + 529.0) * 10.0 / baud;  // one exchange
        std::vector<double> measured = timeReads(baud, kReads);
        if (measured.empty()) return 1;
        const double total = std::accumulate(measured.begin(), measured.end(), 0.0);
        std::sort(measured.begin(), measured.end());
        std::printf("%u baud: %d reads of 256 bytes in %.1f ms, line time %.1f ms, fastest exchange %.3f ms of %.3f\n",
                    baud, kReads, total * 1000, kReads * lineTime * 1000, measured.front() * 1000, lineTime * 1000);
        const std::string name = std::to_string(baud) + " baud: pace, x the line time (never faster)";
        kiv::bench::floorFigure(name.c_str(), total / (kReads * lineTime), 1.0, "x");
        const std::string added = std::to_string(baud) + " baud: time kivsim adds to an exchange (median)";
        kiv::bench::figure(added.c_str(), (measured[measured.size() / 2] - lineTime) * 1000, 0.1, "ms");
    }
    return 0;
}
