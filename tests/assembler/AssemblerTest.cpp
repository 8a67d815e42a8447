// The command assembler: CasmDef.def read into lists and records, Assembly
// for the parallel and the single-slot forms, the reset, the flow layout,
// and the shipped CasmDef.def checked against the disassembler.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "assembler/Assembler.h"
#include "lea/DisLine.h"
#include "lea/ListingText.h"
#include "support/TempDir.h"
#include "text/Hex.h"

using namespace kiv;
using namespace kiv::assembler;

namespace {

// A definition file from lines; CR ends a line as in the shipped files.
CasmDef defFrom(std::initializer_list<const char*> lines, std::vector<std::string>* problemsOut = nullptr) {
    std::string s;
    for (const char* l : lines) s += std::string(l) + "\r\n";
    std::istringstream in(s);
    std::vector<std::string> problems;
    CasmDef d = loadCasmDef(in, "CasmDef.def", problems);
    if (problemsOut) *problemsOut = problems;
    return d;
}

// The worked example: two slot 1 mnemonics, a field 1 list, five records.
CasmDef workedExample() {
    return defFrom({"/ slot 1 mnemonics", "20", "2", "OPA", "1", "OPB", "2", "/ slot 1 field 1", "21", "2", "R0", "3",
                    "R1", "4", "0", "/ record 0", "0", "0", "0", "0", "0", "/ record 1: OPA, uses field 1", "4000", "0",
                    "0", "2", "0", "/ record 2: OPB", "7FF0", "0", "0", "0", "0", "/ record 3: R0", "0", "0", "0", "0",
                    "0", "/ record 4: R1", "80", "0", "0", "0", "0"});
}

uint32_t word(const Assembler& a) { return uint32_t{a.AsmCtrl} << 16 | a.AsmOper; }
std::string plain(uint32_t w) {
    return lea::renderPlain(lea::DisLine(static_cast<uint16_t>(w >> 16), static_cast<uint16_t>(w)).ColumnText);
}

CasmDef shipped() {
    std::vector<std::string> problems;
    CasmDef d = loadCasmDefFile(std::string(KIV_DATA_DIR) + "/CasmDef.def", problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    return d;
}

}  // namespace

TEST(CasmDefFile, WorkedExampleAssemblesBothMnemonics) {
    Assembler a;
    a.load(workedExample());
    ASSERT_TRUE(a.choose(1, 0, 0));  // OPA
    ASSERT_TRUE(a.choose(1, 1, 1));  // R1
    EXPECT_EQ(a.AsmCtrl, 0x4080);
    EXPECT_EQ(a.AsmOper, 0);
    ASSERT_TRUE(a.choose(1, 0, 1));  // OPB: field 1 still holds R1 and is not used
    EXPECT_EQ(a.AsmCtrl, 0x7FF0);
    EXPECT_EQ(a.AsmOper, 0);
}

TEST(CasmDefFile, BlankLinesAreSkippedNotReadAsGroupZero) {
    std::vector<std::string> problems;
    const CasmDef d = defFrom({"", "20", "1", "OPA", "1", "", "21", "1", "R1", "2", "  ", "0", "", "0", "0", "0", "0",
                               "0", "4000", "", "1", "FF", "2", "0", "80", "0", "0", "0", "0"},
                              &problems);
    ASSERT_EQ(d.list(1, 0).size(), 1U);
    ASSERT_EQ(d.list(1, 1).size(), 1U);
    EXPECT_EQ(d.AsmCtrlBits[1], 0x4000U);
    EXPECT_EQ(d.AsmOperBits[1], 0x1U);
    EXPECT_EQ(d.AsmImmMask[1], 0xFFU);
    EXPECT_EQ(d.AsmCtrlBits[2], 0x80U);
    // Only the end of the records is reported: the file holds three of 512.
    ASSERT_EQ(problems.size(), 1U);
    EXPECT_NE(problems[0].find("ends in record 3"), std::string::npos) << problems[0];
}

TEST(CasmDefFile, EmptyEntryTextIsReportedAndLaterEntriesKeepTheirRecords) {
    std::vector<std::string> problems;
    const CasmDef d = defFrom({"21", "3", "R0", "3", "", "7", "R2", "5", "0"}, &problems);
    ASSERT_EQ(d.list(1, 1).size(), 2U);
    EXPECT_EQ(d.list(1, 1)[1].text, "R2");
    EXPECT_EQ(d.list(1, 1)[1].record, 5);  // the list position and its record stay paired
    ASSERT_GE(problems.size(), 1U);
    EXPECT_NE(problems[0].find("line 5: entry 1 of group 21 has no text"), std::string::npos) << problems[0];
}

TEST(CasmDefFile, BadGroupsRecordsAndValuesAreReportedNotStored) {
    std::vector<std::string> problems;
    const CasmDef d = defFrom({"44", "1", "X", "1", "20", "2", "OPA", "512", "OPB", "1", "abc", "0", "G", "1"}, &problems);
    ASSERT_EQ(d.list(1, 0).size(), 1U);
    EXPECT_EQ(d.list(1, 0)[0].text, "OPB");
    ASSERT_GE(problems.size(), 4U);
    EXPECT_NE(problems[0].find("group 44 has no list"), std::string::npos);
    EXPECT_NE(problems[1].find("names record '512'"), std::string::npos);
    EXPECT_NE(problems[2].find("'abc' is no group number"), std::string::npos);
    EXPECT_NE(problems[3].find("'G' is no hex number"), std::string::npos);
}

// A broken line of any length is quoted in a few dozen characters: each
// problem becomes an event-log line.
TEST(CasmDefFile, AHugeBadLineIsQuotedShort) {
    const std::string huge(900 * 1024, 'Z');
    for (const std::vector<const char*>& file :
         {std::vector<const char*>{huge.c_str(), "0"}, {"20", huge.c_str()}, {"20", "1", huge.c_str(), huge.c_str()}}) {
        std::string s;
        for (const char* l : file) s += std::string(l) + "\r\n";
        std::istringstream in(s);
        std::vector<std::string> problems;
        loadCasmDef(in, "CasmDef.def", problems);
        ASSERT_FALSE(problems.empty());
        for (const std::string& p : problems) {
            EXPECT_LT(p.size(), 240u) << p.substr(0, 300);
            if (p.find("ZZZ") != std::string::npos) EXPECT_NE(p.find("ZZZ..."), std::string::npos) << p.substr(0, 300);
        }
    }
}

TEST(CasmDefFile, MissingOrShortFileGivesALogLineAndAnEmptyPanel) {
    std::vector<std::string> problems;
    const CasmDef none = loadCasmDefFile("/nonexistent/CasmDef.def", problems);
    EXPECT_TRUE(none.empty());
    ASSERT_EQ(problems.size(), 1U);
    EXPECT_NE(problems[0].find("CasmDef.def not found at /nonexistent/CasmDef.def"), std::string::npos);

    const CasmDef cut = defFrom({"20", "3", "OPA", "1", "OPB"}, &problems);
    EXPECT_EQ(cut.list(1, 0).size(), 1U);
    EXPECT_NE(problems.back().find("ends in group 20 at entry 1"), std::string::npos) << problems.back();

    Assembler a;
    a.load(none);
    EXPECT_FALSE(a.btnCAClr_Click());  // no entries to choose; the reset word still stands
    EXPECT_EQ(word(a), 0x7FFFFFFFU);
    EXPECT_EQ(a.lblCaNDis, plain(0x7FFFFFFF));
    EXPECT_FALSE(a.choose(1, 0, 0));
}

// Saved with Unix line ends, the shipped file reads as the same lists and
// records; a bare line feed in a file with carriage returns still joins.
TEST(CasmDefFile, FileWithLineFeedLineEndsReadsAsTheShippedOne) {
    std::ifstream crlf(std::string(KIV_DATA_DIR) + "/CasmDef.def", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(crlf)), std::istreambuf_iterator<char>());
    ASSERT_NE(text.find("\r\n"), std::string::npos);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    TempDir dir;
    std::ofstream(dir.file("CasmDef.def"), std::ios::binary) << text;
    std::vector<std::string> problems;
    const CasmDef lf = loadCasmDefFile(dir.file("CasmDef.def"), problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    const CasmDef want = shipped();
    for (int slot = 1; slot <= 4; ++slot)
        for (size_t field = 0; field < want.lists[static_cast<size_t>(slot)].size(); ++field) {
            const auto& a = lf.list(slot, static_cast<int>(field));
            const auto& b = want.list(slot, static_cast<int>(field));
            ASSERT_EQ(a.size(), b.size()) << "slot " << slot << " field " << field;
            for (size_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k].text, b[k].text);
        }
    EXPECT_EQ(lf.AsmCtrlBits, want.AsmCtrlBits);
    EXPECT_EQ(lf.AsmFields, want.AsmFields);

