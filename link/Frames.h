#pragma once
// The request frames and control characters the PC sends over the KIV link,
// and the checksum rule that frames in both directions share.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kiv::link {

// Single control characters: switch the agent to Debug-Mode, to Run-Mode, and
// ask for its name.
inline constexpr std::string_view kDC3 = "\x13";
inline constexpr std::string_view kDC1 = "\x11";
inline constexpr std::string_view kIdentChar = "?";

// Low 8 bits of the sum of the character codes of `text`: the value a
// checksum field holds over everything of the frame before it.
uint8_t frameSum(std::string_view text);

// "R" frame: read `count` bytes (1..256) at `adr`. Only the 6 lowest address
// digits and the 4 lowest count digits are sent.
std::string frameR(uint32_t adr, uint16_t count);
// "X" frame: call the routine at `adr`.
std::string frameX(uint32_t adr);
// "W" frame: write `data` (1..256 bytes) at `adr`.
std::string frameW(uint32_t adr, std::span<const uint8_t> data);

}  // namespace kiv::link
