/*
 * Reads single lines of a spool file held in memory and decodes the kinds the replay applies.
 * lineAt cuts a line at its CR within 133 bytes and underlies linkAt, which reads the signed
 * decimal of an F:, B: or C: line and puts its reason for failing in the caller's string.
 * readRecordLine takes the fields of P:, R:, I: and M: lines from fixed character positions
 * through hexAt, which accepts either case, and records for each direction whether the values read
 * and fit the image sizes. formatProblem is the stricter check: it reuses linkAt on a copy ended
 * by a CR and otherwise demands exact forms with upper-case digits.
 */
#include "spool/SpoolLines.h"

#include <cstring>

#include "spool/SpoolFormat.h"

namespace kiv::spool {

namespace {

// lineAt looks for the CR only within this many bytes, so a longer run without one is split into
// several lines.
constexpr int kMaxLine = 133;

// Digit values of either case, 16 for what is no hex digit: every line of a
// file is read when it is indexed, so this is the hot path of an open.
constexpr std::array<uint8_t, 256> kHexDigit = [] {
    std::array<uint8_t, 256> t{};
    for (auto& v : t) v = 16;
    for (int c = 0; c < 10; ++c) t['0' + c] = static_cast<uint8_t>(c);
    for (int c = 0; c < 6; ++c) t['A' + c] = t['a' + c] = static_cast<uint8_t>(10 + c);
    return t;
}();

// The hex field of `digits` (at most 8) characters at 1-based position `pos1`.
std::optional<uint32_t> hexAt(std::string_view line, size_t pos1, size_t digits) {
    // A field that runs past the end of the line does not read, so a short line never indexes
    // beyond its end.
    if (pos1 - 1 + digits > line.size()) return std::nullopt;
    uint32_t v = 0;
    for (size_t k = 0; k < digits; ++k) {
        const uint8_t d = kHexDigit[static_cast<unsigned char>(line[pos1 - 1 + k])];
        if (d > 15) return std::nullopt;
        // At most 8 digits of 4 bits each, so the value fits in 32 bits.
        v = v << 4 | d;
    }
    return v;
}

}  // namespace

LineAt lineAt(std::string_view data, int64_t pos) {
    LineAt l;
    l.next = pos;
    // Outside the file the result is empty, with bytes 0 and next equal to pos, so a reading loop
    // makes no progress there.
    if (pos < 1 || pos > static_cast<int64_t>(data.size())) return l;
    const size_t from = static_cast<size_t>(pos - 1);
    const size_t avail = std::min<size_t>(kMaxLine, data.size() - from);
    const void* cr = std::memchr(data.data() + from, kCR, avail);
    if (cr) {
        const size_t len = static_cast<size_t>(static_cast<const char*>(cr) - (data.data() + from));
        l.text = data.substr(from, len);
        // Example: data "C: 5\rX" at pos 1 gives text "C: 5", bytes 5 (CR included) and next 6.
        l.bytes = static_cast<int>(len + 1);
    } else {
        l.text = data.substr(from, avail);
        l.bytes = static_cast<int>(avail);
    }
    l.next = pos + l.bytes;
    return l;
}

std::optional<long long> linkAt(std::string_view data, int64_t pos, char key, std::string& why) {
    if (pos < 1 || pos > static_cast<int64_t>(data.size())) {
        why = std::string("the ") + key + ": line lies outside the file";
        return std::nullopt;
    }
    const LineAt l = lineAt(data, pos);
    // A link line the file ends in without its CR was cut short: "C: 2" may
    // have been "C: 24".
    if (l.bytes != static_cast<int>(l.text.size()) + 1) {
        why = "the file ends inside this line";
        return std::nullopt;
    }
    const std::string_view s = l.text;
    // Key and colon alone are too short; at least one character must follow them.
    if (s.size() < 3 || s[0] != key || s[1] != ':') {
        why = std::string("expected a ") + key + ": line, found '" + std::string(s.substr(0, 20)) + "'";
        return std::nullopt;
    }
    long long v = 0;
    bool neg = false, digits = false;
    for (size_t p = 2; p < s.size(); ++p) {
        const char c = s[p];
        if (c == ' ') continue;
        // A minus is taken once, and only before any digit; blanks are skipped anywhere, so "- 1"
        // reads -1 and "1 2" reads 12.
        if (c == '-' && !digits && !neg) {
            neg = true;
            continue;
        }
        // The bound is checked before multiplying, so v * 10 + 9 stays far below the long long
        // limit.
        if (c < '0' || c > '9' || v > 1'000'000'000'000LL) {
            why = "'" + std::string(s) + "' does not read";
            return std::nullopt;
        }
        v = v * 10 + (c - '0');
        digits = true;
    }
    if (!digits) {
        why = "'" + std::string(s) + "' does not read";
        return std::nullopt;
    }
    return neg ? -v : v;
}

RecordLine readRecordLine(std::string_view line) {
    RecordLine r;
    // Such lines keep kind Other, writes 0 and both ok flags true.
    if (line.size() < 2 || line[1] != ':') return r;
    switch (line[0]) {
        case 'R':
        case 'P': {
            // "R:" + hh(k) + ":" + old word + ">" + new word
            r.kind = RecordLine::Kind::Word;
            r.writes = 1;
            const auto k = hexAt(line, 3, 2);
            const size_t size = line[0] == 'R' ? kRegBytes : kPerBytes;
            // The word at offset k must lie inside its image: for R, k 7E ends at 128 and fits,
            // while 7F does not.
            const bool fits = k && line.size() >= 14 && line[4] == ':' && line[9] == '>' && *k + 2 <= size;
            const auto oldWord = hexAt(line, 6, 4), newWord = hexAt(line, 11, 4);
            r.newOk = fits && newWord;
            r.oldOk = fits && oldWord;
            const Target t = line[0] == 'R' ? Target::Reg : Target::Per;
            // Values are filled even when they do not read, with 0 for missing fields, so a caller
            // must test newOk or oldOk first.
            const auto at = static_cast<uint16_t>(k.value_or(0));
            r.newValues[0] = {t, 2, at, newWord.value_or(0)};
            r.oldValues[0] = {t, 2, at, oldWord.value_or(0)};
            return r;
        }
        case 'I': {
            // "I:" + adr + ":" + code word + ">" + adr + ":" + code word
            r.kind = RecordLine::Kind::Instr;
            r.writes = 2;
            // Both directions write the same two halves, so old and new values are equal and share
            // one ok flag.
            r.newOk = r.oldOk = line.size() >= 29 && line[6] == ':' && line[15] == '>' && line[20] == ':';
            for (size_t h = 0; h < 2; ++h) {
                const size_t half = h == 0 ? 3 : 17;
                const auto a = hexAt(line, half, 4);
                const auto w = hexAt(line, half + 5, 8);
                r.addrOk = r.addrOk && a;
                r.codeOk[h] = w.has_value();
                r.newValues[h] = r.oldValues[h] = {Target::Code, 4, static_cast<uint16_t>(a.value_or(0)), w.value_or(0)};
            }
            return r;
        }
        case 'M': {
            // "M:" + offset + ":" + old + ">" + new, 4 digits a value or 8
            r.kind = RecordLine::Kind::Memory;
            r.writes = 1;
            const auto o = hexAt(line, 3, 4);
            const bool head = o && line.size() > 6 && line[6] == ':';
            uint8_t width = 0;
            // Unlike P: and R:, the length must be exact: 16 for 4-digit values with '>' at
            // position 12, and 24 for 8-digit values with '>' at position 16.
            if (head && line.size() == 16 && line[11] == '>') width = 2;
            if (head && line.size() == 24 && line[15] == '>') width = 4;
            // With neither length, width stays 0, fits is false, and both directions fail.
            const bool fits = width != 0 && *o + width <= kDataBytes;
            const size_t digits = width * 2u;
            const auto oldValue = fits ? hexAt(line, 8, digits) : std::nullopt;
            const auto newValue = fits ? hexAt(line, 9 + digits, digits) : std::nullopt;
            r.newOk = newValue.has_value();
            r.oldOk = oldValue.has_value();
            const auto at = static_cast<uint16_t>(o.value_or(0));
            r.newValues[0] = {Target::Data, width, at, newValue.value_or(0)};
            r.oldValues[0] = {Target::Data, width, at, oldValue.value_or(0)};
            return r;
        }
        default:
            return r;
    }
}

namespace {

// 'h' stands for an upper-case hex digit, anything else for itself.
bool fits(std::string_view line, std::string_view form) {
    if (line.size() != form.size()) return false;
    for (size_t k = 0; k < line.size(); ++k) {
        const char c = line[k];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        // Lower-case hex digits fail here, although hexAt reads them.
        if (form[k] == 'h' ? !hex : c != form[k]) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> formatProblem(std::string_view line) {
    const std::string quoted = "'" + std::string(line.substr(0, 40)) + (line.size() > 40 ? "...'" : "'");
    if (line.size() >= 2 && line[1] == ':' && (line[0] == 'F' || line[0] == 'B' || line[0] == 'C')) {
        // The value as a link reads it, then written back as the recorder writes it.
        std::string data(line);
        data.push_back(kCR);
        std::string why;
        const auto v = linkAt(data, 1, line[0], why);
        if (!v) return quoted + ": " + why;
        std::string want = std::string(1, line[0]) + ":" + decText(*v);
        // F: and B: lines are padded with blanks to 16 characters; the C: line is not padded.
        if (line[0] != 'C') want.resize(16, ' ');
        if (line != want) return quoted + " is not written as '" + want + "'";
        return std::nullopt;
    }
    static constexpr std::string_view kForms[] = {"P:hh:hhhh>hhhh", "R:hh:hhhh>hhhh", "I:hhhh:hhhhhhhh>hhhh:hhhhhhhh",
                                                  "M:hhhh:hhhh>hhhh", "M:hhhh:hhhhhhhh>hhhhhhhh"};
    std::string expected;
    for (std::string_view form : kForms) {
        // Only forms with the line's own key are tried, so an M: line is named with both of its
        // forms joined by "or".
        if (line.empty() || form[0] != line[0] || line.size() < 2 || line[1] != ':') continue;
        if (fits(line, form)) return std::nullopt;
        expected += (expected.empty() ? "" : " or ") + std::string(form);
    }
    // An empty line, or one whose key has no form, lands here.
    if (expected.empty()) return quoted + " is no record line";
    return quoted + " is not of the form " + expected + " (h: an upper-case hex digit)";
}

}  // namespace kiv::spool
