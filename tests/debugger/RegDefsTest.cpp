/*
 * Tests the register definition table: loadRegDefs parses one from a stream under a given name,
 * and readRegDefs reads one from a path. The stream tests check how entries are split into fields,
 * how entries that fail a range check are kept but made inert, and the limit of 96 entries. The
 * path test checks problems that concern the whole file. A last test checks the shipped
 * LRegDef.def against regGrid(), cell by cell.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "debugger/RegDefs.h"
#include "support/TempDir.h"

using namespace kiv::debugger;

namespace {

RegDefs load(const std::string& text, std::vector<std::string>& problems) {
    std::istringstream in(text);
    return loadRegDefs(in, "LRegDef.def", problems);
}

// Each entry's fields are name, brief, kind, entryX, spare and offset, in that order. An entry may
// run over several lines. Lines and fields that start with / take no column. Both CRLF and a bare
// LF end a line. &H48 reads as hex 0x48, and 20 as decimal.
TEST(RegDefs, ReadsEntriesInGridOrder) {
    std::vector<std::string> problems;
    const RegDefs d = load(
        "/ register definitions, one entry per grid cell\r\n"
        "\"CMD\", \"LEA command word, from the peripheral block\", 3, 510, 0, &H48\r\n"
        "\"CTX\",\r\n"
        "/ a comment between the fields of an entry, with a comma, takes no column\r\n"
        "\"context, as given at start\", / a comment field takes no column either, 3, 1560, 7, &H4A\r\n"
        "\"\", \"\", 0, 0, 0, 0\r\n"
        "BA0, no quotes needed, 2, 510, -1, 20\n",
        problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    // The all-empty "" entry still takes a slot, so four entries are counted.
    ASSERT_EQ(d.count, 4U);
    EXPECT_EQ(d.entries[0].name, "CMD");
    EXPECT_EQ(d.entries[0].brief, "LEA command word, from the peripheral block");
    EXPECT_EQ(d.entries[0].kind, 3);
    EXPECT_EQ(d.entries[0].entryX, 510);
    EXPECT_EQ(d.entries[0].offset, 0x48);
    EXPECT_EQ(d.entries[1].name, "CTX");
    EXPECT_EQ(d.entries[1].brief, "context, as given at start");  // quoted comma kept
    EXPECT_EQ(d.entries[1].spare, 7);
    EXPECT_EQ(d.entries[1].offset, 0x4A);
    EXPECT_EQ(d.entries[2].name, "");
    EXPECT_EQ(d.entries[3].name, "BA0");
    EXPECT_EQ(d.entries[3].brief, "no quotes needed");
    EXPECT_EQ(d.entries[3].spare, -1);
    EXPECT_EQ(d.entries[3].offset, 20);
}

// Ranges hold on this table: F at 0x7E is the last word of LeaRegBuf, so 0x7E + 2 = 128 fits,
// while B's 16 bits at 127 need byte 128.
TEST(RegDefs, BadFieldsAreReportedAndEditNothing) {
    std::vector<std::string> problems;
    const RegDefs d = load(
        "\"A\", \"\", 1, 510, 0, twenty\r\n"      // not a number
        "\"B\", \"\", 1, 510, 0, 127\r\n"         // 16 bits at 127 run past LeaRegBuf
        "\"C\", \"\", 4, 510, 0, &H4A\r\n"        // 32 bits at 4Ah run past LeaPerRegs
        "\"D\", \"\", 300, 510, 0, 0\r\n"         // kind does not fit a byte
        "\"E\", \"\", 1, 99999, 0, 0\r\n"         // x does not fit 16 bits
        "\"F\", \"\", 1, 510, 0, &H7E\r\n"        // last word of LeaRegBuf: fine
        "\"G\", \"\"\r\n",                        // cut short
        problems);
    // A, B, C, D, E and F are counted; G, cut short after two fields, is reported but takes no
    // slot.
    ASSERT_EQ(d.count, 6U);
    // Each rejected entry keeps its place with kind 0, so it edits nothing; F alone keeps kind 1.
    for (size_t e = 0; e < 5; ++e) EXPECT_EQ(d.entries[e].kind, 0) << e;
    EXPECT_EQ(d.entries[5].kind, 1);
    ASSERT_EQ(problems.size(), 6U);
    EXPECT_NE(problems[0].find("'twenty'"), std::string::npos);
    EXPECT_NE(problems[0].find("LRegDef.def: line 1"), std::string::npos);
    EXPECT_NE(problems[1].find("outside"), std::string::npos);
    EXPECT_NE(problems[5].find("line 7"), std::string::npos) << problems[5];
}

// The fifth to hundredth entries over the limit give a single problem, which names the total of
// 100 rather than each extra entry.
TEST(RegDefs, AtMost96Entries) {
    std::string text;
    for (int e = 0; e < 100; ++e) text += "\"R" + std::to_string(e) + "\", \"\", 1, 510, 0, 20\r\n";
    std::vector<std::string> problems;
    const RegDefs d = load(text, problems);
    EXPECT_EQ(d.count, 96U);
    EXPECT_EQ(d.entries[95].name, "R95");
    ASSERT_EQ(problems.size(), 1U);
    EXPECT_NE(problems[0].find("100 entries"), std::string::npos);
}

// An empty stream gives no problem, unlike an empty file read by path below.
TEST(RegDefs, EmptyFileGivesNoEntries) {
    std::vector<std::string> problems;
    EXPECT_EQ(load("", problems).count, 0U);
    EXPECT_TRUE(problems.empty());
}

// A file that is empty, no text or no file at all gives no entries and one
// problem naming it; its bytes are never quoted.
TEST(RegDefs, FileThatIsNoDefinitionTableIsSaidOnce) {
    // A valid first line does not save a file whose later bytes are not text: readRegDefs gives no
    // entries at all.
    TempDir dir;
    std::string binary(370, '\0');
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 37);
    std::filesystem::create_directory(dir.file("sub"));
    std::ofstream(dir.file("empty.def"), std::ios::binary) << "";
    std::ofstream(dir.file("binary.def"), std::ios::binary) << "\"A\", \"\", 1, 510, 0, 20\r\n" << binary;
    for (const auto& [path, says] : {std::pair{dir.file("empty.def"), "is empty"},
                                     std::pair{dir.file("binary.def"), "line 2 holds bytes no text file has"},
                                     std::pair{dir.file("sub"), "is a directory"},
                                     std::pair{dir.file("none.def"), "not found"}}) {
        std::vector<std::string> problems;
        EXPECT_EQ(readRegDefs(path, problems).count, 0U) << path;
        ASSERT_EQ(problems.size(), 1U) << path;
        EXPECT_NE(problems[0].find(says), std::string::npos) << problems[0];
        // rfind(path, 0) == 0 means the problem text starts with the path.
        EXPECT_EQ(problems[0].rfind(path, 0), 0U) << problems[0];
    }
}

}  // namespace

#include <fstream>

#include "debugger/RegView.h"

namespace {

// The shipped definitions describe exactly the cells of the register grid.
TEST(RegDefs, ShippedFileMatchesTheGrid) {
    // Binary mode keeps the file's CR bytes for the parser.
    std::ifstream in(std::string(KIV_DATA_DIR) + "/LRegDef.def", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::vector<std::string> problems;
    const RegDefs d = loadRegDefs(in, "LRegDef.def", problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(d.count, 94U);
    size_t named = 0;
    for (size_t e = 0; e < d.count; ++e) named += !d.entries[e].name.empty();
    // 94 slots and fewer named cells: the unnamed entries are grid places left blank.
    EXPECT_EQ(named, regGrid().size());
    for (const RegCellDef& c : regGrid()) {
        // Two entries per row, left then right, so row 6's right cell is entry 13.
        const RegDef& def = d.entries[static_cast<size_t>(2 * c.row + (c.right ? 1 : 0))];
        std::string label(c.label);
        label = label.substr(0, label.find(':'));
        EXPECT_EQ(def.name, label);
        EXPECT_EQ(def.offset, c.offset) << label;
        EXPECT_EQ(def.entryX, c.valueX) << label;
        const bool per = c.src == RegSource::Per;
        // Kind 1 is a 16-bit LeaRegBuf field, 2 a 32-bit one, 3 and 4 the same widths in the
        // peripheral image.
        const uint8_t kind = per ? (c.bits == 32 ? 4 : 3) : (c.bits == 32 ? 2 : 1);
        EXPECT_EQ(def.kind, kind) << label;
        EXPECT_FALSE(def.brief.empty()) << label;
    }
}

}  // namespace
