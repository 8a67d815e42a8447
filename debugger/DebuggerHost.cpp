/*
 * Builds the debugger from the control model: the run model over the model's shared code image,
 * then the window over that model, then the frame that shows the window. It reads the register
 * definitions and logs each problem with the time of day. It registers itself with the model as
 * the debugger, the spool viewer and the spool closer, and the destructor withdraws the same three
 * registrations in reverse order. Closing the frame closes the window, which aborts an open run
 * before the model hears that the window closed.
 */
#include "debugger/DebuggerHost.h"

#include <filesystem>
#include <fstream>

namespace kiv::debugger {

DebuggerHost::DebuggerHost(app::ControlModel& model, const std::string& regDefsPath)
    : m_model(model),
      m_run(model.link(), model.ui(), model.LeaCodeImg, model.settings),
      m_win(m_run, model.ui(), model.LeaCodeImg.bytes(), model.LeaCmdTbl) {
    UiPort& ui = model.ui();
    std::vector<std::string> problems;
    m_run.Defs = readRegDefs(regDefsPath, problems);
    for (const std::string& p : problems) ui.log(ui.timeOfDay() + ": " + p);
    QObject::connect(&m_frame, &app::ScrollFrame::closed, &m_win, &DebuggerWindow::closed);
    QObject::connect(&m_win, &DebuggerWindow::closed, [this] {
        abortRun();
        m_model.windowClosed(app::ViewItem::Debug);
    });
    model.registerDebugger(this);
    model.registerSpoolViewer(this);
    model.setSpoolCloser([this] { m_run.closeSpoolManually(); });
}

DebuggerHost::~DebuggerHost() {
    m_model.setSpoolCloser(nullptr);
    m_model.registerSpoolViewer(nullptr);
    m_model.registerDebugger(nullptr);
}

void DebuggerHost::show() {
    m_frame.show();
    m_frame.raise();
    m_frame.activateWindow();
}

// Abort reaches the model only while a multi-step or a debug run is open, so closing an idle
// window sends nothing to the target.
void DebuggerHost::abortRun() {
    if (m_run.multiStepping() || m_run.DbgRunning) m_run.btnAbrt_Click();
}

void DebuggerHost::redraw() {
    m_win.refreshCommandList();
    m_run.redraw();
}

bool DebuggerHost::openViewer(const std::string& path) {
    if (!m_run.openViewer(path)) return false;
    m_win.setWindowTitle(QString::fromStdString("SpoolFile-Viewer: " + std::filesystem::path(path).filename().string()));
    return true;
}

void DebuggerHost::closeViewer() {
    m_run.closeViewer();
    m_win.setWindowTitle("LeaDebug");
}

}  // namespace kiv::debugger
