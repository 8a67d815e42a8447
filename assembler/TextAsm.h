#pragma once
// The text assembler: instruction text as the disassembler writes it (plain
// text or listing columns) back into a 32-bit instruction word, through the
// command assembler's lists and records. Blanks, "{", "}" and case are not
// significant. A word is accepted only when its own disassembly is the text
// given, so asm(disasm(w)) always reads as disasm(w).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assembler/Assembler.h"

namespace kiv::assembler {

struct AsmResult {
    std::optional<uint32_t> word;  // CtrlWord << 16 | OperWord
    size_t column = 0;             // on failure: 1-based column of the text where it stops matching
    std::string error;             // on failure: what was expected there
};

class TextAssembler {
public:
    // Every choice the lists offer is enumerated once, when a text first
    // needs it: the single-slot forms for the first text, the parallel forms
    // for the first parallel text (or a text that reads as nothing). The
    // definitions must have their mnemonic lists (a missing CasmDef.def
    // assembles nothing).
    explicit TextAssembler(const CasmDef& defs);

    // The text assembler of `defs`, built once per process: a second call
    // with the same definitions gets the same assembler and its tables.
    static const TextAssembler& forDefinitions(const CasmDef& defs);

    AsmResult assemble(std::string_view text) const;

    // Mnemonics left out because their operand lists combine into more than
    // kMaxCombinations choices (a definition file's lists gone wild).
    static constexpr size_t kMaxCombinations = 1U << 16;
    const std::vector<std::string>& skipped() const { return m_skipped; }

private:
    struct SlotWord {
        uint16_t ctrl, oper;
    };
    // A single-slot choice whose immediate is typed: tried with the numbers
    // the text holds.
    struct ImmShape {
        std::string before, after;  // normalised text around the number
        bool negated;               // the number shown is 10000h minus the value
    };
    struct ImmForm {
        int mnemonic, listField, listEntry, immField;
        std::vector<ImmShape> shapes;
    };

    // The field lists a parallel mnemonic combines, or nothing when they
    // offer more than kMaxCombinations choices.
    std::optional<std::vector<int>> parallelFields(int slot, size_t mnemonic) const;
    void indexParallel() const;
    void indexSingle() const;
    uint32_t trial(const ImmForm& f, uint32_t value) const;

    mutable Assembler m_asm;
    // Normalised text -> word: the single-slot forms without a number, and
    // per slot of the parallel forms, slot text -> that slot's bits. Built
    // on first need (assemble() is const).
    mutable bool m_singleIndexed = false, m_parallelIndexed = false;
    mutable std::unordered_map<std::string, uint32_t> m_single;
    // Looked up by the slot's text in place while the tables are built.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    mutable std::array<std::unordered_map<std::string, SlotWord, TextHash, std::equal_to<>>, 5> m_slot;
    mutable std::vector<ImmForm> m_imm;
    std::vector<std::string> m_skipped;
};

// Text as the assembler compares it: blanks, "{" and "}" removed, letters in
// upper case. `columns` (if given) receives the 1-based column of the source
// character behind each kept character.
std::string normaliseAsmText(std::string_view text, std::vector<size_t>* columns = nullptr);

}  // namespace kiv::assembler
