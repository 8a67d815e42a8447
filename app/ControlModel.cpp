#include "app/ControlModel.h"

#include <fstream>

#include "app/ActivitySymbol.h"
#include "app/Authenticate.h"
#include "app/LeaDef.h"

namespace kiv::app {

namespace {

constexpr std::chrono::milliseconds kTick{50};

}  // namespace

void ControlModel::ModelUi::message(std::string_view text) {
    // After Exit an operation still under way runs into the closed port;
    // its refusals must not open boxes over a program that has ended.
    if (!m_m.m_ending) m_outer.message(text);
}

void ControlModel::ModelUi::activity(int symbol) {
    m_m.m_activity = symbol;
    if (m_m.m_view) m_m.m_view->activityChanged();
}

void ControlModel::ModelUi::splashDetail(std::string_view text) {
    m_m.m_splash.lblAction = text;
    if (m_m.m_view) m_m.m_view->splashChanged();
}

ControlModel::ControlModel(UiPort& ui, Lines& lines) : m_ui(*this, ui), m_lines(lines), m_link(m_switch, m_ui) {}

void ControlModel::logTimed(const std::string& text) { m_ui.log(m_ui.timeOfDay() + ": " + text); }

void ControlModel::startUp(const std::filesystem::path& leaDef) {
    m_splash = {true, true, "", ""};
    if (m_view) m_view->splashChanged();
    m_ui.processPending();

    // A new model holds the cleared link state (receive text, name, modes,
    // parser, completion flags); AutoRun has not started.
    AutoRunStart = 0;
    AutoRunStep = 0;
    m_ui.activity(kSymStart);
    m_link.ComPortNo = 0;
    m_portMarks = {};
    m_widthTwips = kNarrowTwips;
    if (m_view) m_view->widthChanged();

    const LeaDefReport report = readLeaDef(leaDef.string(), LeaCmdTbl);
    for (const std::string& note : report.notes) logTimed(note);
    for (const std::string& box : report.boxes) m_ui.message(box);
}

void ControlModel::tick() {
    m_lines.advance(kTick);
    m_link.collect();
    m_link.advanceTick();
    // AutoRun's schedule (offsets from AutoRunStart) runs here, between
    // the tick count and the parser. The splash window of the start-up goes
    // on the same tick-driven check.
    // AutoRun chosen at once (--autorun) holds the splash window for its
    // steps: the start-up's own hiding must not take it away.
    if (m_link.TickCnt == kSplashHideTick && m_splash.shown && !m_autoRun.running(m_link.TickCnt)) {
        m_splash.shown = false;
        m_splash.topMost = false;
        if (m_view) m_view->splashChanged();
    }
    m_autoRun.onTick(m_link.TickCnt);
    m_link.ParseRx();
}

void ControlModel::mnuAScan_Click() {
    m_scan.mnuAScan_Click();
    notifyMenus();
}

// ---- Windows of the View menu ----

MenuItem& ControlModel::item(ViewItem v) {
    switch (v) {
    case ViewItem::Data: return m_menus.mnuVData;
    case ViewItem::CodeMem: return m_menus.mnuVCMem;
    case ViewItem::Debug: return m_menus.mnuVDebug;
    case ViewItem::Find: break;
    }
    return m_menus.mnuVFind;
}

ViewWindow* ControlModel::window(ViewItem v) const { return m_windows[static_cast<size_t>(v)]; }

// The View items that open windows are enabled while a port is connected and
// the window exists; Find waits for the code memory window's first opening.
void ControlModel::updateItems() {
    const bool connected = m_link.ComPortNo != 0;
    m_menus.mnuVData.enabled = connected && window(ViewItem::Data);
    m_menus.mnuVCMem.enabled = connected && window(ViewItem::CodeMem);
    m_menus.mnuVDebug.enabled = connected && m_debugger;
    m_menus.mnuVFind.enabled = m_findEnabled && window(ViewItem::Find);
    m_menus.mnuFSSClose.enabled = m_menus.mnuFSSMultiple.checked && m_spoolCloser;
    m_menus.mnuFSSViwewer.enabled = m_spoolViewer && m_debugger;
    settings.mnuVData = m_menus.mnuVData.checked;
    notifyMenus();
}

void ControlModel::registerWindow(ViewItem v, ViewWindow* w) {
    if (v == ViewItem::Debug) return;  // registerDebugger: the View item needs more of it
    m_windows[static_cast<size_t>(v)] = w;
    updateItems();
}

void ControlModel::registerDebugger(DebuggerViewWindow* w) {
    m_debugger = w;
    m_windows[static_cast<size_t>(ViewItem::Debug)] = w;
    updateItems();
}

void ControlModel::windowClosed(ViewItem v) {
    item(v).checked = false;
    updateItems();
}

void ControlModel::enableFind() {
    m_findEnabled = true;
    updateItems();
}

void ControlModel::setSpoolCloser(std::function<void()> closer) {
    m_spoolCloser = std::move(closer);
    updateItems();
}

void ControlModel::registerSpoolViewer(SpoolViewer* viewer) {
    m_spoolViewer = viewer;
    updateItems();
}

void ControlModel::mnuFSSViwewer_Click(const std::string& path) {
    if (path.empty() || !m_spoolViewer || !m_debugger || m_link.busy()) return;
    m_debugger->show();
    m_menus.mnuVDebug.checked = true;
    if (!m_spoolViewer->openViewer(path)) {
        updateItems();
        return;
    }
    m_menus.mnuFDash1.visible = m_menus.mnuFCViewer.visible = true;
    updateItems();
}

void ControlModel::setDataImageLoader(std::function<void(const std::string&, bool)> loader) {
    m_dataImageLoader = std::move(loader);
}

void ControlModel::mnuLDatImg_Click(const std::string& path) {
    if (path.empty() || !m_dataImageLoader || m_link.busy()) return;
    m_dataImageLoader(path, false);
}

void ControlModel::viewerDataImage(const std::string& path) {
    if (path.empty() || !m_dataImageLoader || m_link.busy()) return;
    if (ViewWindow* w = window(ViewItem::Data)) {
        item(ViewItem::Data).checked = true;
        updateItems();
        w->show();
    }
    m_dataImageLoader(path, true);
}

void ControlModel::mnuFCViewer_Click() {
    if (!m_spoolViewer) return;
    m_spoolViewer->closeViewer();
    m_menus.mnuFDash1.visible = m_menus.mnuFCViewer.visible = false;
    for (ViewItem v : {ViewItem::Debug, ViewItem::Data}) {
        if (ViewWindow* w = window(v)) w->hide();
        item(v).checked = false;
    }
    updateItems();
}

void ControlModel::toggleWindow(ViewItem v) {
    ViewWindow* w = window(v);
    MenuItem& it = item(v);
    if (!w) return;
    if (it.checked) {
        it.checked = false;
        w->hide();
        updateItems();
        return;
    }
    // Opening may load from the target: one operation from the start.
    link::Link::Operation hold(m_link, "View");
    if (!hold) return;
    it.checked = true;
    updateItems();
    w->show();
}

void ControlModel::mnuVDebug_Click() {
    if (m_menus.mnuVDebug.checked) {
        // Closing aborts whatever the debugger runs, even inside its wait.
        if (m_debugger) m_debugger->abortRun();
        m_menus.mnuVDebug.checked = false;
        if (m_debugger) m_debugger->hide();
        updateItems();
        return;
    }
    if (!m_debugger) return;
    link::Link::Operation hold(m_link, "LeaDebug");
    if (!hold) return;
    m_menus.mnuVDebug.checked = true;
    updateItems();
    // The access routines go to the target once per run (the flag is the
    // link's, set only when all five were acknowledged).
    if (!m_link.AccFktLoaded) m_link.DnLdAccFkt();
    m_debugger->show();
    // The target's code would replace changes it has not received yet.
    if (const memory::CodeRange p = LeaCodeImg.pending(); !p.empty()) {
        logTimed("LeaDebug: the code at " + p.text() +
                 " has changes the target has not received yet; they are kept (the next debug step sends them)");
    } else {
        memory::uploadCodeRam(m_link, LeaCodeImg);
    }
    m_debugger->redraw();
}

void ControlModel::mnuVQuick_Click() {
    m_menus.mnuVQuick.checked = !m_menus.mnuVQuick.checked;
    m_widthTwips = m_menus.mnuVQuick.checked ? kWideTwips : kNarrowTwips;
    if (m_view) m_view->widthChanged();
    notifyMenus();
}

// ---- Connect ----

void ControlModel::mnuCCom_Click(int k) {
    if (m_link.ComPortNo != 0) {
        m_ui.message("Com" + std::to_string(m_link.ComPortNo % 10) + ": still open");
        return;
    }
    if (k < 1 || k > Lines::kSimulated) return;
    link::Link::Operation hold(m_link, "Connect");
    if (!hold) return;
    const std::string item = "Com" + std::to_string(k);
    Transport* line = m_lines.line(k);
    if (!line) {
        m_ui.message(item + ": no serial port on this system for this item");
        return;
    }
    m_switch.attach(line);
    if (!m_switch.open()) {
        m_switch.attach(nullptr);
        m_ui.message(item + ": " + m_lines.describe(k) + " cannot be opened: " + m_lines.openError(k));
        return;
    }
    m_link.ComPortNo = static_cast<uint16_t>(k);
    for (MenuItem* it : {&m_menus.mnuVQuick, &m_menus.mnuLoad, &m_menus.mnuAction, &m_menus.nmuCDisconnect,
                         &m_menus.mnuSave})
        it->enabled = true;
    for (MenuItem& com : m_menus.mnuCCom) com.enabled = false;
    updateItems();
}

void ControlModel::nmuCDisconnect_Click() {
    // A port that is selected but no longer open (a vanished adapter) is
    // disconnected as well: otherwise every Com item would stay "still open".
    if (m_link.ComPortNo == 0 && !m_switch.isOpen()) return;
    link::Link::Operation hold(m_link, "Disconnect");
    if (!hold) return;
    // The run cannot go on without the line: it ends as Abort ends it, while
    // the target can still be told to release its command.
    if (m_debugger) m_debugger->abortRun();
    disconnectPort(true);
}

// A lost port may be reported in the middle of an operation's wait: it is
// closed there and then, without the operation guard, so the wait ends and
// the line stops signalling.
void ControlModel::portLost(std::string_view reason) {
    if (m_link.ComPortNo == 0) return;
    const std::string item =
        "Com" + std::to_string(m_link.ComPortNo % 10) + " (" + m_lines.describe(m_link.ComPortNo) + ")";
    const size_t lost = static_cast<size_t>(m_link.ComPortNo - 1);
    // The windows stay: the last state read is what the user has left.
    disconnectPort(false);
    // Its item stays offered even while the device is gone: the user
    // connects again once the adapter is back or the target restarted.
    if (lost < m_menus.mnuCCom.size()) {
        m_menus.mnuCCom[lost].enabled = true;
        updateItems();
    }
    logTimed(item + ": connection lost (" + std::string(reason) + "); port closed");
    if (m_debugger) m_debugger->portLost();
    m_ui.message(item + ": connection lost (" + std::string(reason) + "); connect again when the target is back");
}

void ControlModel::disconnectPort(bool hideWindows) {
    m_menus.mnuVQuick.enabled = false;
    // Their windows go, their check marks stay.
    if (hideWindows) {
        for (ViewItem v : {ViewItem::Debug, ViewItem::CodeMem, ViewItem::Data})
            if (item(v).checked && window(v)) window(v)->hide();
    }
    m_menus.mnuLoad.enabled = m_menus.mnuAction.enabled = m_menus.mnuSave.enabled = false;
    m_switch.close();
    m_switch.attach(nullptr);
    m_link.ComPortNo = 0;
    m_link.forgetTarget();
    m_ui.activity(kSymStart);
    m_menus.nmuCDisconnect.enabled = false;
    for (int k = 1; k <= 4; ++k) {
        m_portMarks[static_cast<size_t>(k - 1)] = m_lines.present(k);
        m_menus.mnuCCom[static_cast<size_t>(k - 1)].enabled = m_portMarks[static_cast<size_t>(k - 1)];
    }
    m_menus.mnuCCom[Lines::kSimulated - 1].enabled = true;  // always there
    updateItems();
}

void ControlModel::setLineSpeed(bool fast) {
    // Not in the middle of an exchange: its answer would arrive garbled.
    link::Link::Operation hold(m_link, "Line speed");
    if (!hold) return;
    m_switch.setSettings(fast ? link::kSettings256k : link::kSettings115k);
    m_menus.mnuFTIF115.checked = !fast;
    m_menus.mnuFTIF256.checked = fast;
    notifyMenus();
}

void ControlModel::nmuFExit_Click() {
    m_ending = true;
    if (m_switch.isOpen()) m_switch.close();
    if (m_view) m_view->endProgram();
}

// ---- Action ----

void ControlModel::mnuAAuth_Click() { Authenticate(m_link, m_ui); }

// ---- Settings ----

void ControlModel::flip(bool& mark) {
    mark = !mark;
    notifyMenus();
}

void ControlModel::mnuFSSGen_Click() {
    // Recording shows every step: both update marks come with it.
    settings.mnuFSSGen = !settings.mnuFSSGen;
    if (settings.mnuFSSGen) settings.mnuFSDUpd = settings.mnuFSDMemU = true;
    notifyMenus();
}

void ControlModel::mnuFSSMultiple_Click() {
    m_menus.mnuFSSMultiple.checked = !m_menus.mnuFSSMultiple.checked;
    updateItems();
}

void ControlModel::mnuFSSClose_Click() {
    if (m_menus.mnuFSSClose.enabled && m_spoolCloser) m_spoolCloser();
}

// ---- VerivEze ----

// The view takes the length box back even when nothing was drawn: the
// clamp comes before the reading.
void ControlModel::btnQVRef_Click() {
    m_ve.DispBaseMem(m_link, m_ui);
    if (m_view) m_view->verivEzeChanged();
}

void ControlModel::txtDispWr_Enter(std::string_view text) {
    m_ve.commitEdit(m_link, m_ui, text);
    if (m_view) m_view->verivEzeChanged();
}

}  // namespace kiv::app
