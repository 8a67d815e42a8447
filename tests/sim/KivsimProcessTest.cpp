// kivsim as a user starts it: a separate process serving a pseudo-terminal.
// Unpaced (--baud 0); every wait is bounded.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "sim/SimMachine.h"
#include "tests/sim/LinkText.h"

extern char** environ;

using namespace kiv::sim;
using namespace kiv::sim::test;

namespace {

using Clock = std::chrono::steady_clock;

class Kivsim {
public:
    // `errPath`: where kivsim's stderr goes; empty leaves it to the test's.
    explicit Kivsim(std::vector<std::string> args, const std::string& errPath = {}) {
        args.insert(args.begin(), KIVSIM_EXE);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (!errPath.empty())
            posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&m_pid, KIVSIM_EXE, &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string path;
        char c = 0;
        pollfd p{out[0], POLLIN, 0};
        while (m_pid > 0 && poll(&p, 1, 5000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') path += c;
        close(out[0]);
        m_path = path;
        if (!path.empty()) openTerminal();
    }
    ~Kivsim() {
        if (m_fd >= 0) close(m_fd);
        if (m_pid > 0 && exitStatus(0) == kRunning) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    bool serving() const { return m_fd >= 0; }
    // Closes the terminal, gives kivsim `ms` to notice, and opens it again.
    void reopen(int ms) {
        close(m_fd);
        poll(nullptr, 0, ms);
        openTerminal();
    }
    bool waitReadable(int ms) {
        pollfd p{m_fd, POLLIN, 0};
        return poll(&p, 1, ms) > 0;
    }
    void send(std::string_view s) { ASSERT_EQ(write(m_fd, s.data(), s.size()), static_cast<ssize_t>(s.size())); }

    // Reads until `done` holds for what came, the line hangs up, or `ms` pass.
    std::string readUntil(const std::function<bool(const std::string&)>& done, int ms) {
        std::string got;
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (!done(got) && !m_hungUp && Clock::now() < end) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            char buf[512];
            const ssize_t n = read(m_fd, buf, sizeof buf);
            if (n > 0) {
                got.append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EAGAIN) {
                m_hungUp = true;
            }
        }
        return got;
    }
    std::string readUntilFound(const std::string& text, int ms) {
        return readUntil([&](const std::string& s) { return s.find(text) != std::string::npos; }, ms);
    }
    bool hungUp() const { return m_hungUp; }

    static constexpr int kRunning = -1;
    // The exit status once the process has ended within `ms`, else kRunning.
    int exitStatus(int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        do {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(5000);
        } while (Clock::now() < end);
        return kRunning;
    }
    int stop(int ms) {
        kill(m_pid, SIGTERM);
        return exitStatus(ms);
    }

private:
    void openTerminal() {
        m_fd = open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t{};
        if (m_fd >= 0 && tcgetattr(m_fd, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(m_fd, TCSANOW, &t);
        }
    }

    std::string m_path;
    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_hungUp = false;
};

std::string vFrame(TargetMachine& m, uint32_t adr, uint32_t count) {
    std::string f = withSum("V0A" + hex(adr, 6) + hex(count, 4));
    for (uint32_t i = 0; i < count; ++i) f += hex(m.readByte(adr + i), 2);
    return withSum(f);
}

TEST(KivsimProcess, AnswersOnItsPseudoTerminal) {
    Kivsim sim({"--baud", "0"});
    ASSERT_TRUE(sim.serving());
    sim.send("\x13");
    EXPECT_NE(sim.readUntilFound("-008D", 2000).find("-008D"), std::string::npos);
    // The device descriptor, as the simulated device holds it.
    const std::string descriptor = vFrame(*makeSimMachine(), 0x1A00, 20);
    sim.send("R0A001A000014BA");
    EXPECT_NE(sim.readUntilFound(descriptor, 2000).find(descriptor), std::string::npos);
    sim.send("?");
    EXPECT_NE(sim.readUntilFound("L06KivSim05", 2000).find("L06KivSim05"), std::string::npos);
    EXPECT_EQ(sim.stop(2000), 0);
}

TEST(KivsimProcess, FaultyLineGivesNaksAndTimeOutsButNeverHangs) {
    Kivsim sim({"--baud", "0", "--mode", "debug", "--life-tick-ms", "0", "--seed", "3", "--drop-rate", "0.02",
                "--corrupt-rate", "0.02"});
    ASSERT_TRUE(sim.serving());
    const auto machine = makeSimMachine();
    std::vector<std::string> naks;
    for (unsigned code : {1, 2, 5, 6, 7, 10}) naks.push_back(nak(code));
    const auto anyNak = [&](const std::string& s) {
        return std::any_of(naks.begin(), naks.end(), [&](const std::string& n) { return s.find(n) != std::string::npos; });
    };
    int answered = 0, refused = 0, timedOut = 0;
    for (uint32_t i = 0; i < 30; ++i) {
        const uint32_t adr = 0x1A00 + i % 20;
        const std::string reply = vFrame(*machine, adr, 1);
        sim.send(withSum("R0A" + hex(adr, 6) + "0001"));
        // Waits as the controller does, but gives up early on a NAK.
        const std::string got = sim.readUntil(
            [&](const std::string& s) { return s.find(reply) != std::string::npos || anyNak(s); }, 80);
        if (got.find(reply) != std::string::npos) {
            ++answered;
        } else if (anyNak(got)) {
            ++refused;
        } else {
            ++timedOut;
        }
    }
    EXPECT_GT(answered, 0);
    EXPECT_GT(refused, 0);
    EXPECT_GT(timedOut, 0);
    EXPECT_EQ(sim.stop(2000), 0);
}

TEST(KivsimProcess, WhatOneProgramLeftUnreadDoesNotReachTheNext) {
    Kivsim sim({"--baud", "0", "--mode", "debug", "--life-tick-ms", "0"});
    ASSERT_TRUE(sim.serving());
    sim.send("?");
    ASSERT_TRUE(sim.waitReadable(2000));  // the answer is there, left unread
    sim.reopen(50);                       // kivsim looks for hang-ups every 10 ms
    sim.send("\x13");
    EXPECT_EQ(sim.readUntilFound("-008D", 2000), "-008D");
}

TEST(KivsimProcess, AgentTraceShowsWhatTheAgentReceivedAndAnswered) {
    char errPath[] = "/tmp/kivsim-trace-XXXXXX";
    const int errFd = mkstemp(errPath);
    ASSERT_GE(errFd, 0);
    close(errFd);
    const std::string descriptor = vFrame(*makeSimMachine(), 0x1A00, 20);
    {
        Kivsim sim({"--baud", "0", "--mode", "debug", "--life-tick-ms", "0", "--agent-trace"}, errPath);
        ASSERT_TRUE(sim.serving());
        sim.send("R0A001A000014BA");
        EXPECT_NE(sim.readUntilFound(descriptor, 2000).find(descriptor), std::string::npos);
        sim.send("\x11");
        EXPECT_NE(sim.readUntilFound("*008A", 2000).find("*008A"), std::string::npos);
        EXPECT_EQ(sim.stop(2000), 0);
    }
    std::ifstream err(errPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(err, line);) lines.push_back(line);
    std::remove(errPath);
    // Each line: the target time in seconds, the direction, the characters.
    const std::vector<std::string> want = {"> -008D", "< R0A001A000014BA", "> " + descriptor, "< <DC1>", "> *008A"};
    ASSERT_EQ(lines.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const size_t dot = lines[i].find('.');
        const size_t blank = lines[i].find(' ');
        EXPECT_TRUE(dot > 0 && dot != std::string::npos && blank == dot + 7 &&
                    lines[i].find_first_not_of("0123456789.") == blank)
            << lines[i];
        EXPECT_EQ(lines[i].substr(blank + 1), want[i]);
    }
}

TEST(KivsimProcess, ClosesTheLineAfterTheGivenFrames) {
    Kivsim sim({"--baud", "0", "--mode", "debug", "--close-after", "1"});
    ASSERT_TRUE(sim.serving());
    const std::string descriptor = vFrame(*makeSimMachine(), 0x1A00, 20);
    sim.send("R0A001A000014BA");
    EXPECT_NE(sim.readUntilFound(descriptor, 2000).find(descriptor), std::string::npos);
    sim.readUntil([](const std::string&) { return false; }, 2000);
    EXPECT_TRUE(sim.hungUp());
    EXPECT_EQ(sim.exitStatus(2000), 0);
}

}  // namespace