    std::ofstream(dir.file("Mixed.def"), std::ios::binary) << "42\r\n1\r\nof\nf\r\n1\r\n";
    const CasmDef mixed = loadCasmDefFile(dir.file("Mixed.def"), problems);
    ASSERT_EQ(mixed.list(1, 22).size(), 1U);
    EXPECT_EQ(mixed.list(1, 22)[0].text, "off");
}

TEST(CasmDefFile, ReloadEmptiesEveryListIncludingTheLast) {
    Assembler a;
    a.load(defFrom({"42", "2", "off", "1", ">>RSH", "2", "0"}));
    ASSERT_EQ(a.defs().list(1, 22).size(), 2U);
    ASSERT_TRUE(a.choose(1, 22, 1));
    a.load(defFrom({"20", "1", "OPA", "1", "0"}));
    EXPECT_TRUE(a.defs().list(1, 22).empty());
    EXPECT_EQ(a.chosen(1, 22), -1);
    EXPECT_EQ(a.defs().list(1, 0).size(), 1U);
}

// ---- Assembly on small definition files ----

// OPP: a parallel mnemonic using fields 0 and 2 (AsmFields 5); field 2 and
// field 3 each have one entry. IMM: single-slot, F = 4, mask FFh.
CasmDef smallFile() {
    return defFrom({"20", "2", "OPP", "1", "IMM", "2",  //
                    "22", "1", "300", "3",              // field 2: typed number, default text
                    "23", "1", "R3", "4",               // field 3
                    "50", "1", "M2", "5",               // slot 2
                    "60", "1", "M3", "6",               // slot 3
                    "0",
                    "0", "0", "0", "0", "0",            // record 0
                    "2000", "0", "0", "5", "0",         // 1 OPP
                    "8000", "0", "FF", "4", "0",        // 2 IMM
                    "100", "10", "0", "0", "0",         // 3 field 2 entry
                    "200", "20", "0", "0", "0",         // 4 field 3 entry
                    "8", "40", "0", "0", "0",           // 5 slot 2: CtrlWord only
                    "3", "8000", "0", "1", "0"});       // 6 slot 3
}

