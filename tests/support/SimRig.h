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
#include "support/RecordingUi.h"

namespace kiv::test {

// One pump() is one 50 ms tick, for the link and for the target.
class SimUi : public RecordingUi {
public:
    link::Link* link = nullptr;
    sim::SimTransport* line = nullptr;
    SimUi() : RecordingUi("09:30:00", "12-12-2026") {}
    void pump() override {
        line->advance(std::chrono::milliseconds(50));
        link->tick();
    }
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
