#pragma once
// A pseudo-terminal pair for the tests of what goes over a serial line: the
// slave end, in raw mode, is the device a port opens by `name`; the test
// reads and writes the master end (non-blocking). Closed when it goes.

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QString>
#include <string>

namespace kiv::test {

class PtyPair {
public:
    PtyPair() = default;
    ~PtyPair() { close(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // False where no pseudo-terminal can be opened.
    bool open() {
        char path[256] = {};
        if (openpty(&master, &slave, path, nullptr, nullptr) != 0) return false;
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        name = QString::fromLocal8Bit(path);
        return true;
    }
    void close() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
        master = slave = -1;
    }
    // What the far end has received so far.
    std::string readMaster() const {
        std::string got;
        char buf[256];
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
        return got;
    }

    int master = -1, slave = -1;
    QString name;
};

}  // namespace kiv::test
