#pragma once
// What the target agent needs of the device it runs in: memory accesses with
// the device's side effects (through its bus, as the agent's own code would
// make them) and calling machine code as a subroutine.

#include <cstdint>

namespace kiv::sim {

struct TargetMachine {
    virtual ~TargetMachine() = default;
    virtual uint8_t readByte(uint32_t adr) = 0;
    virtual void writeByte(uint32_t adr, uint8_t value) = 0;
    // Calls the machine code at `adr` as CALLA would and runs it until it
    // returns. False when it did not return within `maxInstructions`, or hit
    // an instruction the CPU cannot execute: the caller then answers nothing,
    // as a hung device would.
    virtual bool callRoutine(uint32_t adr, uint64_t maxInstructions) = 0;
};

}  // namespace kiv::sim
