#pragma once
// The one place that decides which device the simulated target's link end
// serves: kivsim and the controller's built-in simulated connection get
// their machine here.

#include <cstdint>
#include <memory>

#include "sim/TargetMachine.h"

namespace kiv::sim {

struct SimMachineOptions {
    uint16_t deviceId = 0x82A1;  // in the device descriptor at 1A00h
    bool authentic = true;       // false: the target program whose CRC does not match
};

// A powered-up device (its CPU runs the routines the controller downloads)
// with the target program in FRAM and its descriptor.
std::unique_ptr<TargetMachine> makeSimMachine(const SimMachineOptions& options = {});

}  // namespace kiv::sim
