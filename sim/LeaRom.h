#pragma once
// The simulated device's LEA code: the code ROM with its sample commands and
// the sample command the code RAM holds at power-up. data/LeaDef.def names
// the ROM commands; data/Default.dim holds vectors and presets for them.
//
// Every command takes its input vector from SRC0 and a parameter block from
// SRC1 (both LEA word addresses); docs/lea-model.md lists the blocks.

#include <cstdint>
#include <string_view>
#include <vector>

namespace kiv::sim {

struct LeaRomCommand {
    std::string_view label;  // as in LeaDef.def
    uint16_t code;           // start in the ROM in units of 32 bytes (LEA word address / 8)
    std::string_view brief;
    std::vector<uint32_t> words;  // CtrlWord << 16 | OperWord
};

inline constexpr size_t kLeaRomSize = 0x3000;   // bytes, LEA byte addresses 0000h-2FFFh
inline constexpr size_t kLeaCodeRamSize = 0x400;

// The ROM's commands in ascending code order, the first at code 0 so that a
// listing of the ROM by its labels lines up from its first byte.
const std::vector<LeaRomCommand>& leaRomCommands();

// The ROM image: each command at code x 32, every other word NOP.L.
std::vector<uint8_t> buildLeaRom();

// The code RAM at power-up: a short command of its own at 3C00h (started by
// the command word 01E0h), NOP.L after it.
std::vector<uint8_t> buildLeaCodeRam();
// Its instruction words.
const std::vector<uint32_t>& leaRamSample();

}  // namespace kiv::sim
