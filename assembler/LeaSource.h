#pragma once
// LEA source text (.lea): one instruction per line in the text the
// disassembler writes (plain or listing form), read by the text assembler.
// ";" starts a comment; "3C40:" in front places the word at that code RAM
// address, later lines follow on; ".word 12345678" places a word as it is
// (code that no instruction text gives back exactly). The words it places
// and the line each came from are what `kivctl asm --file` writes as a hex
// dump and a line map, and what an editor's debugger sets breakpoints by.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/TextAsm.h"

namespace kiv::assembler {

inline constexpr uint32_t kSourceRam = 0x3C00, kSourceRamEnd = 0x4000;

struct SourceWord {
    uint16_t adr = 0;   // code byte address, a multiple of 4
    uint32_t word = 0;  // CtrlWord << 16 | OperWord
    int line = 0;       // 1-based source line
};

struct SourceError {
    int line = 0;        // 1-based
    size_t column = 1;   // 1-based
    std::string text;    // what is wrong, with the line's text where it helps
};

struct AssembledSource {
    std::vector<SourceWord> words;     // in address order
    std::vector<SourceError> errors;   // in line order; words are still placed where they read
    bool ok() const { return errors.empty() && !words.empty(); }
    // The instruction a breakpoint on `line` lands on: the first one on that
    // line or after it; nothing past the last.
    std::optional<SourceWord> atOrAfter(int line) const;
    // The source line of the word at `adr`, if the source placed one there.
    std::optional<int> lineOf(uint16_t adr) const;
};

AssembledSource assembleSource(const TextAssembler& ta, std::string_view text);

// The line map (-m): a header naming the source, then "LINE ADDR" per
// placed word (decimal line, 4 hex digits), CR LF line ends.
std::string lineMapText(const AssembledSource& src, std::string_view sourceName);

// The hex dump words of an assembled source: one run from its first word to
// its last, gaps filled with NOP.L (FFFFFFFFh).
std::vector<uint32_t> dumpWords(const AssembledSource& src);

// A word as a source line: its instruction text when that text assembles
// back to exactly this word, else ".word" with the 8 digits and the text as
// a comment.
std::string sourceLine(const TextAssembler& ta, uint32_t word);

}  // namespace kiv::assembler
