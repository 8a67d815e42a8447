#include "app/LeaDef.h"

#include "text/Hex.h"

#include <cctype>
#include <optional>
#include <variant>

namespace kiv::app {

namespace {

// The box texts name the file as the product always has.
constexpr const char* kLblError = "'LeaDef.txt' #define Lbl error";
constexpr const char* kValError = "'LeaDef.txt' #define Val error";
constexpr const char* kBriefError = "'LeaDef.txt' #define Brief error";
constexpr std::string_view kDefine = "#define ";

struct Entry {
    std::string label;
    uint16_t code = 0;
    std::string brief;
};

// One "#define " line: the entry, or the text of the box that rejects it.
// The value must be "(0x" and eight hex digits; the code is the last four.
// The brief runs from "/* " to the closing "*/" (or the line's end).
std::variant<Entry, const char*> parseDefine(std::string_view line) {
    Entry e;
    const size_t labelStart = kDefine.size();
    const size_t blank = line.find(' ', labelStart);
    if (blank == std::string_view::npos || blank == labelStart) return kLblError;
    e.label = line.substr(labelStart, blank - labelStart);

    const size_t paren = line.find('(', blank);
    if (paren == std::string_view::npos || line.substr(paren, 3) != "(0x" || line.size() < paren + 11)
        return kValError;
    const auto code = text::hexValue(line.substr(paren + 7, 4));
    if (!code) return kValError;
    e.code = static_cast<uint16_t>(*code);

    const size_t slash = line.find('/', paren + 11);
    if (slash == std::string_view::npos || line.substr(slash, 3) != "/* ") return kBriefError;
    std::string_view brief = line.substr(slash + 3);
    while (!brief.empty() && brief.back() == ' ') brief.remove_suffix(1);
    if (brief.ends_with("*/")) brief.remove_suffix(2);
    while (!brief.empty() && brief.back() == ' ') brief.remove_suffix(1);
    e.brief = brief;
    return e;
}

}  // namespace

LeaDefReport loadLeaDef(std::istream& in, link::LeaCmdTable& table) {
    table = link::LeaCmdTable{};
    LeaDefReport report;
    std::string line;
    for (size_t lineNo = 1; std::getline(in, line); ++lineNo) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '/') continue;
        if (line.starts_with("END")) break;
        if (!line.starts_with(kDefine)) continue;
        const std::string where = std::string(kLeaDefFile) + " line " + std::to_string(lineNo) + ": ";
        if (report.entries == link::LeaCmdTable::kEntries) {
            report.notes.push_back(where + "the table is full at " + std::to_string(link::LeaCmdTable::kEntries) +
                                   " entries; the rest of the file is not read");
            break;
        }
        auto parsed = parseDefine(line);
        if (const char* const* box = std::get_if<const char*>(&parsed)) {
            report.boxes.emplace_back(*box);
            report.notes.push_back(where + std::string(*box).substr(std::string_view("'LeaDef.txt' ").size()) +
                                   ": " + line);
            continue;
        }
        Entry& e = std::get<Entry>(parsed);
        table.LeaCmdName[report.entries] = std::move(e.label);
        table.LeaCmdCode[report.entries] = e.code;
        table.LeaCmdBrief[report.entries] = std::move(e.brief);
        ++report.entries;
    }
    return report;
}

}  // namespace kiv::app
