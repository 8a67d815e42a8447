// Data image files read as the data memory window reads them: the entry
// table, the target writes in runs, the image, the rejected lines; presets;
// and kivctl dim over the same reader.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/KivCtl.h"
#include "memory/DataImage.h"
#include "support/TempDir.h"

using namespace kiv;
using namespace kiv::memory;

namespace {

// Parses text into a fresh zeroed image. bytes() takes absolute data addresses and subtracts
// kDataBase to index the image.
struct Read {
    DataImg img{};
    DimFile f;
    explicit Read(const std::string& text) {
        std::istringstream in(text);
        // readDataImage fills img with the values and returns the title, entries, writes and
        // rejected lines.
        f = readDataImage(in, img);
    }
    std::vector<uint8_t> bytes(uint32_t adr, size_t n) const {
        return {img.begin() + (adr - kDataBase), img.begin() + (adr - kDataBase) + n};
    }
};

TEST(DataImage, LabelWithTwoAddressLinesIsOneEntryAndOneWrite) {
    // 0x2C00 plus two 16-bit values ends at 0x2C04, where the next line starts, so both lines form
    // one run. That gives one write of 6 bytes and one entry of length 6; the row width of 4 is
    // the first line's byte count.
    const Read r("Title: Vectors\r\nLabel: Vec1\r\n0x2C00 0001 0002\r\n0x2C04 0003\r\n");
    EXPECT_EQ(r.f.title, "Vectors");
    ASSERT_EQ(r.f.entries.size(), 1U);
    const DimEntry& e = r.f.entries[0];
    EXPECT_EQ(e.name, "Vec1");
    EXPECT_EQ(e.kind, DimKind::Words16);
    EXPECT_EQ(e.address, 0x2C00);
    EXPECT_EQ(e.length, 6);
    EXPECT_EQ(e.rowWidth, 4);
    ASSERT_EQ(r.f.writes.size(), 1U);
    EXPECT_EQ(r.f.writes[0].address, 0x2C00);
    // Each 4-digit value is stored little-endian, 0001 as 01 00.
    EXPECT_EQ(r.f.writes[0].bytes, (std::vector<uint8_t>{1, 0, 2, 0, 3, 0}));
    EXPECT_EQ(r.bytes(0x2C00, 6), (std::vector<uint8_t>{1, 0, 2, 0, 3, 0}));
    EXPECT_TRUE(r.f.rejected.empty());
}

// 70 bytes under one label; the 64th byte falls inside a 32-bit value, so
// the run is cut inside it: no write is longer than 64 bytes.
TEST(DataImage, SeventyBytesAreWrittenAs64And6WhateverTheValueMix) {
    // Fifteen 8-digit values fill 0x2C00..0x2C3B, 60 bytes; the last line then adds 2, 4 and 4
    // more.
    std::string text = "Label: Long\n";
    uint32_t adr = 0x2C00;
    for (int k = 0; k < 15; ++k, adr += 4) {
        char buf[40];
        // Each line holds one 32-bit value, 0x11000000 plus k, at the next address.
        std::snprintf(buf, sizeof buf, "0x%04X %08X\n", adr, 0x11000000u + static_cast<unsigned>(k));
        text += buf;
    }
    text += "0x2C3C ABCD 89ABCDEF 01234567\n";  // 62 bytes, then 66 and 70
    const Read r(text);
    // Byte 64 falls inside 89ABCDEF (bytes 62 to 65), yet the first write still stops at exactly
    // 64 bytes. It ends at 0x2C40 and leaves 6 for the second write.
    ASSERT_EQ(r.f.writes.size(), 2U);
    EXPECT_EQ(r.f.writes[0].address, 0x2C00);
    EXPECT_EQ(r.f.writes[0].bytes.size(), 64U);
    EXPECT_EQ(r.f.writes[1].address, 0x2C40);
    EXPECT_EQ(r.f.writes[1].bytes.size(), 6U);
    // ABCD gives CD AB, 89ABCDEF gives EF CD AB 89, and 01234567 gives 67 45 23 01.
    EXPECT_EQ(r.bytes(0x2C3C, 10), (std::vector<uint8_t>{0xCD, 0xAB, 0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}));
    ASSERT_EQ(r.f.entries.size(), 1U);
    // The split touches only the writes: the entry keeps all 70 bytes and the first line's row
    // width of 4.
    EXPECT_EQ(r.f.entries[0].length, 70);
    EXPECT_EQ(r.f.entries[0].rowWidth, 4);
}

TEST(DataImage, AreaAfterAPresetOrHeadingGetsANameOfItsOwn) {
    // The Load line becomes a preset entry named by all of its text. The data after it, and the
    // data after the Block heading, each get an entry with a generated name.
    const Read r("Load: Copy 0x0010 0x0B10 0x0B30\n0x2C10 00000005\nBlock: Results\n0x2C20 0001 0002\n");
    ASSERT_EQ(r.f.entries.size(), 4U);
    EXPECT_EQ(r.f.entries[0].kind, DimKind::Preset);
    EXPECT_EQ(r.f.entries[0].name, "Copy 0x0010 0x0B10 0x0B30");
    EXPECT_EQ(r.f.entries[1].name, "Lbl added for 0x2C10 0...");
    // An 8-digit value makes the area 32-bit.
    EXPECT_EQ(r.f.entries[1].kind, DimKind::Words32);
    EXPECT_EQ(r.f.entries[1].address, 0x2C10);
    EXPECT_EQ(r.f.entries[2].kind, DimKind::Block);
    EXPECT_EQ(r.f.entries[3].name, "Lbl added for 0x2C20 0...");
    EXPECT_EQ(r.f.entries[3].address, 0x2C20);
    // Two 16-bit values give a length of 4.
    EXPECT_EQ(r.f.entries[3].length, 4);
}

// An entry whose first address line continues the previous entry's run
// still takes that address; a second run of one entry becomes an entry of
// its own, so every row shows its true address.
TEST(DataImage, EveryEntryStartsAtItsOwnFirstAddress) {
    // B's first line at 0x2C02 continues A's run, but B still starts there. The line at 0x2D00
    // breaks the run and gets an entry of its own with a generated name.
    const Read r("Label: A\n0x2C00 0001\nLabel: B\n0x2C02 0002 0003\n0x2D00 0004\n");
    ASSERT_EQ(r.f.entries.size(), 3U);
    EXPECT_EQ(r.f.entries[0].address, 0x2C00);
    EXPECT_EQ(r.f.entries[1].address, 0x2C02);
    EXPECT_EQ(r.f.entries[1].length, 4);
    EXPECT_EQ(r.f.entries[2].name, "Lbl added for 0x2D00 0...");
    EXPECT_EQ(r.f.entries[2].address, 0x2D00);
    EXPECT_EQ(r.f.entries[2].length, 2);
    // The bytes land at their addresses whichever entry they belong to.
    EXPECT_EQ(r.bytes(0x2C00, 6), (std::vector<uint8_t>{1, 0, 2, 0, 3, 0}));
    EXPECT_EQ(r.bytes(0x2D00, 2), (std::vector<uint8_t>{4, 0}));
}

TEST(DataImage, FieldsEndAtCommasAndQuotesProtectThem) {
    // A line starting with / and a blank line are skipped. The quotes keep the comma inside the
    // name, and the unquoted comma after them ends the field, so the data on that line belongs to
    // In, Out. A bare Label: makes an entry with an empty name.
    const Read r("/ a comment\r\n\r\n\"Label: In, Out\",0x2C00 0007\r\nLabel:\r\nLabel: After\r\n0x2C10 0008\r\n");
    ASSERT_EQ(r.f.entries.size(), 3U);
    EXPECT_EQ(r.f.entries[0].name, "In, Out");
    EXPECT_EQ(r.f.entries[0].length, 2);
    // An entry with an empty name is kept, and does not hide the ones after it.
    EXPECT_EQ(r.f.entries[1].name, "");
    EXPECT_EQ(r.f.entries[2].name, "After");
    EXPECT_EQ(r.f.entries[2].address, 0x2C10);
}

// CR LF, LF and CR alone end lines alike, also mixed in one file.
TEST(DataImage, EveryKindOfLineEndReadsTheSame) {
    const std::string lines[] = {"Title: T", "Label: Vec1", "0x2C00 0001 0002", "0x2C04 0003", "Label: B", "0x2C10 00000004"};
    // Joins the six lines, ending each with the next line end from ends in turn and starting over
    // when they run out.
    const auto joined = [&](std::initializer_list<const char*> ends) {
        std::string s;
        auto e = ends.begin();
        for (const std::string& l : lines) {
            s += l + *e;
            if (++e == ends.end()) e = ends.begin();
        }
        return s;
    };
    // The CR LF reading is the reference the other line endings are compared with.
    const Read crlf(joined({"\r\n"}));
    ASSERT_TRUE(crlf.f.rejected.empty());
    ASSERT_EQ(crlf.f.entries.size(), 2u);
    // CR alone, LF alone, and CR, LF, CR LF in rotation.
    for (const std::string& text : {joined({"\r"}), joined({"\n"}), joined({"\r", "\n", "\r\n"})}) {
        const Read r(text);
        EXPECT_TRUE(r.f.rejected.empty());
        ASSERT_EQ(r.f.entries.size(), 2u);
        EXPECT_EQ(r.f.title, "T");
        EXPECT_EQ(r.f.entries[1].address, 0x2C10);
        EXPECT_EQ(r.bytes(0x2C00, 6), crlf.bytes(0x2C00, 6));
        EXPECT_EQ(r.f.writes.size(), crlf.f.writes.size());
    }
    // Line numbers count CR alone as a line end too.
    const Read bad("Label: A\r0x2C00 0001\r\r0x2C04 12\r");
    ASSERT_EQ(bad.f.rejected.size(), 1u);
    EXPECT_EQ(bad.f.rejected[0].line, 4);
}

// A bad line is quoted in a few dozen printable characters, however long.
TEST(DataImage, AHugeBadLineIsQuotedShort) {
    // 900 KiB of digits in one value; the quote is cut to under 120 characters and marked with
    // dots.
    const Read r("Label: A\r\n0x2C00 " + std::string(900 * 1024, '1') + "\r\n");
    ASSERT_EQ(r.f.rejected.size(), 1u);
    EXPECT_LT(r.f.rejected[0].text.size(), 120u);
    EXPECT_NE(r.f.rejected[0].text.find("111..."), std::string::npos);
    // The unprintable bytes 0x01 and 0x7F are quoted as backslash-x escapes.
    const Read strange("Label: A\r\nBad \x01\x7F line\r\n");
    ASSERT_EQ(strange.f.rejected.size(), 1u);
    EXPECT_NE(strange.f.rejected[0].text.find("Bad \\x01\\x7F line"), std::string::npos) << strange.f.rejected[0].text;
}

// A case with one rejected line: its expected line number, a phrase its message must contain, and
// how many entries were kept before it.
struct RejectCase {
    const char* name;
    std::string text;
    int line;
    std::string says;
    size_t entriesKept;
};

class DataImageRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(DataImageRejects, NamesTheLineAndKeepsWhatWasRead) {
    const RejectCase& c = GetParam();
    const Read r(c.text);
    // Every case yields exactly one rejected line.
    ASSERT_EQ(r.f.rejected.size(), 1U);
    EXPECT_EQ(r.f.rejected[0].line, c.line);
    EXPECT_NE(r.f.rejected[0].text.find(c.says), std::string::npos) << r.f.rejected[0].text;
    EXPECT_EQ(r.f.entries.size(), c.entriesKept);
    // No write leaves data memory, even when the rejected line runs past it; kDataEnd is used as
    // an exclusive end.
    for (const DimWrite& w : r.f.writes) {
        EXPECT_GE(w.address, kDataBase);
        EXPECT_LE(w.address + w.bytes.size(), kDataEnd);
    }
}

// n lines with one entry each, so entry k sits on line k + 1; the text after the key also fits a
// preset's command and pointers.
std::string manyEntries(const char* key, int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += std::string(key) + " E" + std::to_string(k) + " 0x10 0 0\n";
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataImageRejects,
    testing::Values(RejectCase{"DataBeforeFirstKeyword", "Title: T\n0x2C00 0001\nLabel: A\n", 2, "before the first", 0},
                    RejectCase{"AddressBelowDataMemory", "Label: A\n0x2C00 0001\n0x1C00 0001\n", 3, "outside", 1},
                    RejectCase{"AddressPastDataMemory", "Label: A\n0x4C00 0001\n", 2, "outside", 1},
                    RejectCase{"DataRunningPastDataMemory", "Label: A\n0x4BFC 00000001 00000002\n", 2, "past 4BFFh",
                               1},
                    RejectCase{"ByteValues", "Label: A\n0x2C00 0001 01\n", 2, "byte values", 1},
                    RejectCase{"ValueOfOddLength", "Label: A\n0x2C00 123\n", 2, "not 4 or 8", 1},
                    RejectCase{"UnknownLine", "Label: A\n0x2C00 0001\nData: 5\n", 3, "neither", 1},
                    RejectCase{"ThirtyThirdEntry", manyEntries("Label:", 33), 33, "more than 32 entries", 32},
                    RejectCase{"SeventeenthPreset", manyEntries("Load:", 17), 17, "more than 16 presets", 16}),
    [](const testing::TestParamInfo<RejectCase>& i) { return std::string(i.param.name); });

TEST(DataImage, RejectedLineKeepsTheValuesBeforeIt) {
    // The two 16-bit values before the byte value 01 are kept as a 4-byte write, and the entry's
    // kind comes out as Bytes.
    const Read r("Label: A\n0x2C00 0001 0002 01\n");
    ASSERT_EQ(r.f.entries.size(), 1U);
    EXPECT_EQ(r.f.entries[0].kind, DimKind::Bytes);
    EXPECT_EQ(r.f.entries[0].length, 4);
    ASSERT_EQ(r.f.writes.size(), 1U);
    EXPECT_EQ(r.f.writes[0].bytes, (std::vector<uint8_t>{1, 0, 2, 0}));
}

struct PresetCase {
    const char* name;
    std::string text;
    bool ok;
    Preset want;
};

class Presets : public testing::TestWithParam<PresetCase> {};

TEST_P(Presets, CommandAndPointersAreHex) {
    const PresetCase& c = GetParam();
    // Non-zero starting values show that pointers missing from the text are set to 0, not left as
    // they were.
    Preset p{1, 1, 1};
    std::string error;
    ASSERT_EQ(parsePreset(c.text, p, error), c.ok) << error;
    // On failure only the result and the error text are checked.
    if (!c.ok) return;
    EXPECT_EQ(p.cmd, c.want.cmd);
    EXPECT_EQ(p.src0, c.want.src0);
    EXPECT_EQ(p.src1, c.want.src1);
}

// Numbers are read as hex with or without 0x: 0B00 is 0xB00 and 0100 is 0x100, not octal. Words
// before the first number are skipped, missing pointers become 0, and a pointer above 0xFFFF fails
// the parse.
INSTANTIATE_TEST_SUITE_P(
    Cases, Presets,
    testing::Values(PresetCase{"NamedPreset", "Copy 0x0010 0x0B10 0x0B30", true, {0x10, 0xB10, 0xB30}},
                    PresetCase{"LeadingZeroIsNotOctal", "Fir 0x18 0B00 0100", true, {0x18, 0xB00, 0x100}},
                    PresetCase{"WordsBeforeTheCode", "My filter two 0x1E0 B00 B04", true, {0x1E0, 0xB00, 0xB04}},
                    PresetCase{"MissingPointersAreZero", "Run 0x0040", true, {0x40, 0, 0}},
                    PresetCase{"NoCommandCode", "Nothing to run here", false, {}},
                    PresetCase{"PointerPast16Bits", "Bad 0x10 123456 0", false, {}}),
    [](const testing::TestParamInfo<PresetCase>& i) { return std::string(i.param.name); });

TEST(Presets, RomListScrollIsClampedToTheRom) {
    // From command 0x10 each command scrolls 0x20 further, so 0x17E gives 0x200 + 0x16E * 0x20 =
    // 0x2FC0. Anything lower stays at 0x200, and anything from 0x17F up stays at 0x2FE0.
    EXPECT_EQ(presetScrollAdr(0x10), 0x200);
    EXPECT_EQ(presetScrollAdr(0x01), 0x200);     // below the first listed command
    EXPECT_EQ(presetScrollAdr(0x17E), 0x2FC0);
    EXPECT_EQ(presetScrollAdr(0x17F), 0x2FE0);   // the last ROM line
    EXPECT_EQ(presetScrollAdr(0x1E1), 0x2FE0);   // past the ROM
    EXPECT_EQ(presetScrollAdr(0xFFFF), 0x2FE0);
}

// Runs kivctl with empty input and returns the exit code; out is stdout followed by stderr.
int kivctl(const std::vector<std::string>& args, std::string& out) {
    std::istringstream in;
    std::ostringstream o, e;
    const int rc = cli::kivctlMain(args, in, o, e);
    out = o.str() + e.str();
    return rc;
}

TEST(KivctlDim, PrintsTitleWritesEntriesInOrder) {
    TempDir dir;
    // Binary mode keeps the CR LF line ends exactly as written.
    std::ofstream(dir.file("v.dim"), std::ios::binary)
        << "Title: Vectors\r\nLoad: Copy 0x0010 0x0B10 0x0B30\r\nLabel: Vec1\r\n0x2C00 0001 0002\r\n0x2C04 0003\r\n";
    std::string out;
    EXPECT_EQ(kivctl({"dim", dir.file("v.dim")}, out), 0);
    // A write line gives the address, the byte count and the bytes in hex. The preset entry shows
    // address 0000, length 0 and width 0. Entries follow the writes, in file order.
    EXPECT_EQ(out,
              "title Vectors\n"
              "write 2C00 6 010002000300\n"
              "entry Copy 0x0010 0x0B10 0x0B30 kind=4 address=0000 length=0 width=0\n"
              "entry Vec1 kind=2 address=2C00 length=6 width=4\n");
}

TEST(KivctlDim, RejectedLineExitsOne) {
    TempDir dir;
    std::ofstream(dir.file("bad.dim"), std::ios::binary) << "Title: T\r\nLabel: A\r\n0x2C00 00000001\r\n0x1000 0001\r\n";
    std::string out;
    EXPECT_EQ(kivctl({"dim", dir.file("bad.dim")}, out), 1);
    // The rejection is listed on stdout and repeated on stderr with the kivctl dim prefix, which
    // out appends after stdout. The write and entry read before it are still printed.
    EXPECT_EQ(out,
              "title T\n"
              "write 2C00 4 01000000\n"
              "entry A kind=3 address=2C00 length=4 width=4\n"
              "rejected 4: address 0x1000 outside 2C00h..4BFFh: 0x1000 0001\n"
              "kivctl dim: rejected 4: address 0x1000 outside 2C00h..4BFFh: 0x1000 0001\n");
    // A missing file exits 1; a missing file argument exits 2.
    EXPECT_EQ(kivctl({"dim", dir.file("missing.dim")}, out), 1);
    EXPECT_EQ(kivctl({"dim"}, out), 2);
}

TEST(KivctlDim, ShippedDefaultImageReadsWhole) {
    std::string out;
    EXPECT_EQ(kivctl({"dim", std::string(KIV_DATA_DIR) + "/Default.dim"}, out), 0) << out;
    EXPECT_EQ(out.find("rejected"), std::string::npos);
}

// The values of the areas in a chosen format, as text, CSV or a file; the
// choices that cannot be met are refused with exit 2 and say why.
TEST(KivctlDim, ValuesInAFormatAsTextCsvOrFile) {
    TempDir dir;
    const std::string dim = dir.file("v.dim");
    std::ofstream(dim, std::ios::binary) << "Label: In\r\n0x2C00 7FFF 8000\r\n"
                                            "Label: Words\r\n0x2C10 00030004 FFFF8000\r\n";
    std::string out;
    // Without --format each area is shown in its kind's default, signed, labelled int16 or int32,
    // so 00030004 reads as 196612.
    EXPECT_EQ(kivctl({"dim", dim, "--values"}, out), 0);
    EXPECT_EQ(out,
              "area In  int16  0x2C00  2 elements\n"
              "index 0  0x2C00  raw 7FFF  int16 32767\n"
              "index 1  0x2C02  raw 8000  int16 -32768\n"
              "area Words  int32  0x2C10  2 elements\n"
              "index 0  0x2C10  raw 00030004  int32 196612\n"
              "index 1  0x2C14  raw FFFF8000  int32 -32768\n");
    // halves-q15 splits each 32-bit word: 00030004 gives low 4/32768 = 0.0001220703125 and high
    // 3/32768 = 9.1552734375e-05.
    EXPECT_EQ(kivctl({"dim", dim, "--area", "Words", "--format", "halves-q15", "--csv"}, out), 0);
    EXPECT_EQ(out, "area,index,address,raw,low,high\r\nWords,0,0x2C10,00030004,0.0001220703125,9.1552734375e-05\r\n"
                   "Words,1,0x2C14,FFFF8000,-1,-3.0517578125e-05\r\n");
    // With -o the listing goes to the file and nothing to the console; unsigned on a 32-bit area
    // is labelled uint32.
    EXPECT_EQ(kivctl({"dim", dim, "--area", "Words", "--format", "unsigned", "-o", dir.file("w.txt")}, out), 0);
    EXPECT_EQ(out, "");
    std::ifstream in(dir.file("w.txt"));
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "area Words  uint32  0x2C10  2 elements");

