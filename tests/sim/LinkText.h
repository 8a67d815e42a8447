#pragma once
// Link text for the agent's tests, written from the frame rules rather than
// taken from the agent: a checksum is the low 8 bits of the sum of all
// characters in front of it.

#include <cstdint>
#include <string>

#include "text/Hex.h"

namespace kiv::sim::test {

inline std::string hex(uint32_t v, int digits) { return kiv::text::hexFixed(v, digits); }

inline std::string withSum(std::string s) {
    unsigned sum = 0;
    for (char c : s) sum += static_cast<unsigned char>(c);
    return s + hex(sum & 0xFF, 2);
}

inline std::string nak(unsigned code) { return withSum("N02" + hex(code, 2)); }

}  // namespace kiv::sim::test
