#pragma once
// The control window's model: the link to the target and the lines it runs
// over, the buffers every window shares (LeaCodeImg, LeaRomImg, the LEA
// command label table), the menu states that other windows read, the splash
// window's state, the VerivEze panel and the control window's actions. The
// Qt window draws from it and forwards clicks to it; so do the tests.
//
// Time is TickCnt: tick() is Timer1 (50 ms). Every action that talks to the
// target runs as one link operation; started while the link waits for the
// target (from a click inside that wait) it is refused with a log line.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "app/AutoRun.h"
#include "app/LineSwitch.h"
#include "app/VerivEze.h"
#include "debugger/DebugRun.h"
#include "link/LeaCmdTable.h"
#include "link/Link.h"
#include "link/Transport.h"
#include "link/UiPort.h"
#include "memory/CodeImage.h"
#include "scan/TargetScan.h"

namespace kiv::app {

// The lines the Connect menu offers, provided by the desktop (serial ports)
// and the program (the simulated target).
struct Lines {
    static constexpr int kSimulated = 5;  // the item after Com4; ComPortNo 5 while it is connected
    virtual ~Lines() = default;
    // The line of Connect item k: 1..4 the ports of Com1..Com4, kSimulated
    // the built-in simulated target. nullptr when item k has no port here.
    virtual Transport* line(int k) = 0;
    // What line k is, for messages: "/dev/ttyUSB0", "the simulated target".
    virtual std::string describe(int k) const = 0;
    // Why the last open() of line k failed.
    virtual std::string openError(int k) const = 0;
    // Port k (1..4) exists on this system now: a fresh look at its port list.
    virtual bool present(int k) = 0;
    // Target time for in-process lines, on every 50 ms tick.
    virtual void advance(std::chrono::microseconds dt) = 0;
};

// A window opened from the View menu, registered by whoever builds it.
struct ViewWindow {
    virtual ~ViewWindow() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isShown() const = 0;
    // AutoRun holds the windows (disabled) while it works.
    virtual void setEnabled(bool /*enabled*/) {}
};

// The debugger window as the View menu drives it.
struct DebuggerViewWindow : ViewWindow {
    // Ends whatever it runs (a multi-step, a debug run); allowed inside a wait.
    virtual void abortRun() = 0;
    // Redraws its code listing (from LeaCodeImg) and its register view.
    virtual void redraw() = 0;
    // The line to the target is gone: an open debug run ends without a word
    // to the target. Called inside a wait of the link as well.
    virtual void portLost() {}
};

// The spool file viewer, provided by the debugger (the replay's owner).
struct SpoolViewer {
    virtual ~SpoolViewer() = default;
    // Opens the spool file at `path` in the debugger window; false (with a
    // message) when it cannot be read.
    virtual bool openViewer(const std::string& path) = 0;
    virtual void closeViewer() = 0;
};

enum class ViewItem { Data, CodeMem, Debug, Find };

struct MenuItem {
    bool enabled = true;
    bool checked = false;
    bool visible = true;
};

// The menu items whose state changes while the program runs; the Qt menu
// mirrors them. The debugger's settings are in DebugSettings.
struct ControlMenus {
    MenuItem mnuLoad{false}, mnuSave{false}, mnuAction{false};
    std::array<MenuItem, 5> mnuCCom{};  // Com1..Com4, then the simulated target
    MenuItem nmuCDisconnect{false};
    MenuItem mnuVData{false}, mnuVCMem{false}, mnuVDebug{false}, mnuVQuick{false}, mnuVFind{false};
    MenuItem mnuFTIF115{true, true}, mnuFTIF256{};
    MenuItem mnuFSSAddCom{}, mnuFSSMultiple{}, mnuFSSClose{false}, mnuFSSViwewer{false};
    MenuItem mnuFDash1{true, false, false}, mnuFCViewer{true, false, false};  // shown while the spool viewer is open
};

struct SplashState {
    bool shown = false;
    bool topMost = false;
    std::string lblActionHL;  // headline
    std::string lblAction;    // detail (the ROM upload's byte count)
};

// What the model tells the window; each call means "draw this part again".
struct ControlView {
    virtual ~ControlView() = default;
    virtual void menusChanged() {}
    virtual void splashChanged() {}
    virtual void activityChanged() {}
    virtual void widthChanged() {}
    virtual void verivEzeChanged() {}
    // Exit: close every window and end the program without further events.
    virtual void endProgram() {}
    // AutoRun: the control window disabled or enabled again.
    virtual void enabledChanged() {}
    // AutoRun: start Timer2 (50 ms, one shot), which calls Timer2_Timer().
    virtual void startTimer2() {}
};

class ControlModel {
public:
    static constexpr int kNarrowTwips = 4890;  // VerivEze hidden
    static constexpr int kWideTwips = 9930;    // VerivEze shown
    static constexpr int32_t kSplashHideTick = 30;

    // `ui` is the desktop (message boxes, the event log, the event loop);
    // both must outlive the model.
    ControlModel(UiPort& ui, Lines& lines);
    ControlModel(const ControlModel&) = delete;
    ControlModel& operator=(const ControlModel&) = delete;

