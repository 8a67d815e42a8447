#pragma once
// What the debugger's command list (cmbSelCmd) offers: the eight 128-byte
// blocks of LEA code RAM, and every further command start the code image
// shows (the first word after a command's end instruction that is not a
// filler), each with its label from LeaDef.def when one names its code.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "link/LeaCmdTable.h"

namespace kiv::debugger {

struct CommandItem {
    uint16_t startAdr;   // target byte address: the item data
    std::string text;    // "3C00" or "3C00 LEA_Name"
};

// `selected`, the command the debugger shows, stays in the list when it lies
// in code RAM on a word, also after an edit took away the end before it: the
// list is rebuilt after every change of the code.
std::vector<CommandItem> commandList(std::span<const uint8_t, 1024> LeaCodeImg, const link::LeaCmdTable& labels,
                                     uint16_t selected = 0x3C00);

}  // namespace kiv::debugger
