#pragma once
// The control-window model over test lines, in virtual time: Com1..Com4 are
// scripted ports (present or not, opening or not), the item after them the
// simulated target; every pump of the recording desktop is one Timer1 tick.
// No sleeps.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ControlModel.h"
#include "support/RecordingUi.h"
#include "link/LinkFakes.h"
#include "sim/SimDevice.h"
#include "sim/SimMachine.h"
#include "sim/SimTransport.h"

namespace kiv::test {

class TestPort : public ScriptedTransport {
public:
    bool opens = true;
    std::string settings;
    bool open() override { return opens && ScriptedTransport::open(); }
    void setSettings(std::string_view s) override { settings = s; }
};

class TestLines : public app::Lines {
public:
    std::array<TestPort, 4> ports;
    TestPort other;          // "Other Port…"
    std::string otherPath;   // what it was set to
    std::array<bool, 4> exists{true, true, true, true};
    sim::SimMachineOptions simOptions;
    std::unique_ptr<sim::TargetMachine> machine;
    std::unique_ptr<sim::SimTransport> sim;

    TestLines() {
        for (TestPort& p : ports) p.opened = false;
    }
    Transport* line(int k) override {
        if (k == kSimulated) {
            if (!sim) {
                machine = sim::makeSimMachine(simOptions);
                sim = std::make_unique<sim::SimTransport>(*machine);
            }
            return sim.get();
        }
        if (k == kOther) return otherPath.empty() ? nullptr : &other;
        return exists[static_cast<size_t>(k - 1)] ? &ports[static_cast<size_t>(k - 1)] : nullptr;
    }
    void setOtherPath(const std::string& path) override { otherPath = path; }
    std::string describe(int k) const override {
        if (k == kOther) return otherPath;
        return k == kSimulated ? "the simulated target" : "/dev/ttyT" + std::to_string(k);
    }
    std::string openError(int) const override { return "Permission denied"; }
    bool present(int k) override { return exists[static_cast<size_t>(k - 1)]; }
    void advance(std::chrono::microseconds dt) override {
        if (sim) sim->advance(dt);
    }
};

// One pump() is one tick of the control window's Timer1.
class TestUi : public RecordingUi {
public:
    app::ControlModel* model = nullptr;
    std::function<void()> onPump;  // a click inside a wait
    TestUi() : RecordingUi("09:30:00", "12-12-2026") {}
    void pump() override {
        if (onPump) std::exchange(onPump, nullptr)();
        model->tick();
        // Timer2, 50 ms after AutoRun started it: entered from the event loop.
        if (model->autoRun().timer2Due(model->link().TickCnt)) model->Timer2_Timer();
    }
};

struct AppRig {
    TestLines lines;
    TestUi ui;
    app::ControlModel model{ui, lines};

    explicit AppRig(const sim::SimMachineOptions& simOptions = {}) {
        lines.simOptions = simOptions;
        ui.model = &model;
    }
    link::Link& link() { return model.link(); }
    sim::TargetMachine& target() { return *lines.machine; }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            model.tick();
            if (model.autoRun().timer2Due(link().TickCnt)) model.Timer2_Timer();
        }
    }
    // Connected to the simulated target and switched to Debug-Mode, as the
    // user does before any target access.
    void debugTarget() {
        model.mnuCCom_Click(app::Lines::kSimulated);
        model.mnuADebug_Click();
        for (int k = 0; k < 4 && link().LinkMode != 2; ++k) model.tick();
    }
    size_t requests() { return lines.sim->agent().requestCount(); }
};

// A window of the View menu that only records what it was asked.
struct StandInWindow : app::DebuggerViewWindow {
    bool shown = false, enabled = true;
    int aborts = 0, redraws = 0, shows = 0;
    uint16_t selected = 0;  // the command selectCommand() was given
    void show() override {
        shown = true;
        ++shows;
    }
    void setEnabled(bool e) override { enabled = e; }
    void hide() override { shown = false; }
    bool isShown() const override { return shown; }
    void abortRun() override { ++aborts; }
    void redraw() override { ++redraws; }
    void selectCommand(uint16_t startAdr) override { selected = startAdr; }
};

}  // namespace kiv::test
