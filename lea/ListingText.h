#pragma once
// Listing rows as text: what the code listing draws into its columns, and
// the plain one-line rendering the assembler panel and the code editor show.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lea/DisLine.h"
#include "text/Hex.h"

namespace kiv::lea {

// One listing row: byte address (4 digits) "{", ":" + LEA word address
// (byte address / 4, 3 digits) "{", CtrlWord and OperWord (4 digits each, no
// separator) "{", then the decoded columns of DisLine. Up to 10 columns.
DisText listingRowText(uint32_t byteAdr, uint16_t CtrlWord, uint16_t OperWord);

// The plain rendering of a ColumnText line: the final "}" dropped and every
// "{" replaced by two blanks ("MOVE.W{#0x1234,IR0}" -> "MOVE.W  #0x1234,IR0").
std::string renderPlain(std::string_view columnText);

// The columns of a ColumnText line, in order, without their "{" and the
// final "}". A line with n "{" has n + 1 columns.
std::vector<std::string_view> splitColumns(std::string_view columnText);

}  // namespace kiv::lea
