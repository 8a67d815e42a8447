#pragma once
// The debugger as the control window knows it: the debug-run model and its
// window, shown and hidden through the View menu, the spool file viewer and
// the manual spool close. Reads LRegDef.def from the working folder when it
// is built; a missing or malformed file leaves the window usable, with a log
// line for each problem.

#include <string>

#include "app/ControlModel.h"
#include "app/ScrollFrame.h"
#include "debugger/DebugRun.h"
#include "debugger/DebuggerWindow.h"

namespace kiv::debugger {

class DebuggerHost final : public app::DebuggerViewWindow, public app::SpoolViewer {
public:
    explicit DebuggerHost(app::ControlModel& model, const std::string& regDefsPath = "LRegDef.def");
    ~DebuggerHost() override;
    DebuggerHost(const DebuggerHost&) = delete;
    DebuggerHost& operator=(const DebuggerHost&) = delete;

    DebugRun& run() { return m_run; }
    DebuggerWindow& window() { return m_win; }
    app::ScrollFrame& frame() { return m_frame; }

    // ViewWindow / DebuggerViewWindow
    void show() override;
    void hide() override { m_frame.hide(); }
    bool isShown() const override { return m_frame.isVisible(); }
    void setEnabled(bool enabled) override { m_win.setEnabled(enabled); }
    void abortRun() override;
    void redraw() override;
    void portLost() override { m_run.portLost(); }

    // SpoolViewer
    bool openViewer(const std::string& path) override;
    void closeViewer() override;

private:
    app::ControlModel& m_model;
    DebugRun m_run;
    DebuggerWindow m_win;
    app::ScrollFrame m_frame{&m_win};  // the window as the desktop shows it
};

}  // namespace kiv::debugger
