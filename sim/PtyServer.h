#pragma once
// Serves the simulated target on a pseudo-terminal: the PC's program opens
// the terminal's path as its serial port. The line's pace and faults are
// SimLine's; this class moves characters between it and the terminal in
// real time.
//
// While no program has the terminal open, what the target sends is lost, as
// on a serial line with nothing attached; whatever a program left unread is
// discarded when it closes, so the next one starts clean.

#include <atomic>
#include <functional>
#include <string>

#include "sim/SimAgent.h"
#include "sim/SimLine.h"

namespace kiv::sim {

class PtyServer {
public:
    PtyServer() = default;
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Creates the pseudo-terminal in raw mode (no echo, no line editing, 8
    // bits). False, with the system's reason in `error`, when it cannot.
    bool open(std::string& error);
    // The terminal's path, e.g. /dev/pts/3; empty before open().
    const std::string& path() const { return m_path; }

    // Sees every character read from the program (toPc false) and written to
    // it (toPc true), on the serving thread; for measurements. Set before
    // serve().
    std::function<void(bool toPc, std::string_view chars)> tap;

    enum class End { Stopped, LineClosed, Failed };
    // Serves until `stop` is set (checked at least every 10 ms) or the
    // line's close-after count is reached; the terminal is closed then.
    End serve(SimAgent& agent, const LineOptions& options, const std::atomic<bool>& stop,
              std::string& error);

private:
    void closeMaster();
    void waitUntilRead();
    void dropUnread();

    int m_master = -1;
    std::string m_path;
};

}  // namespace kiv::sim
