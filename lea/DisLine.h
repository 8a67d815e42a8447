#pragma once
// The LEA instruction set as listing text. DisLine is the program's
// description of the encoding: the command assembler builds words from the
// same fields (lea/LeaFields.h).

#include <cstdint>
#include <string>
#include <string_view>

namespace kiv::lea {

// Register-name tables: entry k is the substring at k * width. Names keep
// their padding ("PC  " has two blanks); LoadDestName entries begin with ",".
inline constexpr std::string_view RegName3 = "IR0IR1IR2DAMAR0AR1AR2AR3CARCAMAA0AA1pSRRSHxxxyyy";
inline constexpr std::string_view LoopRegName4 = "LPTRLxCTLxSALxEAPC  xxxxyyyyzzzz";
inline constexpr std::string_view CmdRegName4 = "SRC0SRC1DSTR!!??CmdCxxxxyyyy??!!";
inline constexpr std::string_view LoadDestName = ",BA0,BA1,BA6,BA7";
inline constexpr std::string_view HalfRegName2 = "A0A1B0B1";

constexpr std::string_view tableName(std::string_view table, unsigned width, unsigned k) {
    return table.substr(static_cast<size_t>(k) * width, width);
}

// One decoded instruction. ColumnText holds the decoded columns only (slot 1
// mnemonic and operands, slot 2, slot 3 mnemonic and operands, slot 4
// mnemonic and operands, as far as the form has them): "{" ends a column, the
// single final "}" ends the line. The listing puts its address and opcode
// columns in front (lea/ListingText.h).
struct DisText {
    std::string ColumnText;
    bool EndOfCmd = false;  // BRK, BRK.DSTU or RET: the command ends here
};

// Decodes one instruction. Every value yields a line; encodings of no known
// form read ".unknown{ so far}".
DisText DisLine(uint16_t CtrlWord, uint16_t OperWord);

}  // namespace kiv::lea
