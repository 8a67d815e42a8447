// The control window's side of AutoRun: its windows, the splash window and
// the steps Timer2 runs, each as the menu item it stands for does it.
#include "app/Authenticate.h"
#include "app/ControlModel.h"

namespace kiv::app {

namespace {
constexpr ViewItem kHeld[] = {ViewItem::CodeMem, ViewItem::Data, ViewItem::Debug};

// A window is opened as its View item opens it: not while the item is
// disabled (no port, or no such window), and not when it is already open.
bool opens(const MenuItem& item) { return !item.checked && item.enabled; }
}

void ControlModel::AutoRunDriver::holdWindows(bool hold) {
    m_m.m_enabled = !hold;
    if (m_m.m_view) m_m.m_view->enabledChanged();
    for (ViewItem v : kHeld) {
        ViewWindow* w = v == ViewItem::Debug ? m_m.m_debugger : m_m.window(v);
        if (w && m_m.item(v).checked) w->setEnabled(!hold);
    }
    m_m.m_splash = hold ? SplashState{true, true, m_m.m_splash.lblActionHL, m_m.m_splash.lblAction} : SplashState{};
    if (m_m.m_view) m_m.m_view->splashChanged();
}

void ControlModel::AutoRunDriver::headline(std::string_view text) {
    m_m.m_splash.lblActionHL = text;
    if (m_m.m_view) m_m.m_view->splashChanged();
}

void ControlModel::AutoRunDriver::detail(std::string_view text) {
    m_m.m_splash.lblAction = text;
    if (m_m.m_view) m_m.m_view->splashChanged();
}

bool ControlModel::AutoRunDriver::answered(AutoRunAnswer what) const {
    const link::Link& link = m_m.m_link;
    // Without a line the command was refused with its box: nothing will come.
    if (!link.portOpen()) return true;
    switch (what) {
    case AutoRunAnswer::RunMode: return link.LinkMode == 1;
    case AutoRunAnswer::Ident: return link.IdentCnt != m_identCnt;
    case AutoRunAnswer::DebugMode: break;
    }
    return link.LinkMode == 2;
}

void ControlModel::AutoRunDriver::uploadRom() {
    link::Link& link = m_m.m_link;
    link::Link::Operation op(link, "Upload ROM Code");
    if (!op) return;
    if (!link.AccFktLoaded) link.DnLdAccFkt();
    // The upload logs its own line, its dots and, cut short, " Aborted".
    link.UpLdRomCode(m_m.LeaRomImg);
    link.AccBlocked = false;
}

void ControlModel::AutoRunDriver::runStep(uint16_t step) {
    ControlModel& m = m_m;
    switch (step) {
    case 5:
        m.mnuAAuth_Click();
        break;
    case 6:
        if (m.m_romUploader) m.m_romUploader();
        else uploadRom();
        break;
    case 7:
        if (opens(m.m_menus.mnuVCMem)) m.mnuVCMem_Click();
        break;
    case 8:
        if (opens(m.m_menus.mnuVData)) m.mnuVData_Click();
        break;
    case 9:
        if (m.m_dataImageLoader) m.m_dataImageLoader("Default.dim", false);
        else m.logTimed("Autorun: no data memory window to load Default.dim into");
        break;
    case 10:
        if (opens(m.m_menus.mnuVDebug)) m.mnuVDebug_Click();
        break;
    default:
        break;
    }
}

}  // namespace kiv::app
