// How close kivsim's paced line comes to a real one: reads of 256 bytes over
// its pseudo-terminal, timed against the line time their characters need
// (10 bits each, request and answer). Prints one ratio per baud rate; 1.00
// is a perfect line, a little above it the cost of the host.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "sim/PtyServer.h"
#include "sim/SimMachine.h"

using namespace kiv::sim;

namespace {

std::string withSum(std::string s) {
    unsigned sum = 0;
    for (char c : s) sum += static_cast<unsigned char>(c);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum & 0xFF);
    return s + digits;
}

// Seconds for `reads` reads of 256 bytes, or a negative value on failure.
double timeReads(uint32_t baud, int reads) {
    const auto machine = makeSimMachine();
    AgentOptions agentOptions;
    agentOptions.startMode = AgentMode::Debug;
    agentOptions.tickPeriod = std::chrono::milliseconds(0);
    SimAgent agent(*machine, agentOptions);
    PtyServer server;
    std::string error;
    if (!server.open(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return -1;
    }
    LineOptions line;
    line.baud = baud;
    std::atomic<bool> stop{false};
    std::thread serving([&] { server.serve(agent, line, stop, error); });

    double seconds = -1;
    const int fd = open(server.path().c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    if (fd >= 0 && tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
        usleep(100'000);  // the power-up frame has left, kivsim sees the reader
        tcflush(fd, TCIFLUSH);
        const auto start = std::chrono::steady_clock::now();
        bool ok = true;
        for (int i = 0; i < reads && ok; ++i) {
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
        }
        if (ok) seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        close(fd);
    }
    stop = true;
    serving.join();
    return seconds;
}

}  // namespace

int main() {
    constexpr int kReads = 20;
    for (uint32_t baud : {115200u, 256000u}) {
        const double lineTime = kReads * (15.0 + 529.0) * 10.0 / baud;
        const double measured = timeReads(baud, kReads);
        if (measured < 0) return 1;
        std::printf("%u baud: %d reads of 256 bytes in %.1f ms, line time %.1f ms, ratio %.3f\n", baud, kReads,
                    measured * 1000, lineTime * 1000, measured / lineTime);
    }
    return 0;
}
