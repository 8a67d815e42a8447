#pragma once
// Shared by the machine tests: a flat memory bus, hex text to bytes, and this
// test suite's own copy of the six target routines as the controller
// downloads them (bytes written in order, pieces joined).

#include <cstdint>
#include <string_view>
#include <vector>

#include "sim/Bus.h"

namespace kiv::simtest {

// 1 MB of plain memory: no peripherals, every address writable.
class FlatBus : public sim::Bus {
public:
    std::vector<uint8_t> mem = std::vector<uint8_t>(0x100000, 0);
    uint8_t read8(uint32_t adr) override { return mem[adr & 0xFFFFF]; }
    void write8(uint32_t adr, uint8_t value) override { mem[adr & 0xFFFFF] = value; }
    uint16_t read16(uint32_t adr) override {
        adr &= 0xFFFFE;
        return static_cast<uint16_t>(mem[adr] | (mem[adr + 1] << 8));
    }
    void write16(uint32_t adr, uint16_t value) override {
        adr &= 0xFFFFE;
        mem[adr] = static_cast<uint8_t>(value);
        mem[adr + 1] = static_cast<uint8_t>(value >> 8);
    }
};

inline std::vector<uint8_t> hexBytes(std::string_view text) {
    const auto nibble = [](char c) { return static_cast<uint8_t>(c <= '9' ? c - '0' : (c & ~0x20) - 'A' + 10); };
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<uint8_t>(nibble(text[i]) << 4 | nibble(text[i + 1])));
    return out;
}

struct TargetRoutine {
    uint32_t adr;
    std::string_view hex;
};

inline constexpr TargetRoutine kCrcRoutine{
    0x1C10,
    "1F42061C0F184F5F00185FD2041C1D42081C9242001C5401"
    "0E43033CB24F50011E530E9DFB2B1F425401600F0C1C1001"};
inline constexpr TargetRoutine kReadRoutine{
    0x1C40,
    "1F42061C0F184F5F00185FD2041C1D42081C0018F2404000"
    "9C0AB2B040009C0AFC231E42001C3ED00500824E9C0A9242"
    "021C9E0A0E43093CAF0004009F42980AFCFF9F429A0AFEFF"
    "1E530E9DF52B0018C2439C0A1001"};
inline constexpr TargetRoutine kWriteRoutine{
    0x1C96,
    "1F42061C0F184F5F00185FD2041C1D42081C0018F2404000"
    "9C0AB2B040009C0AFC231E42001C3ED00500824E9C0A9242"
    "021C9E0A0E43053CB24F980AB24F9A0A1E530E9DF92B0018"
    "C2439C0A1001"};
inline constexpr TargetRoutine kPulseRoutine{
    0x1CE4,
    "3C401200B242D00A1C83FE230343034303438243D00A0343"
    "1001"};
inline constexpr TargetRoutine kCmdEntries{0x1CFE, "9242001CD00A8243D00A10019242001CD00A1001"};
inline constexpr TargetRoutine kSearchRoutine{
    0x1D12,
    "2F00001C2E00041C1C420C1C0D4C2DFF1D92081C"
    "0520600F001CA24F041C1001EF03DF0EF32B600F"
    "001C1001"};

}  // namespace kiv::simtest