    // A format given without --area must fit every area. q15 does not fit the 32-bit Words area,
    // so the exit is 2 and the message lists the formats that would fit.
    EXPECT_EQ(kivctl({"dim", dim, "--format", "q15"}, out), 2);  // Words is 32-bit
    EXPECT_NE(out.find("format 'q15' does not fit area 'Words' (32-bit words); formats: int32 uint32 hex32 q31 "
                       "halves-int16"),
              std::string::npos)
        << out;
    EXPECT_EQ(kivctl({"dim", dim, "--area", "Out"}, out), 2);
    EXPECT_NE(out.find("has no 16- or 32-bit area named 'Out'"), std::string::npos) << out;
    // --area with no name after it is a usage error.
    EXPECT_EQ(kivctl({"dim", dim, "--area"}, out), 2);
    EXPECT_EQ(kivctl({"dim", dim, "--read"}, out), 2) << "the target needs a port";
    EXPECT_EQ(kivctl({"dim", dim, "--port", "/dev/null"}, out), 2) << "a port without --read";
    EXPECT_EQ(kivctl({"dim", dim, "--png", dir.file("p.png")}, out), 2) << "16- and 32-bit areas share no chart";
    // A single 16-bit area passes the checks, so the chart step is reached; in a build without Qt
    // it fails with exit 1.
    EXPECT_EQ(kivctl({"dim", dim, "--area", "In", "--png", dir.file("p.png")}, out), 1);
    EXPECT_NE(out.find("built without Qt"), std::string::npos) << "this test links no chart: " << out;
    // A file that cannot be written is said so, and nothing is left behind.
    EXPECT_EQ(kivctl({"dim", dim, "--csv", "-o", dir.file("no/such/folder.csv")}, out), 1);
    EXPECT_NE(out.find("no/such/folder.csv: cannot be written (No such file or directory)"), std::string::npos) << out;
}

}  // namespace
