// The text assembler: every decodable word comes back from its own text,
// over the simulated LEA ROM and a broad sweep of encodings; text that is no
// instruction is refused at the column where it stops matching.
#include <gtest/gtest.h>

#include "assembler/TextAsm.h"

#include <sstream>
#include "lea/DisLine.h"
#include "lea/ListingText.h"
#include "sim/LeaRom.h"
#include "text/Hex.h"

using namespace kiv;
using namespace kiv::assembler;

namespace {

const TextAssembler& shippedAssembler() {
    static const TextAssembler ta = [] {
        std::vector<std::string> problems;
        return TextAssembler(loadCasmDefFile(std::string(KIV_DATA_DIR) + "/CasmDef.def", problems));
    }();
    return ta;
}

std::string columns(uint32_t w) {
    return lea::DisLine(static_cast<uint16_t>(w >> 16), static_cast<uint16_t>(w)).ColumnText;
}

// asm(disasm(w)) reads as disasm(w), in plain text and in listing columns.
// Returns false (with a failure) for the first word that does not.
bool roundTrips(uint32_t w) {
    const std::string text = columns(w);
    if (text.find(".unknown") != std::string::npos) return true;
    for (const std::string& given : {lea::renderPlain(text), text}) {
        const AsmResult r = shippedAssembler().assemble(given);
        if (!r.word) {
            ADD_FAILURE() << text::hexFixed(w, 8) << " '" << given << "': column " << r.column << ": " << r.error;
            return false;
        }
        if (columns(*r.word) != text) {
            ADD_FAILURE() << text::hexFixed(w, 8) << " '" << given << "' came back as " << text::hexFixed(*r.word, 8)
                          << " '" << columns(*r.word) << "'";
            return false;
        }
    }
    return true;
}

}  // namespace

TEST(TextAsm, EveryWordOfTheSimulatedLeaCodeComesBackFromItsText) {
    const auto rom = sim::buildLeaRom();
    size_t words = 0;
    for (size_t i = 0; i + 4 <= rom.size(); i += 4) {
        const uint32_t w = uint32_t{rom[i]} | uint32_t{rom[i + 1]} << 8 | uint32_t{rom[i + 2]} << 16 | uint32_t{rom[i + 3]} << 24;
        ASSERT_TRUE(roundTrips(w)) << "ROM byte " << i;
        ++words;
    }
    for (uint32_t w : sim::leaRamSample()) ASSERT_TRUE(roundTrips(w));
    EXPECT_EQ(words, rom.size() / 4);
}

TEST(TextAsm, SweepOfEncodingsComesBackFromItsText) {
    // Every CtrlWord with OperWords that vary the multiplier and ALU fields,
    // then every OperWord under CtrlWords of each multiplier operation and
    // of the single-slot forms that carry a number.
    uint32_t seed = 0x2468ACE1;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    size_t decodable = 0;
    for (uint32_t h = 0; h <= 0xFFFF; ++h) {
        for (uint32_t l : {0x0000U, 0xFFFFU, next() & 0xFFFF, next() & 0xFFFF}) {
            const uint32_t w = h << 16 | l;
            if (columns(w).find(".unknown") == std::string::npos) ++decodable;
            ASSERT_TRUE(roundTrips(w));
        }
    }
    for (uint32_t h : {0x0000U, 0x0004U, 0x000FU, 0x8003U, 0x808BU, 0x8180U, 0x9005U, 0x908AU, 0x9102U, 0x9187U,
                       0xA000U, 0xA800U, 0xB000U}) {
        for (uint32_t l = 0; l <= 0xFFFF; ++l) ASSERT_TRUE(roundTrips(h << 16 | l));
    }
    EXPECT_GT(decodable, 50000U);  // the sweep reaches the parallel forms, not only a few words
}