    void setView(ControlView* view) { m_view = view; }

    // Loading of the control window: the splash window on top, the link
    // state cleared, the activity symbol, the narrow width, the label table
    // read from `leaDef` (a missing file leaves it empty, with a log line;
    // each malformed line shows its box). Timer1 runs from here on.
    void startUp(const std::filesystem::path& leaDef);

    // Timer1: target time for in-process lines, collect, TickCnt + 1, the
    // schedule (the splash window goes at tick 30), parse.
    void tick();
    // The line has data: parse it now, TickCnt unchanged.
    void onDataReady() { m_link.onDataReady(); }

    // ---- State shared with the other windows ----
    link::Link& link() { return m_link; }
    UiPort& ui() { return m_ui; }
    memory::CodeImage LeaCodeImg;
    std::array<uint8_t, link::kLeaRomImgSize> LeaRomImg{};
    link::LeaCmdTable LeaCmdTbl;
    debugger::DebugSettings settings;  // check marks the debugger reads
    const ControlMenus& menus() const { return m_menus; }
    // Availability marks of Com1..Com4: set by the port probe of Disconnect.
    const std::array<bool, 4>& portMarks() const { return m_portMarks; }
    const SplashState& splash() const { return m_splash; }
    int activity() const { return m_activity; }  // symbol code of lblAct
    int widthTwips() const { return m_widthTwips; }
    VerivEze& verivEze() { return m_ve; }
    const VerivEze& verivEze() const { return m_ve; }
    // What Connect item k opens, for its tool tip.
    std::string lineName(int k) const { return m_lines.describe(k); }
    // AutoRun's schedule: start tick (0 = never started) and step.
    int32_t AutoRunStart = 0;
    uint16_t AutoRunStep = 0;
    const AutoRun& autoRun() const { return m_autoRun; }
    // False while AutoRun holds the control window.
    bool enabled() const { return m_enabled; }

    // ---- Windows of the View menu ----
    // Registered by whoever builds the window; nullptr unregisters. While a
    // window is not registered its View item stays disabled.
    void registerWindow(ViewItem item, ViewWindow* window);
    void registerDebugger(DebuggerViewWindow* window);
    // The user closed the window itself: its check mark goes.
    void windowClosed(ViewItem item);
    // The LEA code memory window has been opened once: Find may be used.
    void enableFind();
    // "Close Spoolfile Manually", provided by the spool's owner.
    void setSpoolCloser(std::function<void()> closer);
    // The spool file viewer; while none is registered its items stay disabled.
    void registerSpoolViewer(SpoolViewer* viewer);
    // Loads a data image file into the data memory window, provided by that
    // window's owner; `forViewer`: for the spool file viewer's replay.
    void setDataImageLoader(std::function<void(const std::string& path, bool forViewer)> loader);
    bool hasDataImageLoader() const { return static_cast<bool>(m_dataImageLoader); }

    // ---- Menus ----
    void mnuCCom_Click(int k);  // 1..4, Lines::kSimulated
    void nmuCDisconnect_Click();
    // The connected line reported that it is gone (device removed, hang-up,
    // the far end closed): the port is closed and the Connect items come
    // back, with one log line and one message box naming the port, its
    // device and `reason`. A wait in progress ends at once; an open debug
    // run ends. Nothing happens when no port is connected.
    // Disconnect and a lost port both forget what was learned about the
    // target (Link::forgetTarget) and reset the activity symbol.
    void portLost(std::string_view reason);
    void mnuFTIF115_Click() { setLineSpeed(false); }
    void mnuFTIF256_Click() { setLineSpeed(true); }
    void nmuFExit_Click();
    bool ending() const { return m_ending; }

    void mnuADebug_Click() { m_link.DebugMode(); }
    void mnuARun_Click() { m_link.RunMode(); }
    void mnuAIdent_Click() { m_link.Ident(); }
    void mnuAAuth_Click();
    // "&AutoRun": the schedule starts from this tick.
    void mnuAAuto_Click() { m_autoRun.choose(m_link.TickCnt); }
    void Timer2_Timer() { m_autoRun.Timer2_Timer(); }
    // AutoRun's step 6 (Upload ROM Code); the code memory window's owner may
    // put its own in place (nullptr restores the built-in upload).
    void setRomUploader(std::function<void()> upload) { m_romUploader = std::move(upload); }
    // "Scan Target SW for Cmds": fills the two target-software menus.
    void mnuAScan_Click();
    const scan::SiteMenus& siteMenus() const { return m_scan.menus; }
    const scan::TargetScan& targetScan() const { return m_scan; }

    void mnuVData_Click() { toggleWindow(ViewItem::Data); }
    void mnuVCMem_Click() { toggleWindow(ViewItem::CodeMem); }
    void mnuVDebug_Click();
    void mnuVQuick_Click();
    void mnuVFind_Click() { toggleWindow(ViewItem::Find); }

