#include "cli/PosixSerial.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "link/SerialSettings.h"

namespace kiv::cli {

bool PosixSerial::open() {
    close();
    m_lost = m_hangUpSeen = false;
    m_fd = ::open(m_device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0) {
        m_error = std::strerror(errno);
        return false;
    }
    termios t{};
    if (tcgetattr(m_fd, &t) != 0) {
        m_error = std::strerror(errno);
        close();
        return false;
    }
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(m_fd, TCSANOW, &t) != 0 || !applyBaud()) {
        m_error = std::strerror(errno);
        close();
        return false;
    }
    // What the line held before we opened it belongs to nobody.
    tcflush(m_fd, TCIOFLUSH);
    m_error.clear();
    return true;
}

bool PosixSerial::applyBaud() {
    if (m_baud != 115200) return setCustomBaud(m_fd, m_baud);
    termios t{};
    if (tcgetattr(m_fd, &t) != 0) return false;
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
    return tcsetattr(m_fd, TCSANOW, &t) == 0;
}

void PosixSerial::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

// A line that hung up stays readable for ever: left open, every wait would
// wake at once and spin until its time-out.
void PosixSerial::hangUp() {
    close();
    m_lost = true;
}

void PosixSerial::write(std::string_view chars) {
    while (m_fd >= 0 && !chars.empty()) {
        const ssize_t n = ::write(m_fd, chars.data(), chars.size());
        if (n > 0) {
            chars.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            hangUp();
            return;
        }
    }
}

std::string PosixSerial::readAll() {
    std::string got;
    char buf[4096];
    while (m_fd >= 0) {
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) break;  // nothing more now
        else {
            // EIO once kivsim's side closed: the line is gone. What came
            // before it is still handed on.
            hangUp();
            break;
        }
    }
    return got;
}

void PosixSerial::setSettings(std::string_view settings) {
    const auto s = link::parseSerialSettings(settings);
    if (!s) return;
    m_baud = s->baud;
    if (m_fd >= 0) applyBaud();
}

bool PosixSerial::waitReadable(int ms) {
    if (m_fd < 0) return false;
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        // A hung-up line polls readable for ever and reads as empty. What
        // it still held (the answer sent just before kivsim closed) is read
        // first; the next wait finds the hang-up again and closes the line.
        if (m_hangUpSeen) {
            hangUp();
            return false;
        }
        m_hangUpSeen = true;
        return true;
    }
    return (p.revents & POLLIN) != 0;
}

}  // namespace kiv::cli
