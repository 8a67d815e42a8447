#include "debugger/RegDefs.h"

#include <filesystem>
#include <optional>
#include <sstream>

#include "debugger/RegView.h"
#include "text/FileRead.h"

namespace kiv::debugger {

namespace {

struct Field {
    std::string text;
    bool quoted = false;
    int line = 0;
};

// Splits the stream into fields: a field ends at a comma or at a line end;
// blanks around unquoted fields are dropped; a quoted field keeps its text
// and ignores anything between its closing quote and the next separator.
std::vector<Field> readFields(std::istream& in) {
    std::vector<Field> fields;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t pos = 0;
    int line = 1;
    auto atLineEnd = [&](size_t p) { return p >= content.size() || content[p] == '\n' || content[p] == '\r'; };
    while (pos < content.size()) {
        while (pos < content.size() && (content[pos] == ' ' || content[pos] == '\t')) ++pos;
        if (pos >= content.size()) break;
        if (content[pos] == '\r' || content[pos] == '\n') {
            // A line end right after a separator or an empty line: no field.
            if (content[pos] == '\r' && pos + 1 < content.size() && content[pos + 1] == '\n') ++pos;
            ++pos;
            ++line;
            continue;
        }
        Field f;
        f.line = line;
        if (content[pos] == '"') {
            f.quoted = true;
            const size_t close = content.find('"', pos + 1);
            const size_t end = close == std::string::npos ? content.size() : close;
            f.text = content.substr(pos + 1, end - pos - 1);
            pos = end == content.size() ? end : end + 1;
            while (!atLineEnd(pos) && content[pos] != ',') ++pos;
        } else if (content[pos] == '/') {
            // A comment is a field that takes no column. One that opens its
            // line runs to the line's end, so comment lines may hold commas;
            // one between fields ends at the next comma like any field, and
            // the fields after it on the line are read.
            const size_t before = pos == 0 ? std::string::npos : content.find_last_not_of(" \t", pos - 1);
            const bool wholeLine = before == std::string::npos || content[before] == '\n' || content[before] == '\r';
            while (!atLineEnd(pos) && (wholeLine || content[pos] != ',')) ++pos;
            if (pos < content.size() && content[pos] == ',') ++pos;
            continue;
        } else {
            const size_t start = pos;
            while (!atLineEnd(pos) && content[pos] != ',') ++pos;
            f.text = content.substr(start, pos - start);
            while (!f.text.empty() && (f.text.back() == ' ' || f.text.back() == '\t')) f.text.pop_back();
        }
        if (pos < content.size() && content[pos] == ',') ++pos;
        fields.push_back(std::move(f));
    }
    return fields;
}

// Decimal or "&H" hexadecimal, with an optional sign; text after the number
// is ignored. No digits, or a value beyond 32 bits, does not read.
std::optional<long long> readNumber(const std::string& s) {
    size_t p = 0;
    bool neg = false;
    if (p < s.size() && (s[p] == '-' || s[p] == '+')) neg = s[p++] == '-';
    int radix = 10;
    if (p + 1 < s.size() && s[p] == '&' && (s[p + 1] == 'H' || s[p + 1] == 'h')) {
        radix = 16;
        p += 2;
    }
    long long v = 0;
    size_t digits = 0;
    for (; p < s.size(); ++p, ++digits) {
        const char c = s[p];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (radix == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (radix == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else break;
        v = v * radix + d;
        if (v > 0xFFFFFFFFLL) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    return neg ? -v : v;
}

size_t bufferSize(uint8_t kind) {
    switch (static_cast<RegKind>(kind)) {
        case RegKind::Reg16: case RegKind::Reg32: return kLeaRegSize;
        case RegKind::Per16: case RegKind::Per32: return kLeaPerSize;
        default: return 0;
    }
}

size_t fieldWidth(uint8_t kind) {
    return kind == static_cast<uint8_t>(RegKind::Reg32) || kind == static_cast<uint8_t>(RegKind::Per32) ? 4 : 2;
}

}  // namespace

RegDefs loadRegDefs(std::istream& in, const std::string& fileName, std::vector<std::string>& problems) {
    RegDefs defs;
    const std::vector<Field> fields = readFields(in);
    const size_t complete = fields.size() / 6;
    defs.count = std::min(complete, kRegDefMax);
    for (size_t e = 0; e < defs.count; ++e) {
        const Field* f = &fields[6 * e];
        RegDef& d = defs.entries[e];
        d.name = f[0].text;
        d.brief = f[1].text;
        auto where = [&](int col) {
            return fileName + ": line " + std::to_string(f[col].line) + ": entry " + std::to_string(e) +
                   " ('" + text::printable(d.name) + "')";
        };
        long long num[4] = {0, 0, 0, 0};
        bool ok = true;
        for (int col = 2; col < 6; ++col) {
            const auto v = readNumber(f[col].text);
            const long long lo = col == 2 ? 0 : -32768, hi = col == 2 ? 255 : 32767;
            if (!v || *v < lo || *v > hi) {
                problems.push_back(where(col) + ": '" + text::printable(f[col].text) + "' is not a number from " +
                                   std::to_string(lo) + " to " + std::to_string(hi));
                ok = false;
            } else {
                num[col - 2] = *v;
            }
        }
        d.kind = static_cast<uint8_t>(num[0]);
        d.entryX = static_cast<int16_t>(num[1]);
        d.spare = static_cast<int16_t>(num[2]);
        d.offset = static_cast<int16_t>(num[3]);
        // A field outside its buffer must never be written: such a cell edits nothing.
        const size_t size = bufferSize(d.kind);
        if (ok && !d.name.empty() && size != 0 &&
            (d.offset < 0 || static_cast<size_t>(d.offset) + fieldWidth(d.kind) > size)) {
            problems.push_back(where(5) + ": offset " + std::to_string(d.offset) + " lies outside its buffer");
            ok = false;
        }
        if (!ok) d.kind = 0;
    }
    if (complete > kRegDefMax) {
        problems.push_back(fileName + ": " + std::to_string(complete) + " entries; only the first " +
                           std::to_string(kRegDefMax) + " are used");
    }
    if (fields.size() % 6 != 0) {
        problems.push_back(fileName + ": line " + std::to_string(fields.back().line) +
                           ": last entry has " + std::to_string(fields.size() % 6) +
                           " of its 6 fields; left out");
    }
    return defs;
}

RegDefs readRegDefs(const std::string& path, std::vector<std::string>& problems) {
    constexpr const char* kWithout = "; the register view names no registers";
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        problems.push_back(path + " not found in " + std::filesystem::current_path(ec).string() + kWithout);
        return {};
    }
    std::string error;
    auto bytes = text::readDefinitionFile(path, error);
    if (!bytes) {
        problems.push_back(error + kWithout);
        return {};
    }
    std::istringstream in(std::move(*bytes));
    return loadRegDefs(in, std::filesystem::path(path).filename().string(), problems);
}

}  // namespace kiv::debugger
