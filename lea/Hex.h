#pragma once
// Upper-case hexadecimal as the listing, the views and the files write it.

#include <cstdint>
#include <string>

namespace kiv::lea {

// Without leading zeros or prefix: "0", "3", "1F", "FFE0".
inline void appendHex(std::string& out, uint32_t v) {
    char buf[8];
    int n = 0;
    do {
        buf[n++] = "0123456789ABCDEF"[v & 0xF];
        v >>= 4;
    } while (v != 0);
    while (n > 0) out.push_back(buf[--n]);
}

inline std::string hexText(uint32_t v) {
    std::string s;
    appendHex(s, v);
    return s;
}

// Fixed width, zero-padded; a longer value keeps its rightmost digits.
inline std::string hexFixed(uint32_t value, int digits) {
    std::string s(static_cast<size_t>(digits), '0');
    for (int k = digits - 1; k >= 0; --k) {
        s[static_cast<size_t>(k)] = "0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    }
    return s;
}

}  // namespace kiv::lea
