#pragma once
// What the core asks of the desktop. The Qt side implements it with message
// boxes, the event log and the event loop; tests with a recorder whose pump
// advances virtual ticks.

#include <string>
#include <string_view>

namespace kiv {

struct UiPort {
    virtual ~UiPort() = default;
    // Modal box with an OK button; returns when the user has confirmed.
    virtual void message(std::string_view text) = 0;
    // Modal box with Yes and No; true for Yes.
    virtual bool askYesNo(std::string_view text) = 0;
    // Adds one line at the end of the event log, exactly as given (callers
    // put the "hh:mm:ss: " prefix in front where the log line has one).
    virtual void log(std::string_view line) = 0;
    // Extends the last event-log line ("." per upload step).
    virtual void appendToLastLog(std::string_view s) = 0;
    // Lines logged so far, and line `index` (0 the first) extended: an
    // operation's dots and its " Aborted" stay on its own line when others
    // (a lost port, a parser error) were logged after it. A desktop that
    // does not count its lines extends the last one.
    virtual size_t logCount() const { return 0; }
    virtual void appendToLog(size_t /*index*/, std::string_view s) { appendToLastLog(s); }
    // Waits for and processes pending events: at least one timer tick or the
    // arrival of data. Waits for the target call it between checks of their
    // completion flags, so ticks, the parser and user input run inside them.
    virtual void pump() = 0;
    // Processes the events already pending (a repaint, a click) without
    // waiting for more.
    virtual void processPending() {}
    // Local time of day as "hh:mm:ss".
    virtual std::string timeOfDay() = 0;
    // Local date as "mm-dd-yyyy".
    virtual std::string dateText() = 0;
    // The activity symbol of the control window (symbol-font code: 74 Debug-
    // Mode, 202/221 Run-Mode life ticks, 154 at start, 70 after an upload,
    // 105..123 counting down during uploads).
    virtual void activity(int /*symbol*/) {}
    // The detail line of the splash window (the ROM upload's byte count).
    virtual void splashDetail(std::string_view /*text*/) {}
};

}  // namespace kiv
