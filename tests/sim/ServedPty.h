#pragma once
// kivsim's line on a pseudo-terminal, served in a thread of its own by an
// agent in Debug-Mode without ticks, opened raw with the power-up frame read
// away: what the pacing test and the pacing bench exchange frames with.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "sim/PtyServer.h"
#include "sim/SimAgent.h"
#include "sim/SimMachine.h"

namespace kiv::sim::test {

class ServedPty {
public:
    explicit ServedPty(uint32_t baud) : m_machine(makeSimMachine()) {
        AgentOptions agentOptions;
        agentOptions.startMode = AgentMode::Debug;
        agentOptions.tickPeriod = std::chrono::milliseconds(0);
        m_agent = std::make_unique<SimAgent>(*m_machine, agentOptions);
        if (!m_server.open(m_error)) return;
        LineOptions line;
        line.baud = baud;
        m_serving = std::thread([this, line] { m_server.serve(*m_agent, line, m_stop, m_serveError); });
        const int fd = ::open(m_server.path().c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        if (fd < 0 || tcgetattr(fd, &t) != 0) {
            m_error = m_server.path() + ": cannot be opened raw";
            if (fd >= 0) ::close(fd);
            return;
        }
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
        usleep(100'000);  // the power-up frame has left, kivsim sees the reader
        tcflush(fd, TCIFLUSH);
        m_fd = fd;
    }
    ~ServedPty() {
        if (m_fd >= 0) ::close(m_fd);
        m_stop = true;
        if (m_serving.joinable()) m_serving.join();
    }
    ServedPty(const ServedPty&) = delete;
    ServedPty& operator=(const ServedPty&) = delete;

    // The terminal's descriptor; -1 when it could not be opened (error() says why).
    int fd() const { return m_fd; }
    const std::string& error() const { return m_error; }

private:
    std::unique_ptr<SimMachine> m_machine;
    std::unique_ptr<SimAgent> m_agent;
    PtyServer m_server;
    std::atomic<bool> m_stop{false};
    std::string m_error, m_serveError;
    std::thread m_serving;
    int m_fd = -1;
};

}  // namespace kiv::sim::test