TEST(Assembly, ParallelFormTakesUsedFieldsAndIgnoresAChoiceLeftInAnother) {
    Assembler a;
    a.load(smallFile());
    ASSERT_TRUE(a.choose(1, 3, 0));  // a choice in field 3, which OPP does not use
    ASSERT_TRUE(a.choose(1, 2, 0));
    ASSERT_TRUE(a.choose(2, 0, 0));
    ASSERT_TRUE(a.choose(3, 0, 0));
    ASSERT_TRUE(a.choose(1, 0, 0));
    EXPECT_EQ(a.AsmCtrl, 0x2000 | 0x100 | 0x8 | 0x3);
    EXPECT_EQ(a.AsmOper, 0x10 | 0x8000);  // slot 2 adds no OperWord bits
}

TEST(Assembly, SingleSlotImmediateIsMaskedAndTheSlotListsComeBackWithTheirChoices) {
    Assembler a;
    a.load(smallFile());
    ASSERT_TRUE(a.choose(3, 0, 0));
    ASSERT_TRUE(a.choose(1, 0, 1));  // IMM: F = 4
    EXPECT_FALSE(a.parallelShown());
    a.enterText(2, "300");
    EXPECT_EQ(a.AsmCtrl, 0x8000);
    EXPECT_EQ(a.AsmOper, 0x2C);  // 300 = 12Ch, masked with FFh
    EXPECT_EQ(a.lblCaNDis, "MOVE.W  #0x2C,IR0");
    ASSERT_TRUE(a.choose(1, 0, 0));  // back to the parallel form
    EXPECT_TRUE(a.parallelShown());
    // Slot 3's earlier choice takes part; field 2 was typed, not chosen.
    EXPECT_EQ(a.AsmCtrl, 0x2000 | 0x3);
    EXPECT_EQ(a.AsmOper, 0x8000);
}

