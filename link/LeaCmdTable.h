#pragma once
// The LEA command label table: 128 entries read from LeaDef.def at start-up.
// The control-window model owns one and its loader fills it; the debugger,
// the code memory window and the target scan look labels up in it.

#include <array>
#include <cstdint>
#include <string>

namespace kiv::link {

struct LeaCmdTable {
    static constexpr size_t kEntries = 128;
    std::array<std::string, kEntries> LeaCmdName;   // label; empty in unused entries
    std::array<uint16_t, kEntries> LeaCmdCode{};    // start in the LEA code ROM, in 32-byte units
    std::array<std::string, kEntries> LeaCmdBrief;  // one-line description

    // Label of the first entry whose code equals `code`; empty when none does.
    std::string GetCName(uint16_t code) const;
};

}  // namespace kiv::link
