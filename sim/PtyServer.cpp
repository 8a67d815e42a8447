#include "sim/PtyServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kiv::sim {

namespace {

std::string systemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

timespec toTimespec(Nanos d) {
    return {static_cast<time_t>(d.count() / 1'000'000'000), static_cast<long>(d.count() % 1'000'000'000)};
}

}  // namespace

PtyServer::~PtyServer() { closeMaster(); }

void PtyServer::closeMaster() {
    if (m_master >= 0) ::close(m_master);
    m_master = -1;
}

bool PtyServer::open(std::string& error) {
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0) {
        error = systemError("cannot create a pseudo-terminal");
        return false;
    }
    char name[128];
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0 || ptsname_r(m_master, name, sizeof name) != 0) {
        error = systemError("cannot unlock the pseudo-terminal");
        closeMaster();
        return false;
    }
    m_path = name;
    // Raw mode is set from the terminal's side and stays set after that side
    // is closed. Closing it also makes the line start as "nobody listening".
    const int side = ::open(m_path.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    if (side < 0 || tcgetattr(side, &t) != 0) {
        error = systemError("cannot open ") + m_path;
        if (side >= 0) ::close(side);
        closeMaster();
        return false;
    }
    cfmakeraw(&t);
    tcsetattr(side, TCSANOW, &t);
    ::close(side);
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    return true;
}

// Closing the terminal discards what the program has not read yet; a serial
// line that closes after its last answer has delivered that answer, so the
// program gets up to a second to read it.
// What a program left unread stays in the terminal for the next one; only
// the terminal's own side can discard it.
void PtyServer::dropUnread() {
    const int side = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (side < 0) return;
    tcflush(side, TCIFLUSH);
    ::close(side);
}

void PtyServer::waitUntilRead() {
    const int side = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (side < 0) return;
    // The terminal hands written characters on to its reader asynchronously,
    // so a count of 0 right after the write may not mean "read" yet.
    tcdrain(m_master);
    for (int i = 0; i < 200; ++i) {
        usleep(5000);
        int unread = 0;
        if (ioctl(side, FIONREAD, &unread) != 0 || unread == 0) break;
    }
    ::close(side);
}

PtyServer::End PtyServer::serve(SimAgent& agent, const LineOptions& options, const std::atomic<bool>& stop,
                                std::string& error) {
    using Clock = std::chrono::steady_clock;
    constexpr Nanos kIdleWait = std::chrono::milliseconds(10);
    constexpr Nanos kEarly = std::chrono::microseconds(200);

    // Wake-ups on time: the default slack lets a timed wait end up to 50
    // microseconds late, a fifth of a character at 256000 baud.
#ifdef PR_SET_TIMERSLACK
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    SimLine line(agent, options);
    const Clock::time_point start = Clock::now();
    const auto now = [&] { return std::chrono::duration_cast<Nanos>(Clock::now() - start); };
    std::string pending;
    bool listener = false;
    End end = End::Stopped;

    while (!stop.load()) {
        // The last stretch before a burst ends is waited out here: a timed
        // wake-up of the system may come late by more than that.
        if (const auto due = line.burstEnd(); due && *due - now() <= kEarly) {
            while (now() < *due) {
            }
        }
        pending += line.toPc(now());
        if (!listener) pending.clear();
        while (!pending.empty()) {
            const ssize_t n = ::write(m_master, pending.data(), pending.size());
            if (n > 0) {
                if (tap) tap(true, std::string_view(pending).substr(0, static_cast<size_t>(n)));
                pending.erase(0, static_cast<size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;  // the program does not read: keep the rest for later
            }
        }
        if (line.closed() && pending.empty()) {
            waitUntilRead();
            end = End::LineClosed;
            break;
        }

        // The server wakes when a burst on the line ends (a request, when
        // the agent sees it whole; an answer, when its last character has
        // left), or every 10 ms meanwhile, and hands over everything whose
        // time has come: an answer is complete exactly when a character-by-
        // character line completes it, never before.
        Nanos wait = kIdleWait;
        if (const auto due = line.burstEnd()) wait = std::clamp(*due - kEarly - now(), Nanos{0}, kIdleWait);
        const timespec ts = toTimespec(wait);
        pollfd p{m_master, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
        if (ppoll(&p, 1, &ts, nullptr) < 0) {
            if (errno == EINTR) continue;
            error = systemError("poll");
            end = End::Failed;
            break;
        }
        if (p.revents & POLLHUP) {
            // Nobody has the terminal open. Drop what the last program left
            // unread; poll reports the hang-up at once, so wait here instead.
            if (listener) dropUnread();
            listener = false;
            const timespec idle = toTimespec(kIdleWait);
            ppoll(nullptr, 0, &idle, nullptr);
            continue;
        }
        listener = true;
        if (p.revents & POLLIN) {
            char buf[4096];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n > 0) {
                if (tap) tap(false, std::string_view(buf, static_cast<size_t>(n)));
                line.fromPc(std::string_view(buf, static_cast<size_t>(n)), now());
            }
        }
    }
    closeMaster();
    return end;
}

}  // namespace kiv::sim
