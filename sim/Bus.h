#pragma once
// The simulated CPU's view of the device: byte and word accesses at 20-bit
// addresses. Peripherals see the width of each access, as on the device
// (a word write to CRCDI feeds 16 bits, a byte write 8).

#include <cstdint>

namespace kiv::sim {

struct Bus {
    virtual ~Bus() = default;
    virtual uint8_t read8(uint32_t adr) = 0;
    virtual void write8(uint32_t adr, uint8_t value) = 0;
    // Word accesses ignore address bit 0. An address-word (.A) access is two
    // word accesses: bits 15..0 at adr, bits 19..16 at adr + 2 (the upper 12
    // bits of that word written 0).
    virtual uint16_t read16(uint32_t adr) = 0;
    virtual void write16(uint32_t adr, uint16_t value) = 0;
};

}  // namespace kiv::sim
