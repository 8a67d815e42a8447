// LeaDef.def, the LEA command labels read at start-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "app/LeaDef.h"
#include "text/Hex.h"
#include "AppRig.h"
#include "support/CaseName.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>

using kiv::app::loadLeaDef;
using kiv::link::LeaCmdTable;

namespace {

constexpr const char* kLbl = "'LeaDef.txt' #define Lbl error";
constexpr const char* kVal = "'LeaDef.txt' #define Val error";
constexpr const char* kBrief = "'LeaDef.txt' #define Brief error";

struct LineCase {
    const char* line;
    const char* box;  // nullptr: stored as label, code, brief
    const char* label;
    uint16_t code;
    const char* brief;
    friend void PrintTo(const LineCase& c, std::ostream* os) { *os << '[' << c.line << ']'; }
};

LineCase bad(const char* line, const char* box) { return {line, box, "", 0, ""}; }

class LeaDefLine : public testing::TestWithParam<LineCase> {};

TEST_P(LeaDefLine, StoresOrRejects) {
    const LineCase& c = GetParam();
    LeaCmdTable table;
    std::istringstream in(std::string(c.line) + "\r\n");
    const auto report = loadLeaDef(in, table);
    if (c.box) {
        EXPECT_EQ(report.boxes, std::vector<std::string>{c.box});
        EXPECT_EQ(report.entries, 0U);
        EXPECT_EQ(table.LeaCmdName[0], "");  // a rejected line leaves no label behind
        ASSERT_EQ(report.notes.size(), 1U);
        EXPECT_NE(report.notes[0].find("LeaDef.def line 1:"), std::string::npos) << report.notes[0];
        return;
    }
    EXPECT_TRUE(report.boxes.empty());
    ASSERT_EQ(report.entries, 1U);
    EXPECT_EQ(table.LeaCmdName[0], c.label);
    EXPECT_EQ(table.LeaCmdCode[0], c.code);
    EXPECT_EQ(table.LeaCmdBrief[0], c.brief);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LeaDefLine,
    testing::Values(LineCase{"#define X (0x00001234) /* Brief text */", nullptr, "X", 0x1234, "Brief text"},
                    LineCase{"#define LEACMD_FIR (0x000a00c4) /* FIR filter, real */", nullptr, "LEACMD_FIR", 0x00C4,
                             "FIR filter, real"},
                    LineCase{"#define Y (0x00000040) /* closed tight*/", nullptr, "Y", 0x0040, "closed tight"},
                    LineCase{"#define Z (0x00000041) /* no closing", nullptr, "Z", 0x0041, "no closing"},
                    // The brief ends at its "*/".
                    LineCase{"#define T (0x00000042) /* brief */ trailing", nullptr, "T", 0x0042, "brief"},
                    bad("#define X", kLbl), bad("#define  X (0x00001234) /* y */", kLbl),
                    bad("#define X 5 /* y */", kVal), bad("#define X (1234) /* y */", kVal),
                    bad("#define X (0x1234) /* y */", kVal), bad("#define X (0x0000G234) /* y */", kVal),
                    // All eight digits are hex, and there are eight.
                    bad("#define X (0xZZZZ1234) /* y */", kVal), bad("#define X (0x1234567890AB) /* y */", kVal),
                    bad("#define X (0x00001234)", kBrief), bad("#define X (0x00001234) / y */", kBrief),
                    bad("#define X (0x00001234) /*y */", kBrief)),
    [](const testing::TestParamInfo<LineCase>& i) { return kiv::test::caseName(i.index, i.param.line, 48); });

TEST(LeaDef, SkipsCommentsAndOtherLinesStopsAtEnd) {
    LeaCmdTable table;
    std::istringstream in(
        "/ comment #define C (0x00000001) /* c */\r\n"
        "\r\n"
        "#include <x>\r\n"
        "#defineQ (0x00000002) /* q */\r\n"
        "#define A (0x00000010) /* first */\r\n"
        "#define bad 5\r\n"
        "#define B (0x00000020) /* second */\r\n"
        "END of the table\r\n"
        "#define C (0x00000030) /* after the end */\r\n");
    const auto report = loadLeaDef(in, table);
    EXPECT_EQ(report.entries, 2U);
    EXPECT_EQ(report.boxes, std::vector<std::string>{kVal});
    EXPECT_EQ(table.LeaCmdName[1], "B");  // the bad line did not take an index
    EXPECT_EQ(table.GetCName(0x20), "B");
    EXPECT_EQ(table.GetCName(0x30), "");
}

TEST(LeaDef, StopsAt128Entries) {
    std::string text;
    for (int i = 0; i < 130; ++i) text += "#define L" + std::to_string(i) + " (0x0000" + kiv::text::hexFixed(i, 4) + ") /* b */\r\n";
    LeaCmdTable table;
    std::istringstream in(text);
    const auto report = loadLeaDef(in, table);
    EXPECT_EQ(report.entries, 128U);
    EXPECT_EQ(table.LeaCmdName[127], "L127");
    ASSERT_EQ(report.notes.size(), 1U);
    EXPECT_EQ(report.notes[0], "LeaDef.def line 129: the table is full at 128 entries; the rest of the file is not read");
}

// At start-up the boxes reach the user one by one; a missing file is one log line.
TEST(LeaDef, StartUpShowsOneBoxPerBadLineAndLogsAMissingFile) {
    const std::string data = std::getenv("KIV_TEST_DATA");
    kiv::test::AppRig rig;
    rig.model.startUp(data + "/LeaDef_mixed.def");
    EXPECT_EQ(rig.ui.messages, (std::vector<std::string>{kLbl, kVal}));
    EXPECT_EQ(rig.model.LeaCmdTbl.GetCName(0x10), "A");

    kiv::test::AppRig missing;
    missing.model.startUp(data + "/none.def");
    EXPECT_TRUE(missing.ui.messages.empty());
    ASSERT_EQ(missing.ui.logs.size(), 1U);
    EXPECT_EQ(missing.ui.logs[0].rfind("09:30:00: LeaDef.def not found at ", 0), 0U) << missing.ui.logs[0];
    EXPECT_EQ(missing.model.LeaCmdTbl.LeaCmdName[0], "");
}

// A file that is empty, no text or no file at all is one box and one log line
// naming it; nothing of it reaches the log byte for byte.
TEST(LeaDef, FileThatIsNoLabelTableIsSaidOnce) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string path;
        std::string bytes;  // written when not a directory
        const char* says;
    };
    std::string binary(370, '\0');
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 37);
    for (const Case& c : {Case{"empty", dir.file("empty.def"), "", "is empty"},
                          Case{"blank lines only", dir.file("blank.def"), "\r\n\r\n", "is empty"},
                          Case{"binary", dir.file("binary.def"), "#define A (0x00000010) /* a */\r\n" + binary,
                               "line 2 holds bytes no text file has"},
                          Case{"directory", dir.file("sub"), "", "is a directory"}}) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "directory") std::filesystem::create_directory(c.path);
        else std::ofstream(c.path, std::ios::binary) << c.bytes;
        kiv::test::AppRig rig;
        rig.model.startUp(c.path);
        ASSERT_EQ(rig.ui.messages.size(), 1U);
        EXPECT_NE(rig.ui.messages[0].find(c.path + ": " + c.says), std::string::npos) << rig.ui.messages[0];
        ASSERT_EQ(rig.ui.logs.size(), 1U);
        EXPECT_NE(rig.ui.logs[0].find(c.says), std::string::npos) << rig.ui.logs[0];
        EXPECT_EQ(rig.model.LeaCmdTbl.LeaCmdName[0], "");
    }
}

}  // namespace