TEST(Assembly, ShownTextIsTheAssembledWordAlsoWhenTheRegisterIsMissing) {
    Assembler a;
    a.load(shipped());
    a.btnCAClr_Click();
    a.enterText(2, "0x1234");
    ASSERT_TRUE(a.choose(1, 0, 6));  // MOVE.W #xx,reg: no register chosen yet
    EXPECT_EQ(word(a), 0x80000000U);
    EXPECT_EQ(a.lblCaNDis, plain(0x80000000));
    ASSERT_TRUE(a.choose(1, 3, 3));  // DAM
    EXPECT_EQ(word(a), 0x80031234U);
    EXPECT_EQ(a.lblCaNDis, "MOVE.W  #0x1234,DAM");
}

TEST(Assembly, ResetChoosesTheNopEntriesAndTheirFieldSets) {
    Assembler a;
    a.load(shipped());
    ASSERT_TRUE(a.choose(1, 0, 0));
    ASSERT_TRUE(a.btnCAClr_Click());
    EXPECT_EQ(word(a), 0x7FFFFFFFU);
    EXPECT_EQ(a.lblCaNDis, plain(0x7FFFFFFF));
    EXPECT_EQ(a.chosen(1, 0), 16);
    EXPECT_EQ(a.chosen(2, 0), 1);
    EXPECT_EQ(a.chosen(3, 0), 5);
    EXPECT_EQ(a.chosen(4, 0), 28);
    EXPECT_EQ(a.ShownFields, (std::array<uint32_t, 5>{0, 1, 0, 0, 0}));
    EXPECT_EQ(a.SlotFields, (std::array<uint32_t, 5>{0, 1, 1, 1, 1}));
}

TEST(Assembly, FlowLayoutPlacesTheOpenSlotsFieldsAfterItsWideMnemonicList) {
    Assembler a;
    a.load(shipped());
    a.btnCAClr_Click();
    ASSERT_TRUE(a.choose(1, 0, 0));  // MOVE.L *ARx(IRy)mod,BAz: fields 8, 9, 10, 15, 22
    std::vector<std::pair<int, int>> shown;  // (slot*100 + field, left)
    for (const ListPlace& p : a.CasArrange())
        if (p.visible) shown.emplace_back(p.slot * 100 + p.field, p.left);
    const std::vector<std::pair<int, int>> expected{{100, 120},  {108, 2880}, {109, 3780}, {110, 4680}, {115, 5580},
                                                    {122, 6480}, {200, 7380}, {300, 8460}, {400, 9420}};
    EXPECT_EQ(shown, expected);
    a.lblOpc_Click(4);  // slot 4's mnemonic list widens; slot 1 narrows, its fields go
    shown.clear();
    for (const ListPlace& p : a.CasArrange())
        if (p.visible) shown.emplace_back(p.slot * 100 + p.field, p.left);
    const std::vector<std::pair<int, int>> narrow{{100, 120}, {200, 1320}, {300, 2400}, {400, 3360}};
    EXPECT_EQ(shown, narrow);  // SlotFields[4] is the reset's 1: the NOP has no fields
    ASSERT_TRUE(a.choose(1, 0, 13));  // CLR.L: single slot, slots 2..4 hidden
    for (const ListPlace& p : a.CasArrange()) {
        if (p.slot >= 2) {
            EXPECT_FALSE(p.visible) << p.slot << "/" << p.field;
        }
    }
}

// ---- The shipped CasmDef.def against the disassembler ----