TEST(TextAsm, BlanksCaseAndColumnMarksDoNotCount) {
    const TextAssembler& ta = shippedAssembler();
    EXPECT_EQ(ta.assemble("move.w #0x1234 , ir0").word, 0x80001234U);
    EXPECT_EQ(ta.assemble("MOVE.W{#0x1234,IR0}").word, 0x80001234U);
    EXPECT_EQ(ta.assemble("SUB.A  #0x10,SP").word, 0xA000FFF0U);
    EXPECT_EQ(ta.assemble("NOP.L").word, 0xFFFFFFFFU);
}

TEST(TextAsm, TextThatIsNoInstructionIsRefusedWhereItStopsMatching) {
    struct Case {
        const char* text;
        size_t column;
    };
    const TextAssembler& ta = shippedAssembler();
    for (const Case& c : {Case{"MOVE.W  #0x12,IX0", 16}, Case{"FOO", 1}, Case{"BRK X", 5},
                          Case{"NOP  .  .  .  .  || NOP  .  .  .  .  .  || MPYXX  A6  || NOP", 47},
                          Case{"MOVE.W  #0x1FFFF,IR0", 12}, Case{"   ", 4}}) {
        const AsmResult r = ta.assemble(c.text);
        EXPECT_FALSE(r.word) << c.text;
        EXPECT_FALSE(r.error.empty()) << c.text;
        EXPECT_EQ(r.column, c.column) << c.text << ": " << r.error;
    }
}

TEST(TextAsm, MnemonicsWithTooManyOperandChoicesAreLeftOutNotEnumerated) {
    // A parallel mnemonic using fields 1..5 of 20 entries each: 3.2 million
    // choices. It is reported; the single-slot BRK still assembles.
    std::string s = "20\r\n2\r\nWIDE\r\n1\r\nBRK\r\n2\r\n";
    for (int f = 21; f <= 25; ++f) {
        s += std::to_string(f) + "\r\n20\r\n";
        for (int k = 0; k < 20; ++k) s += "E" + std::to_string(k) + "\r\n3\r\n";
    }
    s += "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n"        // record 0
         "2000\r\n0\r\n0\r\n3F\r\n0\r\n"          // 1 WIDE: fields 1..5
         "B080\r\n0\r\n0\r\n1\r\n0\r\n";          // 2 BRK
    std::istringstream in(s);
    std::vector<std::string> problems;
    const TextAssembler ta(loadCasmDef(in, "CasmDef.def", problems));
    EXPECT_EQ(ta.skipped(), std::vector<std::string>{"WIDE"});
    EXPECT_EQ(ta.assemble("BRK").word, 0xB0800000U);
}

namespace {

// kivctl asm builds the tables once per process: the same definitions get
// the same assembler, other definitions an assembler of their own.
TEST(TextAsm, TablesAreBuiltOncePerProcessForTheirDefinitions) {
    std::vector<std::string> problems;
    const CasmDef shipped = loadCasmDefFile(std::string(KIV_DATA_DIR) + "/CasmDef.def", problems);
    const TextAssembler& a = TextAssembler::forDefinitions(shipped);
    EXPECT_EQ(&TextAssembler::forDefinitions(shipped), &a);
    EXPECT_EQ(a.assemble("MOVE.W #0x1234,IR0").word, shippedAssembler().assemble("MOVE.W #0x1234,IR0").word);

    std::istringstream in("20\r\n1\r\nBRK\r\n1\r\n"           // the mnemonic list: BRK, record 1
                          "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n"  // record 0
                          "B080\r\n0\r\n0\r\n1\r\n0\r\n");    // 1 BRK
    const CasmDef small = loadCasmDef(in, "CasmDef.def", problems);
    EXPECT_EQ(TextAssembler::forDefinitions(small).assemble("BRK").word, 0xB0800000U);
    EXPECT_FALSE(TextAssembler::forDefinitions(small).assemble("MOVE.W #0x1234,IR0").word);
    EXPECT_TRUE(TextAssembler::forDefinitions(shipped).assemble("MOVE.W #0x1234,IR0").word);
}

}  // namespace
