// kivsim's line on a pseudo-terminal, in real time: an answer is never
// complete before a serial line could have carried the request and the
// answer, whatever the baud rate (it may be later on a busy machine).
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>

#include "tests/sim/LinkText.h"
#include "tests/sim/ServedPty.h"

using namespace kiv::sim;
using namespace kiv::sim::test;

namespace {

TEST(PtyServer, AnAnswerIsNeverCompleteBeforeTheLineCouldCarryIt) {
    for (const uint32_t baud : {115200u, 256000u}) {
        SCOPED_TRACE(baud);
        ServedPty pty(baud);
        ASSERT_GE(pty.fd(), 0) << pty.error();
        const int fd = pty.fd();
        const std::string request = withSum("R0A0040000100");  // 256 bytes: 529 characters back
        const auto lineTime = std::chrono::nanoseconds((request.size() + 529) * 10'000'000'000ULL / baud);
        for (int k = 0; k < 4; ++k) {
            const auto start = std::chrono::steady_clock::now();
            ASSERT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
            size_t got = 0;
            while (got < 529) {
                pollfd p{fd, POLLIN, 0};
                ASSERT_GT(poll(&p, 1, 5000), 0) << "no answer after " << got << " characters";
                char buf[1024];
                const ssize_t n = read(fd, buf, sizeof buf);
                ASSERT_GT(n, 0);
                got += static_cast<size_t>(n);
            }
            EXPECT_EQ(got, 529U);
            EXPECT_GE(std::chrono::steady_clock::now() - start, lineTime) << "exchange " << k;
        }
    }
}

}  // namespace
