#include "app/LeaDef.h"

#include "text/Hex.h"

#include <cctype>
#include <filesystem>
#include <optional>
#include <sstream>
#include <variant>

#include "text/FileRead.h"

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
    if (paren == std::string_view::npos || line.substr(paren, 3) != "(0x" || line.size() < paren + 12 ||
        line[paren + 11] != ')')
        return kValError;
    // All eight digits are hex, though only the last four are the code.
    if (!text::hexValue(line.substr(paren + 3, 8))) return kValError;
    e.code = static_cast<uint16_t>(*text::hexValue(line.substr(paren + 7, 4)));

    const size_t slash = line.find('/', paren + 11);
    if (slash == std::string_view::npos || line.substr(slash, 3) != "/* ") return kBriefError;
    std::string_view brief = line.substr(slash + 3);
    // The brief ends at its closing "*/"; whatever follows it is no part of it.
    if (const size_t close = brief.find("*/"); close != std::string_view::npos) brief = brief.substr(0, close);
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
                                   ": " + text::printable(line, 100));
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

LeaDefReport readLeaDef(const std::string& path, link::LeaCmdTable& table) {
    table = link::LeaCmdTable{};
    LeaDefReport report;
    constexpr const char* kWithout = ": LEA commands are shown without labels";
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        report.notes.push_back(std::string(kLeaDefFile) + " not found at " + path + kWithout);
        return report;
    }
    std::string error;
    auto bytes = text::readDefinitionFile(path, error);
    if (!bytes) {
        report.boxes.push_back(std::string(kLeaDefFile) + ": " + error + kWithout);
        report.notes.push_back(error + kWithout);
        return report;
    }
    std::istringstream in(std::move(*bytes));
    return loadLeaDef(in, table);
}

}  // namespace kiv::app
