#pragma once
// The one place that decides which device the simulated target's link end
// serves: kivsim and the controller's built-in simulated connection get
// their machine here.

#include <cstdint>
#include <memory>

#include "sim/LeaEngine.h"
#include "sim/SimDevice.h"
#include "sim/TargetMachine.h"

namespace kiv::sim {

struct SimMachineOptions {
    uint16_t deviceId = 0x82A1;  // in the device descriptor at 1A00h
    bool authentic = true;       // false: the target program whose CRC does not match
};

// A powered-up device (its CPU runs the routines the controller downloads)
// with the target program in FRAM, its descriptor, the LEA engine attached,
// the sample commands in the LEA code ROM and the code RAM's own sample at
// 3C00h. The agent's accesses go through it so that a command word the
// agent or a routine left standing runs its command before anything else
// is served (LeaEngine::settle).
class SimMachine final : public TargetMachine {
public:
    explicit SimMachine(const SimMachineOptions& options = {});

    uint8_t readByte(uint32_t adr) override;
    void writeByte(uint32_t adr, uint8_t value) override;
    bool callRoutine(uint32_t adr, uint64_t maxInstructions) override;

    SimDevice& device() { return m_device; }
    LeaEngine& engine() { return m_engine; }

private:
    SimDevice m_device;
    LeaEngine m_engine;  // after the device: it attaches to it and detaches first
};

std::unique_ptr<SimMachine> makeSimMachine(const SimMachineOptions& options = {});

}  // namespace kiv::sim
