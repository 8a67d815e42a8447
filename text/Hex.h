#pragma once
// Upper-case hexadecimal as the listing, the views and the files write it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kiv::text {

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

// The value of a run of 1 to 8 hex digits, either case; nothing when the
// text is empty, longer, or holds anything else.
inline std::optional<uint32_t> hexValue(std::string_view digits) {
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    uint32_t v = 0;
    for (char c : digits) {
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else return std::nullopt;
        v = v << 4 | d;
    }
    return v;
}

}  // namespace kiv::text
