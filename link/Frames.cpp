#include "link/Frames.h"

#include "text/Hex.h"

namespace kiv::link {

namespace {

// Type, length, address and count, then the header checksum over those 13.
std::string header(char type, unsigned length, uint32_t adr, unsigned count) {
    std::string f(1, type);
    f += text::hexFixed(length, 2);
    f += text::hexFixed(adr, 6);
    f += text::hexFixed(count, 4);
    f += text::hexFixed(frameSum(f), 2);
    return f;
}

}  // namespace

uint8_t frameSum(std::string_view text) {
    unsigned sum = 0;
    for (char c : text) sum += static_cast<unsigned char>(c);
    return static_cast<uint8_t>(sum);
}

std::string frameR(uint32_t adr, uint16_t count) { return header('R', 0x0A, adr, count); }

std::string frameX(uint32_t adr) { return header('X', 0x0A, adr, 0); }

std::string frameW(uint32_t adr, std::span<const uint8_t> data) {
    // The length field wraps: 256 data bytes give "0C".
    std::string f = header('W', (2 * data.size() + 12) & 0xFF, adr, static_cast<unsigned>(data.size()));
    for (uint8_t b : data) f += text::hexFixed(b, 2);
    f += text::hexFixed(frameSum(f), 2);
    return f;
}

}  // namespace kiv::link
