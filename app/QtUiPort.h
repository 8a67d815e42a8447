#pragma once
// The desktop as the core sees it: message boxes over the control window,
// the event log lstEvnt, the Qt event loop and the local clock. In the
// headless demonstration a message box would wait for a user who is not
// there, so its text goes to standard error instead.

#include <QListWidget>
#include <QPointer>
#include <QWidget>

#include "link/UiPort.h"

namespace kiv::app {

class QtUiPort final : public UiPort {
public:
    explicit QtUiPort(bool headless = false) : m_headless(headless) {}

    // The window the boxes belong to, its event log, and the splash window,
    // which a box must not hide behind while it stays on top.
    void attach(QWidget* owner, QListWidget* lstEvnt, QWidget* splash);

    void message(std::string_view text) override;
    bool askYesNo(std::string_view text) override;
    void log(std::string_view line) override;
    void appendToLastLog(std::string_view s) override;
    size_t logCount() const override;
    void appendToLog(size_t index, std::string_view s) override;
    void pump() override;
    void processPending() override;
    std::string timeOfDay() override;
    std::string dateText() override;
    // Message boxes shown (or, headless, printed) so far.
    int boxesShown() const { return m_boxes; }

private:
    bool m_headless;
    int m_boxes = 0;
    size_t m_logged = 0;  // lines logged since the start, the cleared ones included
    QPointer<QWidget> m_owner;
    QPointer<QListWidget> m_log;
    QPointer<QWidget> m_splash;
};

}  // namespace kiv::app
