#pragma once
// A device that is nothing but memory: 1 MB of bytes, no peripherals and no
// CPU. It stands in for the full device wherever only memory matters, and
// cannot run code: every routine call fails, so an "X" request goes
// unanswered, as on a device that hangs.

#include <cstdint>
#include <span>
#include <vector>

#include "sim/TargetMachine.h"

namespace kiv::sim {

class MemoryMachine : public TargetMachine {
public:
    MemoryMachine() : m_mem(kSize, 0) {}

    uint8_t readByte(uint32_t adr) override { return m_mem[adr % kSize]; }
    void writeByte(uint32_t adr, uint8_t value) override { m_mem[adr % kSize] = value; }
    bool callRoutine(uint32_t, uint64_t) override { return false; }

    // Copies bytes in from `adr` (wrapping at the end of the address space).
    void load(uint32_t adr, std::span<const uint8_t> bytes) {
        for (uint8_t b : bytes) writeByte(adr++, b);
    }

private:
    static constexpr uint32_t kSize = 0x100000;
    std::vector<uint8_t> m_mem;
};

}  // namespace kiv::sim
