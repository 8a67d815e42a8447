#pragma once
// The controller's link over the built-in simulated target, in virtual time:
// every pump is one 50 ms timer tick, for the link and for the target. The
// simulated line is unpaced, so an exchange completes on the tick after its
// request. No sleeps.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "link/Link.h"
#include "sim/SimDevice.h"
#include "sim/SimMachine.h"
#include "sim/SimTransport.h"

namespace kiv::test {

class SimUi : public UiPort {
public:
    std::vector<std::string> messages, logs, splash;
    std::vector<int> symbols;
    link::Link* link = nullptr;
    sim::SimTransport* line = nullptr;
    bool answerYes = true;

    void message(std::string_view text) override { messages.emplace_back(text); }
    bool askYesNo(std::string_view) override { return answerYes; }
    void log(std::string_view text) override { logs.emplace_back(text); }
    void appendToLastLog(std::string_view s) override {
        if (logs.empty()) logs.emplace_back();
        logs.back() += s;
    }
    void pump() override {
        line->advance(std::chrono::milliseconds(50));
        link->tick();
    }
    std::string timeOfDay() override { return "09:30:00"; }
    std::string dateText() override { return "12-12-2026"; }
    void activity(int symbol) override { symbols.push_back(symbol); }
    void splashDetail(std::string_view text) override { splash.emplace_back(text); }
};

struct SimRig {
    std::unique_ptr<sim::SimMachine> machine;
    sim::SimTransport line;
    SimUi ui;
    link::Link link{line, ui};

    explicit SimRig(const sim::SimMachineOptions& options = {}, sim::AgentOptions agent = {})
        : machine(sim::makeSimMachine(options)), line(*machine, agent) {
        ui.link = &link;
        ui.line = &line;
        line.open();
        link.ComPortNo = 5;
    }
    sim::SimDevice& device() { return machine->device(); }
    // Debug-Mode, as the user switches to it before any target access.
    void debugMode() {
        link.DebugMode();
        for (int k = 0; k < 4 && link.LinkMode != 2; ++k) ui.pump();
    }
};

}  // namespace kiv::test
