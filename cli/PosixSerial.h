#pragma once
// The serial line of kivctl: a real board's port or kivsim's pseudo-terminal,
// opened raw (8N1, no flow control) with the POSIX terminal interface, so the
// command line needs no Qt. The link above it is the controller's own.

#include <cstdint>
#include <string>

#include "link/Transport.h"

namespace kiv::cli {

class PosixSerial final : public Transport {
public:
    explicit PosixSerial(std::string device) : m_device(std::move(device)) {}
    ~PosixSerial() override { close(); }
    PosixSerial(const PosixSerial&) = delete;
    PosixSerial& operator=(const PosixSerial&) = delete;

    bool open() override;
    void close() override;
    bool isOpen() const override { return m_fd >= 0; }
    void write(std::string_view chars) override;
    std::string readAll() override;
    // "115200,n,8,1" or "256000,n,8,1"; the baud applies at once when open.
    void setSettings(std::string_view settings) override;

    // Waits up to `ms` milliseconds for received data; true when some came.
    // A hang-up returns at once, with the line closed.
    bool waitReadable(int ms);
    // Why open() failed (the system's text).
    const std::string& error() const { return m_error; }
    const std::string& device() const { return m_device; }
    // The open line went away under us (kivsim ended, the adapter pulled,
    // a hang-up): it is closed, so every wait on it ends at once.
    bool lost() const { return m_lost; }
    static constexpr const char* kLostReason = "device removed or closed";

private:
    bool applyBaud();
    void hangUp();

    std::string m_device;
    int m_fd = -1;
    uint32_t m_baud = 115200;
    std::string m_error;
    bool m_hangUpSeen = false;  // polled once as hung up: its last characters are being read
    bool m_lost = false;
};

// Sets a baud rate the terminal interface has no constant for (256000) on
// an open descriptor; false when the system refuses it.
bool setCustomBaud(int fd, uint32_t baud);

}  // namespace kiv::cli
