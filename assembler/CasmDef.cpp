/*
 * Parses CasmDef.def text into a CasmDef. The text is a run of group sections, each a group
 * number, an entry count and that many text/record-number line pairs, ended by the first number
 * below 20; after that, 512 records of five hex lines each fill the four bit tables. Reader hands
 * out lines, counts them and adds every problem to the caller's vector. A bad line is skipped or
 * read as zero and reading goes on. loadCasmDefFile reads the whole file into memory, checks it
 * and passes it to loadCasmDef through a string stream.
 */
#include "assembler/CasmDef.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "text/FileRead.h"
#include "text/Hex.h"
#include "text/ReadDefToken.h"

namespace kiv::assembler {

namespace {

// A line of the file as a message quotes it: a few dozen printable
// characters, however long the line (a broken file may hold one of a
// megabyte, and every message becomes an event-log line).
std::string quote(std::string_view s) { return text::printable(s, 60); }

// The number a group, count or record line holds: leading blanks, an
// optional sign, then decimal digits, or "&H" and hex digits. Nothing when
// no digit follows.
std::optional<long> lineNumber(const std::string& s) {
    size_t k = s.find_first_not_of(' ');
    if (k == std::string::npos) return std::nullopt;
    bool negative = false;
    // Only '-' makes the value negative; k steps past either sign.
    if (s[k] == '-' || s[k] == '+') negative = s[k++] == '-';
    int radix = 10;
    // The size test keeps s[k + 1] in range; "&H" or "&h" switches to hex, so "  &H1F" gives 31.
    if (s.size() >= k + 2 && s[k] == '&' && (s[k + 1] == 'H' || s[k + 1] == 'h')) {
        radix = 16;
        k += 2;
    }
    long v = 0;
    size_t digits = 0;
    for (; k < s.size(); ++k, ++digits) {
        const char c = s[k];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (radix == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (radix == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else break;
        // A value already above a thousand million when another digit arrives gives nothing
        // instead of growing further.
        if (v > 1'000'000'000L) return std::nullopt;
        v = v * radix + d;
    }
    // Digits stop at the first other character, so "12ab" gives 12, while "&H" or "-" alone gives
    // nothing.
    if (digits == 0) return std::nullopt;
    return negative ? -v : v;
}

// An empty string counts as blank too, since find_first_not_of then gives npos.
bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

class Reader {
public:
    Reader(std::istream& in, const std::string& name, std::vector<std::string>& problems)
        : m_in(in), m_name(name), m_problems(problems) {}

    // The next line as it stands; nothing at the end of the file.
    std::optional<std::string> line() {
        auto t = text::ReadDefToken(m_in);
        // m_line grows only when a line was read, so it is the number of the line just returned.
        if (t) ++m_line;
        return t;
    }
    // The next line that is neither blank nor a comment.
    std::optional<std::string> content() {
        for (auto t = line(); t; t = line()) {
            // The blank test runs first, so front() is called only on a non-empty line.
            if (!blank(*t) && t->front() != '/') return t;
        }
        return std::nullopt;
    }
    void report(const std::string& what) { report(m_line, what); }
    void report(int line, const std::string& what) {
        m_problems.push_back(m_name + " line " + std::to_string(line) + ": " + what);
    }
    int lineNo() const { return m_line; }

private:
    std::istream& m_in;
    std::string m_name;
    std::vector<std::string>& m_problems;
    int m_line = 0;
};

// The list a group fills, or nullptr for a group without one.
std::vector<CasmItem>* groupList(CasmDef& d, long n) {
    auto at = [&d](int slot, long field) -> std::vector<CasmItem>* {
        auto& lists = d.lists[static_cast<size_t>(slot)];
        return field >= 0 && static_cast<size_t>(field) < lists.size() ? &lists[static_cast<size_t>(field)] : nullptr;
    };
    // Group 20..42 goes to slot 1 fields 0..22, 50 to slot 2's only list, 60..66 to slot 3 fields
    // 0..6 and 70..93 to slot 4 fields 0..23. For example, group 25 fills lists[1][5], while group
    // 55 has none.
    if (n >= 20 && n <= 42) return at(1, n - 20);
    if (n == 50) return at(2, 0);
    if (n >= 60 && n <= 66) return at(3, n - 60);
    if (n >= 70 && n <= 93) return at(4, n - 70);
    return nullptr;
}

void readRecords(Reader& r, CasmDef& d) {
    std::array<uint32_t, kRecords>* tables[4] = {&d.AsmCtrlBits, &d.AsmOperBits, &d.AsmImmMask, &d.AsmFields};
    for (size_t rec = 0; rec < kRecords; ++rec) {
        for (int v = 0; v < 5; ++v) {
            auto t = r.content();
            // Records not yet reached keep the zeros the arrays were value-initialized with.
            if (!t) {
                r.report("the file ends in record " + std::to_string(rec) + " of " + std::to_string(kRecords) +
                         "; the records from there on are zero");
                return;
            }
            std::string digits = *t;
            while (!digits.empty() && digits.back() == ' ') digits.pop_back();
            digits.erase(0, digits.find_first_not_of(' '));
            const auto value = text::hexValue(digits);
            if (!value) {
                // A bad value is stored as 0 and reading goes on, so later records do not shift.
                r.report("record " + std::to_string(rec) + ": '" + quote(*t) + "' is no hex number of up to 8 digits; 0 is taken");
            }
            if (v < 4) (*tables[v])[rec] = value.value_or(0);
        }
    }
}

}  // namespace

CasmDef::CasmDef() {
    // Slot 0 gets no lists; the others get kSlotLists' count, which matches groupList's field
    // ranges.
    for (size_t slot = 1; slot < lists.size(); ++slot) lists[slot].resize(kSlotLists[slot]);
}

bool CasmDef::empty() const {
    // Only the lists are checked; the record tables may hold values while this returns true.
    for (const auto& slot : lists)
        for (const auto& l : slot)
            if (!l.empty()) return false;
    return true;
}

CasmDef loadCasmDef(std::istream& in, const std::string& name, std::vector<std::string>& problems) {
    CasmDef d;
    Reader r(in, name, problems);
    for (;;) {
        auto t = r.content();
        if (!t) {
            r.report("the file ends before its records; the records are zero");
            return d;
        }
        const auto n = lineNumber(*t);
        if (!n) {
            r.report("'" + quote(*t) + "' is no group number; the line is skipped");
            continue;
        }
        // Any number below 20, negative ones too, starts the records; that number line is
        // consumed.
        if (*n < 20) {
            readRecords(r, d);
            return d;
        }
        std::vector<CasmItem>* list = groupList(d, *n);
        // The entries of a group without a list are still read, so the lines after them stay in
        // step.
        if (!list) r.report("group " + std::to_string(*n) + " has no list; its entries are ignored");
        auto c = r.content();
        const auto count = c ? lineNumber(*c) : std::nullopt;
        if (!count || *count < 0) {
            r.report(c ? "'" + quote(*c) + "' is no entry count of group " + std::to_string(*n) : "the file ends in group " + std::to_string(*n));
            // When the count is bad but the file goes on, the next content line is taken as a
            // group number.
            if (!c) return d;
            continue;
        }
        for (long k = 0; k < *count; ++k) {
            // The text comes from line(), not content(), so a blank or '/'-led line is taken as
            // the entry's text; its line number is kept for the messages.
            auto itemText = r.line();
            const int textLine = r.lineNo();
            auto itemValue = itemText ? r.content() : std::nullopt;
            if (!itemValue) {
                r.report("the file ends in group " + std::to_string(*n) + " at entry " + std::to_string(k));
                return d;
            }
            if (!list) continue;
            const auto record = lineNumber(*itemValue);
            if (itemText->empty()) {
                r.report(textLine, "entry " + std::to_string(k) + " of group " + std::to_string(*n) + " has no text; it is left out");
            } else if (!record || *record < 0 || *record >= static_cast<long>(kRecords)) {
                r.report(textLine, "entry '" + quote(*itemText) + "' of group " + std::to_string(*n) + " names record '" + quote(*itemValue) +
                         "', not 0..511; it is left out");
            } else {
                // Only entries that pass both checks take a list position.
                list->push_back({*itemText, static_cast<uint16_t>(*record)});
            }
        }
    }
}

CasmDef loadCasmDefFile(const std::string& path, std::vector<std::string>& problems) {
    std::error_code ec;
    // With an error_code, a failed lookup returns false instead of throwing, and it gets the
    // not-found message.
    if (!std::filesystem::exists(path, ec)) {
        problems.push_back("CasmDef.def not found at " + path + ": the assembler panel has no lists");
        return CasmDef{};
    }
    // 512 records of short texts; 1 MiB is far more than the file can need.
    constexpr uint64_t kMaxBytes = 1 << 20;
    std::string error;
    auto bytes = text::readTextFile(path, kMaxBytes, error);
    // A file of only blanks, tabs, line ends and \x1A characters counts as empty.
    if (bytes && bytes->find_first_not_of(" \t\r\n\x1A") == std::string::npos) {
        error = path + ": is empty";
        bytes.reset();
    }
    if (!bytes) {
        problems.push_back("CasmDef.def not read (" + error + "): the assembler panel has no lists");
        return CasmDef{};
    }
    // The file's lines end at carriage returns; one saved with bare line
    // feeds (an editor's Unix line ends) would otherwise read as one line.
    if (bytes->find('\r') == std::string::npos) std::replace(bytes->begin(), bytes->end(), '\n', '\r');
    std::istringstream in(*bytes);
    return loadCasmDef(in, "CasmDef.def", problems);
}

}  // namespace kiv::assembler