namespace {

// Checks every choice of every list a mnemonic uses: the word's text holds
// the entry's text ("off" entries: not the other entry's text), and no two
// choices of one list give the same word.
void sweepFields(Assembler& a, int slot, const std::string& where) {
    const CasmDef& d = a.defs();
    const uint32_t fields = a.SlotFields[static_cast<size_t>(slot)];
    const uint32_t m = d.list(slot, 0)[static_cast<size_t>(a.chosen(slot, 0))].record;
    for (size_t j = 1; j < kSlotLists[static_cast<size_t>(slot)]; ++j) {
        if (((fields >> j) & 1U) == 0) continue;
        const auto& items = d.list(slot, static_cast<int>(j));
        ASSERT_FALSE(items.empty()) << where << " field " << j;
        std::set<uint32_t> words;
        for (size_t k = 0; k < items.size(); ++k) {
            ASSERT_TRUE(a.choose(slot, static_cast<int>(j), static_cast<int>(k)));
            const std::string text = plain(word(a));
            EXPECT_EQ(a.lblCaNDis, text);
            std::string want = items[k].text;
            if (slot == 1 && (j == 2 || j == 13)) {
                // a typed number: shown in hex after the mnemonic's mask
                const auto v = std::stoul(want.substr(2), nullptr, 16) & d.AsmImmMask[m];
                want = text::hexText(static_cast<uint32_t>(v));
            }
            if (want == "off") {
                EXPECT_EQ(text.find(items[1 - k].text), std::string::npos) << where << " field " << j << ": " << text;
            } else {
                EXPECT_NE(text.find(want), std::string::npos)
                    << where << " field " << j << " entry '" << items[k].text << "': " << text;
            }
            EXPECT_EQ(text.find(".unknown"), std::string::npos) << where << ": " << text;
            EXPECT_TRUE(words.insert(word(a)).second) << where << " field " << j << " entry " << k << " repeats a word";
        }
        ASSERT_TRUE(a.choose(slot, static_cast<int>(j), 0));
    }
}

// Chooses entry 0 in every list of a slot, so that each used field holds a choice.
void chooseFirstEntries(Assembler& a, int slot) {
    for (size_t j = 1; j < kSlotLists[static_cast<size_t>(slot)]; ++j) a.choose(slot, static_cast<int>(j), 0);
}

std::string mnemonicWord(const std::string& entry) { return entry.substr(0, entry.find(' ')); }

}  // namespace

TEST(ShippedCasmDef, EveryMnemonicAndOperandChoiceDisassemblesToItsText) {
    Assembler a;
    a.load(shipped());
    ASSERT_TRUE(a.btnCAClr_Click());
    EXPECT_EQ(word(a), 0x7FFFFFFFU);
    for (int slot = 1; slot <= 4; ++slot) chooseFirstEntries(a, slot);

    const CasmDef& d = a.defs();
    std::set<uint32_t> slot1Words;
    for (size_t m = 0; m < d.list(1, 0).size(); ++m) {
        const std::string entry = d.list(1, 0)[m].text;
        a.btnCAClr_Click();
        ASSERT_TRUE(a.choose(1, 0, static_cast<int>(m)));
        const std::string text = plain(word(a));
        EXPECT_EQ(text.rfind(mnemonicWord(entry), 0), 0U) << entry << ": " << text;
        EXPECT_TRUE(slot1Words.insert(word(a)).second) << entry;
        sweepFields(a, 1, entry);
    }
    // Slots 2 to 4 with the empty first slot.
    for (int slot = 2; slot <= 4; ++slot) {
        std::set<uint32_t> words;
        for (size_t m = 0; m < d.list(slot, 0).size(); ++m) {
            const std::string entry = d.list(slot, 0)[m].text;
            a.btnCAClr_Click();
            ASSERT_TRUE(a.choose(slot, 0, static_cast<int>(m)));
            const std::string text = plain(word(a));
            EXPECT_NE(text.find("|| " + mnemonicWord(entry)), std::string::npos) << entry << ": " << text;
            EXPECT_TRUE(words.insert(word(a)).second) << entry;
            sweepFields(a, slot, entry);
        }
    }
}
