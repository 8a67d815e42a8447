#pragma once
// The synthetic target program of the simulated device: MSP430X machine code
// in FRAM that starts LEA commands the way real target software does (direct
// writes of the command register, a generic invoke function with calls and
// branches to it, library functions with their usual instruction words), so
// that a scan of the target software finds something, and whose CRC over the
// two authenticated ranges matches what the controller expects. The layout of
// every site is listed in docs/simulator.md.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kiv::sim {

inline constexpr uint32_t kFramStart = 0x4000;
inline constexpr uint32_t kFramSize = 0x40000;  // 4000h..43FFFh

// A range of target memory whose CRC (seed 0, words fed to CRCDI) the
// controller checks, and the value the genuine program gives.
struct CrcRange {
    uint32_t start;     // byte address
    uint32_t words;     // 16-bit words
    uint16_t expected;
};
inline constexpr std::array<CrcRange, 2> kAuthRanges{{{0x10000, 0x800, 0x1E13}, {0x4000, 0x90, 0x1C8C}}};

// The FRAM contents from 4000h, kFramSize bytes, erased bytes FFh. With
// `authentic` false one spare word differs, so the second range's CRC no
// longer matches; the code and every site stay the same.
std::vector<uint8_t> buildTargetProgram(bool authentic = true);

// CRC of `words` words from byte address `start` of an FRAM image.
uint16_t framCrc(std::span<const uint8_t> fram, uint32_t start, uint32_t words);

}  // namespace kiv::sim
