/*
 * Turns LEA source text into code words placed in code RAM, and turns single words back into
 * source lines. assembleSource reads the text line by line: it cuts off comments, takes an
 * optional hex address before a colon, and assembles each instruction through the TextAssembler or
 * reads a .word. It files each word in an address-keyed map so that two words at one address are
 * caught. The resulting AssembledSource answers line and address look-ups, and lineMapText and
 * dumpWords turn its words into map and dump output.
 */
#include "assembler/LeaSource.h"

#include <algorithm>
#include <map>

#include "lea/DisLine.h"
#include "lea/ListingText.h"
#include "text/FileRead.h"
#include "text/Hex.h"
#include "text/Trim.h"

namespace kiv::assembler {

namespace {

// Compares without regard to case; the unsigned char cast keeps std::toupper defined for bytes
// above 127.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(s[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

constexpr std::string_view kWordDirective = ".word";

// ".word 12345678" or ".word 0x12345678".
std::optional<uint32_t> rawWord(std::string_view body) {
    // The caller has already matched ".word", so the substr skips it; for example ".word 0x1A"
    // leaves "0x1A", then "1A".
    std::string_view v = text::trimmed(body.substr(kWordDirective.size()));
    if (startsWithNoCase(v, "0x")) v.remove_prefix(2);
    // Nine or more digits could not fit 32 bits, and an empty value has no digits at all.
    if (v.empty() || v.size() > 8) return std::nullopt;
    return text::hexValue(v);
}

}  // namespace

AssembledSource assembleSource(const TextAssembler& ta, std::string_view text) {
    AssembledSource out;
    std::map<uint32_t, SourceWord> placed;
    uint32_t next = kSourceRam;
    int lineNo = 0;
    // Using <= also reads a last line with no newline, and an empty text; setting at to size + 1
    // ends the loop.
    for (size_t at = 0; at <= text.size();) {
        const size_t nl = text.find('\n', at);
        const std::string_view line = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        at = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        std::string_view body = line.substr(0, line.find(';'));
        size_t offset = 0;  // columns before `body` in the line
        const size_t colon = body.find(':');
        if (colon != std::string_view::npos) {
            const std::string_view adrText = text::trimmed(body.substr(0, colon));
            // More than four digits is rejected before parsing, so an address can never exceed
            // FFFF.
            const auto adr = adrText.size() <= 4 ? text::hexValue(adrText) : std::nullopt;
            if (!adr || *adr % 4 != 0 || *adr < kSourceRam || *adr >= kSourceRamEnd) {
                out.errors.push_back({lineNo, 1,
                                      "'" + text::printable(adrText) +
                                          "' is no word address of LEA code RAM (3C00 to 3FFC, a multiple of 4)"});
                // A bad address places nothing and leaves next as it was.
                continue;
            }
            next = *adr;
            offset = colon + 1;
            body = body.substr(colon + 1);
        }
        const std::string_view insn = text::trimmed(body);
        if (insn.empty()) continue;
        std::optional<uint32_t> word;
        if (startsWithNoCase(insn, kWordDirective)) {
            word = rawWord(insn);
            if (!word) {
                // The column is 1-based: offset + insn's start within body + 1. For "3C40:  .word
                // x" the colon is at 4, so offset is 5, insn starts 2 into body, and the column is
                // 8.
                out.errors.push_back({lineNo, offset + (insn.data() - body.data()) + 1,
                                      ".word takes one word of 1 to 8 hex digits: " + text::printable(text::trimmed(line))});
            }
        } else {
            const auto r = ta.assemble(body);
            word = r.word;
            if (!word) out.errors.push_back({lineNo, offset + r.column, r.error + ": " + text::printable(text::trimmed(line))});
        }
        if (!word) {
            // The word's place stays taken, so later lines keep theirs.
            next = (next + 4) & ~3U;
            continue;
        }
        // next is not advanced here, so every later line is reported as well.
        if (next >= kSourceRamEnd) {
            out.errors.push_back({lineNo, 1, "past the end of LEA code RAM (3FFF)"});
            continue;
        }
        // The first line to claim an address keeps it; a later one is reported with the earlier
        // line's number.
        if (auto it = placed.find(next); it != placed.end()) {
            out.errors.push_back({lineNo, 1, "0x" + text::hexFixed(next, 4) + " already holds the word of line " +
                                                 std::to_string(it->second.line)});
        } else {
            placed[next] = SourceWord{static_cast<uint16_t>(next), *word, lineNo};
        }
        next += 4;
    }
    // std::map iterates by key, which gives the address order that dumpWords depends on.
    for (const auto& [adr, w] : placed) out.words.push_back(w);
    return out;
}

std::optional<SourceWord> AssembledSource::atOrAfter(int line) const {
    std::optional<SourceWord> best;
    for (const SourceWord& w : words) {
        if (w.line >= line && (!best || w.line < best->line || (w.line == best->line && w.adr < best->adr))) best = w;
    }
    return best;
}

std::optional<int> AssembledSource::lineOf(uint16_t adr) const {
    for (const SourceWord& w : words)
        if (w.adr == adr) return w.line;
    return std::nullopt;
}

std::string lineMapText(const AssembledSource& src, std::string_view sourceName) {
    std::string s = "//KIV_Debugger 0.78 LEA Line Map\r\n//Source  : " + std::string(sourceName) + "\r\n";
    std::vector<SourceWord> byLine = src.words;
    // A stable sort keeps address order among words with the same line.
    std::stable_sort(byLine.begin(), byLine.end(), [](const SourceWord& a, const SourceWord& b) { return a.line < b.line; });
    for (const SourceWord& w : byLine) s += std::to_string(w.line) + " " + text::hexFixed(w.adr, 4) + "\r\n";
    return s;
}

std::vector<uint32_t> dumpWords(const AssembledSource& src) {
    if (src.words.empty()) return {};
    // Relies on words being in address order. Words at 3C00 and 3C0C give 4 slots, and 3C04 and
    // 3C08 stay FFFFFFFF.
    const uint32_t start = src.words.front().adr, end = src.words.back().adr + 4U;
    std::vector<uint32_t> words((end - start) / 4, 0xFFFFFFFFU);
    for (const SourceWord& w : src.words) words[(w.adr - start) / 4] = w.word;
    return words;
}

std::string sourceLine(const TextAssembler& ta, uint32_t word) {
    const auto d = lea::DisLine(static_cast<uint16_t>(word >> 16), static_cast<uint16_t>(word));
    const std::string text = lea::renderPlain(d.ColumnText);
    const auto back = ta.assemble(text);
    // The text is kept only when it reassembles to the same word; otherwise the .word form keeps
    // the exact bits.
    if (back.word && *back.word == word) return text;
    return std::string(kWordDirective) + " " + text::hexFixed(word, 8) + "   ; " + text;
}

}  // namespace kiv::assembler
