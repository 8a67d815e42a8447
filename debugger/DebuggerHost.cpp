#include "debugger/DebuggerHost.h"

#include <filesystem>
#include <fstream>

#include "assembler/AssemblerPanel.h"

namespace kiv::debugger {

DebuggerHost::DebuggerHost(app::ControlModel& model, const std::string& regDefsPath)
    : m_model(model),
      m_run(model.link(), model.ui(), model.LeaCodeImg, model.settings),
      m_win(m_run, model.ui(), model.LeaCodeImg.bytes(), model.LeaCmdTbl, model.dataFiles.path("CasmDef.def")) {
    UiPort& ui = model.ui();
    std::vector<std::string> problems;
    m_run.Defs = readRegDefs(regDefsPath.empty() ? model.dataFiles.path("LRegDef.def") : regDefsPath, problems);
    for (const std::string& p : problems) ui.log(ui.timeOfDay() + ": " + p);
    // The controls stay in view while the listing scrolls; the status line
    // stands below it.
    m_frame.pinTop(m_win.controlStrip());
    m_frame.addStatus(m_win.statusLine());
    QObject::connect(&m_frame, &app::ScrollFrame::closed, &m_win, &DebuggerWindow::closed);
    QObject::connect(&m_win, &DebuggerWindow::closed, [this] {
        abortRun();
        m_model.windowClosed(app::ViewItem::Debug);
    });
    // Ctrl+Z and Ctrl+Shift+Z / Ctrl+Y work in the debugger as in the control
    // window's Edit menu; an undo may move breakpoints without changing a
    // byte, so the listing is redrawn.
    m_frame.addAction(m_undo.undoAction(&m_frame));
    m_frame.addAction(m_undo.redoAction(&m_frame));
    m_undo.changed = [this] {
        if (!isShown()) return;
        redraw();
        if (assembler::AssemblerPanel* panel = m_win.assemblerPanel()) panel->codeChanged();
    };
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

void DebuggerHost::abortRun() {
    if (m_run.multiStepping() || m_run.DbgRunning) m_run.btnAbrt_Click();
}

void DebuggerHost::redraw() {
    m_win.refreshCommandList();
    m_run.redraw();
}

void DebuggerHost::selectCommand(uint16_t startAdr) {
    m_run.cmbSelCmd_Click(startAdr);
    m_win.refreshCommandList();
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