    void mnuFSDUpd_Click() { flip(settings.mnuFSDUpd); }
    void mnuFSDMemU_Click() { flip(settings.mnuFSDMemU); }
    void mnuFSSGen_Click();
    void mnuFSSDateTm_Click() { flip(settings.mnuFSSDateTm); }
    void mnuFSSAddCom_Click() { flip(m_menus.mnuFSSAddCom.checked); }
    void mnuFSSInclMem_Click() { flip(settings.mnuFSSInclMem); }
    void mnuFSSMultiple_Click();
    void mnuFSSClose_Click();
    // "Open Spool File &Viewer" with the file the user chose (the window
    // asks; an empty path means the dialog was cancelled and nothing
    // happens), and "Close Spool File &Viewer".
    void mnuFSSViwewer_Click(const std::string& path);
    void mnuFCViewer_Click();
    // File > Load > Data Image with the file the user chose (empty: cancelled).
    void mnuLDatImg_Click(const std::string& path);
    // The spool file viewer's data image, chosen after the viewer opened
    // (empty: none): loaded, the data memory window shown with its replay.
    void viewerDataImage(const std::string& path);

    // ---- VerivEze panel (the texts are in verivEze().txtMVadr / txtMVlen) ----
    void btnQVRef_Click();
    // Mouse released over the grid at (x, y) twips: the cell whose edit box opens.
    std::optional<VeHit> grid_MouseUp(double x, double y) { return m_ve.beginEdit(x, y); }
    void txtDispWr_Enter(std::string_view text);
    void txtDispWr_Escape() { btnQVRef_Click(); }

private:
    // The desktop as the link sees it: the activity symbol and the splash
    // detail become model state; after Exit no message box is shown.
    class ModelUi final : public UiPort {
    public:
        ModelUi(ControlModel& m, UiPort& outer) : m_m(m), m_outer(outer) {}
        void message(std::string_view text) override;
        bool askYesNo(std::string_view text) override { return !m_m.m_ending && m_outer.askYesNo(text); }
        void log(std::string_view line) override { m_outer.log(line); }
        void appendToLastLog(std::string_view s) override { m_outer.appendToLastLog(s); }
        size_t logCount() const override { return m_outer.logCount(); }
        void appendToLog(size_t index, std::string_view s) override { m_outer.appendToLog(index, s); }
        void pump() override { m_outer.pump(); }
        void processPending() override { m_outer.processPending(); }
        std::string timeOfDay() override { return m_outer.timeOfDay(); }
        std::string dateText() override { return m_outer.dateText(); }
        void activity(int symbol) override;
        void splashDetail(std::string_view text) override;

    private:
        ControlModel& m_m;
        UiPort& m_outer;
    };

    MenuItem& item(ViewItem v);
    ViewWindow* window(ViewItem v) const;
    void toggleWindow(ViewItem v);
    void updateItems();
    void setLineSpeed(bool fast);
    void disconnectPort(bool hideWindows);
    void flip(bool& mark);
    void logTimed(const std::string& text);
    void notifyMenus() {
        if (m_view) m_view->menusChanged();
    }

    ModelUi m_ui;
    Lines& m_lines;
    LineSwitch m_switch;
    link::Link m_link;
    ControlView* m_view = nullptr;
    ControlMenus m_menus;
    std::array<bool, 4> m_portMarks{};
    SplashState m_splash;
    int m_activity = 0;
    int m_widthTwips = kNarrowTwips;
    VerivEze m_ve;
    std::array<ViewWindow*, 4> m_windows{};  // by ViewItem; the debugger's too
    DebuggerViewWindow* m_debugger = nullptr;
    bool m_findEnabled = false;
    std::function<void()> m_spoolCloser;
    SpoolViewer* m_spoolViewer = nullptr;
    std::function<void(const std::string&, bool)> m_dataImageLoader;
    bool m_ending = false;
    scan::TargetScan m_scan{m_link, m_ui, LeaCmdTbl};

    // What AutoRun's schedule drives (app/ControlAutoRun.cpp).
    class AutoRunDriver final : public AutoRunActions {
    public:
        explicit AutoRunDriver(ControlModel& m) : m_m(m) {}
        void holdWindows(bool hold) override;
        void headline(std::string_view text) override;
        void detail(std::string_view text) override;
        void RunMode() override { m_m.m_link.RunMode(); }
        void Ident() override {
            m_identCnt = m_m.m_link.IdentCnt;
            m_m.m_link.Ident();
        }
        void DebugMode() override { m_m.m_link.DebugMode(); }
        void runStep(uint16_t step) override;
        void startTimer2() override {
            if (m_m.m_view) m_m.m_view->startTimer2();
        }
        bool targetBusy() const override { return m_m.m_link.busy(); }
        bool answered(AutoRunAnswer what) const override;

    private:
        void uploadRom();
        ControlModel& m_m;
        uint32_t m_identCnt = 0;  // the link's IdentCnt when Ident was sent
    };
    AutoRunDriver m_autoRunDriver{*this};
    AutoRun m_autoRun{m_autoRunDriver, AutoRunStart, AutoRunStep};
    bool m_enabled = true;
    std::function<void()> m_romUploader;
};

}  // namespace kiv::app
