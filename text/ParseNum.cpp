#include "text/ParseNum.h"

#include <cctype>

namespace kiv::text {

namespace {

// Accumulates in an unsigned 64-bit value and reports overflow of `maxValue`.
std::optional<uint64_t> parseBits(std::string_view text, int radix, uint64_t maxValue) {
    if (!text.empty() && (text.front() == '"' || text.front() == '\'')) {
        return text.size() > 1 ? static_cast<unsigned char>(text[1]) : 0U;
    }

    bool suffixStripped = false;
    for (char suffix : {'H', 'h', '$'}) {
        if (!text.empty() && text.back() == suffix) {
            text.remove_suffix(1);
            radix = 16;
            suffixStripped = true;
        }
    }

    uint64_t v = 0;
    bool leading = true;
    auto add = [&](unsigned digit) {
        // v * radix + digit must stay within maxValue.
        if (v > (maxValue - digit) / static_cast<unsigned>(radix)) return false;
        v = v * static_cast<unsigned>(radix) + digit;
        leading = false;
        return true;
    };

    for (char c : text) {
        if (c == ' ') continue;
        if (c == '0' && leading) {
            // A leading zero makes octal only where the field is decimal:
            // "0FFh" is FFh, and a hex field's "01C00" is 1C00h, as typed.
            if (!suffixStripped && radix != 16) radix = 8;
        } else if (c == 'X' || c == 'x') {
            radix = 16;
            leading = false;
        } else if (c == '\\' && radix != 16) {
            radix = 8;
            leading = false;
        } else if ((c == 'B' || c == 'b') && radix != 16) {
            radix = 2;
            leading = false;
        } else if (c >= '0' && c <= '9') {
            if (!add(static_cast<unsigned>(c - '0'))) return std::nullopt;
        } else if (radix == 16 && c >= 'A' && c <= 'F') {
            if (!add(static_cast<unsigned>(c - 'A' + 10))) return std::nullopt;
        } else if (radix == 16 && c >= 'a' && c <= 'f') {
            if (!add(static_cast<unsigned>(c - 'a' + 10))) return std::nullopt;
        } else if (c == 'H') {
            break;  // "&H10", "1H2": the value so far
        }
    }
    return v;
}

}  // namespace

std::optional<int32_t> ParseNum(std::string_view text, int radix) {
    auto bits = parseBits(text, radix, UINT32_MAX);
    if (!bits) return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(*bits));
}

bool isNumberText(std::string_view text, int radix) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return false;
    if (text.front() == '"' || text.front() == '\'') return text.size() == 2;
    const auto starts = [&](std::string_view p) {
        if (text.size() < p.size() || text.substr(0, p.size()) != p) return false;
        text.remove_prefix(p.size());
        return true;
    };
    if (text.back() == 'H' || text.back() == 'h' || text.back() == '$') {
        text.remove_suffix(1);
        radix = 16;
    }
    if (starts("0x") || starts("0X")) radix = 16;
    else if (radix != 16 && (starts("0b") || starts("0B") || starts("b") || starts("B"))) radix = 2;
    else if (radix != 16 && starts("\\")) radix = 8;
    if (text.empty()) return false;
    for (char c : text) {
        const bool digit = radix == 2 ? (c == '0' || c == '1')
                           : radix == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                                         : (c >= '0' && c <= '9');
        if (!digit) return false;
    }
    return true;
}

std::optional<int64_t> ParseNum64(std::string_view text, int radix) {
    auto bits = parseBits(text, radix, UINT64_MAX);
    if (!bits) return std::nullopt;
    return static_cast<int64_t>(*bits);
}

}  // namespace kiv::text
