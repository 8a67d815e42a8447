// kivctl asm: instruction text in both forms, source files into hex dumps,
// and the errors that name line and column.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/KivCtl.h"
#include "support/TempDir.h"

using kiv::cli::kivctlMain;
using ::testing::HasSubstr;

namespace {

const std::string kDef = std::string(KIV_DATA_DIR) + "/CasmDef.def";

struct Run {
    int status;
    std::string out, err;
};

Run run(kiv::cli::Args args) {
    args.insert(args.begin() + 1, {"--def", kDef});
    std::istringstream in;
    std::ostringstream out, err;
    const int status = kivctlMain(args, in, out, err);
    return {status, out.str(), err.str()};
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(KivctlAsm, PlainArgumentsAndListingTextGiveTheWords) {
    auto r = run({"asm", "--plain", "MOVE.W  #0x1234,IR0", "sub.a #0x10,sp", "BRK"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "80001234\nA000FFF0\nB0800000\n");
    // Listing columns as disasm prints them: "}" ends each instruction, the
    // shell may split one anywhere.
    r = run({"asm", "MOVE.W{#0x1234,IR0}NOP{", " .  .  .  .{||", "NOP  .  .  .  .  .{|| NOP{ .  .  .  .{|| NOP}"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "80001234\n7FFFFFFF\n");
}

TEST(KivctlAsm, TextThatIsNoInstructionNamesLineAndColumn) {
    const auto r = run({"asm", "--plain", "BRK", "MOVE.W  #0x12,IX0", "RET"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "B0800000\nB1000000\n");
    EXPECT_THAT(r.err, HasSubstr("line 2 column 16: "));
}

TEST(KivctlAsm, SourceFileBecomesAHexDumpWithPlacedWords) {
    TempDir dir;
    const std::string src = dir.file("filter.lea"), out = dir.file("filter.LHC");
    std::ofstream(src) << "; a small command\n"
                          "3C40: MOVE.W #0x1234,IR0   ; first\n"
                          "      MOVE.L *AR0(IR0)++,BA0 || MOVE.WW *CAR(AA0)++,BA7 || MPYSS A6,A7,BA2<<1 || ADD.WW BA0,BA0,BA0\n"
                          "\n"
                          "3C50: BRK\n";
    const auto r = run({"asm", "--file", src, "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string dump = readAll(out);
    EXPECT_THAT(dump, HasSubstr("//KIV_Debugger 0.78 LEA Hex Code Dump\r\n//Filename: " + out + "\r\n//Created : "));
    EXPECT_THAT(dump, HasSubstr("//Address : 0x3C40\r\n   0x80001234, 0x00000000, 0xFFFFFFFF, 0xFFFFFFFF,\r\n"
                                "   0xB0800000,\r\n"));
}

TEST(KivctlAsm, SourceFileErrorsNameEachLineAndWriteNothing) {
    TempDir dir;
    const std::string src = dir.file("bad.lea"), out = dir.file("bad.LHC");
    std::ofstream(src) << "BRK\n"
                          "3C00: RET\n"
                          "3C02: NOP.L\n"
                          "   FOO  ; no such instruction\n";
    const auto r = run({"asm", "--file", src, "-o", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr(src + ":2:1: 0x3C00 already holds the word of line 1"));
    EXPECT_THAT(r.err, HasSubstr(src + ":3:1: '3C02' is no word address"));
    EXPECT_THAT(r.err, HasSubstr(src + ":4:4: no instruction reads like this"));
    EXPECT_FALSE(std::ifstream(out).good());
}

// A huge bad line is quoted in a few dozen characters, as is a huge address.
TEST(KivctlAsm, AHugeBadLineIsQuotedShort) {
    TempDir dir;
    const std::string src = dir.file("huge.lea");
    std::ofstream(src) << "BRK\n" << std::string(900 * 1024, 'Q') << "\n" << std::string(100000, '3') << ": BRK\n";
    const auto r = run({"asm", "--file", src});
    EXPECT_EQ(r.status, 1);
    EXPECT_LT(r.err.size(), 600u) << r.err.substr(0, 600);
    EXPECT_THAT(r.err, HasSubstr("QQQ..."));
    EXPECT_THAT(r.err, HasSubstr("'333"));
}

// -m writes which line each word came from; a breakpoint on a line without
// an instruction lands on the next one that has one.
TEST(KivctlAsm, LineMapNamesTheLineOfEveryWord) {
    TempDir dir;
    const std::string src = dir.file("map.lea"), out = dir.file("map.LHC"), map = dir.file("map.txt");
    std::ofstream(src) << "; start\n"
                          "3C40: MOVE.W #0x1234,IR0\n"
                          "\n"
                          "      .word 0x12345678 ; as it is\n"
                          "3C50: BRK\n";
    const auto r = run({"asm", "--file", src, "-o", out, "-m", map});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readAll(map), "//KIV_Debugger 0.78 LEA Line Map\r\n//Source  : " + src +
                                "\r\n2 3C40\r\n4 3C44\r\n5 3C50\r\n");
    EXPECT_THAT(readAll(out), HasSubstr("   0x80001234, 0x12345678, 0xFFFFFFFF, 0xFFFFFFFF,\r\n   0xB0800000,\r\n"));
}

// disasm --lea writes a code file as source that assembles to the same
// words, the ones no instruction text gives back exactly included.
TEST(KivctlAsm, DisasmLeaAssemblesBackToTheSameWords) {
    TempDir dir;
    const std::string dump = dir.file("in.LHC"), src = dir.file("back.lea"), again = dir.file("again.LHC");
    // A gap at 3C0C, and a word whose unused bits no text shows (7FFFFFFE).
    std::ofstream(dump) << "//x\r\n   0x80000001, 0x7FFFFFFE, 0xB0800000,\r\n";
    auto r = run({"disasm", "--lea", dump});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("3C00: MOVE.W  #0x1,IR0\n"));
    EXPECT_THAT(r.out, HasSubstr("      .word 7FFFFFFE   ; "));
    std::ofstream(src) << r.out;
    r = run({"asm", "--file", src, "-o", again});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(readAll(again), HasSubstr("//Address : 0x3C00\r\n   0x80000001, 0x7FFFFFFE, 0xB0800000,\r\n"));

    r = run({"disasm", "--lea", "80000001"});
    EXPECT_EQ(r.status, 2);
}
