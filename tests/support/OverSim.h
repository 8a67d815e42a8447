#pragma once
// The debugger's model over the simulated target in virtual time, ready for
// Start: Debug-Mode, the access routines written, the code RAM uploaded;
// spool files go to a temporary folder of its own, or to the caller's (a
// process killed in a test must leave no folder of its own behind).

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "debugger/DebugRun.h"
#include "support/QuietDebugView.h"
#include "support/SimRig.h"
#include "support/TempDir.h"

namespace kiv::test {

struct OverSim {
    SimRig sim;
    std::array<uint8_t, 1024> code{};
    debugger::DebugSettings settings;
    debugger::DebugRun run{sim.link, sim.ui, code, settings};
    QuietDebugView view;
    std::optional<TempDir> dir;  // none when the caller names the spool folder
    explicit OverSim(const std::string& spoolDir = {}) {
        view.run = &run;
        run.setView(&view);
        if (spoolDir.empty()) dir.emplace();
        run.spoolDir = spoolDir.empty() ? dir->file("") : spoolDir;
        sim.debugMode();
        sim.link.DnLdAccFkt();
        sim.link.UpLdRamCode(code);
    }
    std::vector<uint8_t> leaRam(uint32_t adr, size_t n) {
        std::vector<uint8_t> b(n);
        for (size_t i = 0; i < n; ++i) b[i] = sim.machine->readByte(adr + static_cast<uint32_t>(i));
        return b;
    }
};

}  // namespace kiv::test
