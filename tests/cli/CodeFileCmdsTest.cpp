// kivctl disasm FILE, expand, compact and convert on code files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/KivCtl.h"
#include "support/TempDir.h"

using kiv::cli::kivctlMain;

namespace {

struct Run {
    int status;
    std::string out, err;
};

Run run(const kiv::cli::Args& args) {
    std::istringstream in;
    std::ostringstream out, err;
    const int status = kivctlMain(args, in, out, err);
    return {status, out.str(), err.str()};
}

std::string write(const TempDir& dir, const std::string& name, const std::string& text) {
    std::ofstream(dir.file(name), std::ios::binary) << text;
    return dir.file(name);
}

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The code lines of a hex dump, without the header comments.
std::string body(const std::string& dump) {
    std::string b;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);)
        if (!line.starts_with("//")) b += line + "\n";
    return b;
}

TEST(KivctlDisasmFile, HexDumpRowsFromTheStartAddress) {
    TempDir dir;
    const auto f = write(dir, "c.LHC", "//x\r\n   0x80001234, 0xB0800000,\r\n");
    auto r = run({"disasm", f});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3C00{:F00{80001234{MOVE.W{#0x1234,IR0}\n3C04{:F01{B0800000{BRK}\n");
    r = run({"disasm", "--plain", "--start", "3D00", f});
    EXPECT_EQ(r.out, "3D00  :F40  80001234  MOVE.W  #0x1234,IR0\n3D04  :F41  B0800000  BRK\n");
    // The word form still works beside it.
    EXPECT_EQ(run({"disasm", "80001234"}).out, "MOVE.W{#0x1234,IR0}\n");
}

TEST(KivctlDisasmFile, BlockCodeInAddressOrderAndFormatErrorAfterTheRows) {
    TempDir dir;
    const auto f = write(dir, "b.LCD", "0x3C40 FFFFFFFF\r\n0x3C00 80001234\r\nbad\r\n0x3C80 80001234\r\n");
    const auto r = run({"disasm", f});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "3C00{:F00{80001234{MOVE.W{#0x1234,IR0}\n3C40{:F10{FFFFFFFF{NOP.L}\n");
    EXPECT_NE(r.err.find("Format Error at:Line 3"), std::string::npos) << r.err;
    EXPECT_EQ(run({"disasm", dir.file("missing.LHC")}).status, 1);
}

TEST(KivctlLayout, ExpandThenCompactComesBack) {
    TempDir dir;
    const auto f = write(dir, "c.LHC", " 0x80001111, 0xB0000005, 0x80002222,\r\n");
    auto r = run({"expand", f, "--view", "3C00", "20", "-o", dir.file("x.LHC")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string expanded = read(dir.file("x.LHC"));
    EXPECT_TRUE(expanded.starts_with("//KIV_Debugger 0.78 LEA Hex Code Dump\r\n//Filename: "));
    const std::string b = body(expanded);
    EXPECT_TRUE(b.starts_with("   0x80001111, 0xFFFFFFFE, 0xB000000B, 0xFFFFFFFE,\r\n"
                              "   0x80002222, 0xFFFFFFFE, 0x00000000, 0xFFFFFFFE,\r\n"
                              "   0x00000000, 0x00000000, 0x00000000, 0x00000000,\r\n"))
        << b;
    EXPECT_EQ(std::count(b.begin(), b.end(), '\n'), 64);  // the whole image
    r = run({"compact", dir.file("x.LHC"), "--view", "3C00", "20"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(body(r.out).starts_with("   0x80001111, 0xB0000005, 0x80002222, 0x00000000,\r\n"
                                        "   0x80002222, 0xFFFFFFFE, 0x00000000, 0xFFFFFFFE,\r\n"))
        << r.out;
}

TEST(KivctlLayout, RefusalsWriteNothing) {
    TempDir dir;
    const auto expanded = write(dir, "e.LHC", " 0x80001111, 0xFFFFFFFE, 0x80002222, 0xFFFFFFFE,\r\n");
    auto r = run({"expand", expanded, "--view", "3C00", "10", "-o", dir.file("o.LHC")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Code is alredy expanded\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.LHC")));
    const auto odd = write(dir, "o.LHC", " 0x80001111, 0xFFFFFFFE, 0x80002222, 0x80003333,\r\n");
    r = run({"compact", odd, "--view", "3C00", "10"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Code on odd adresses found; compact manually !\n");
    EXPECT_EQ(run({"expand", odd, "--view", "3C02", "10"}).status, 2);
    EXPECT_EQ(run({"expand", odd, "--view", "3C00", "401"}).status, 2);
}

TEST(KivctlConvert, BlockCodeBecomesAHexDumpOverItsRange) {
    TempDir dir;
    const auto f = write(dir, "b.LCD", "// two blocks\r\n0x3C08 0000ABCD 11223344\r\n0x3C1C 01020304\r\n");
    const auto r = run({"convert", f, "-o", dir.file("b.LHC")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(body(read(dir.file("b.LHC"))),
              "   0x0000ABCD, 0x11223344, 0x00000000, 0x00000000,\r\n"
              "   0x00000000, 0x01020304,\r\n");
    // And back through the disassembler from where it came from.
    const auto d = run({"disasm", "--start", "3C08", dir.file("b.LHC")});
    EXPECT_TRUE(d.out.starts_with("3C08{:F02{0000ABCD{")) << d.out;
    EXPECT_EQ(run({"convert", write(dir, "e.LCD", "x\r\n")}).status, 1);
}

TEST(KivctlHelp, NamesTheCodeFileCommands) {
    const auto r = run({"help"});
    for (const char* c : {"disasm [--plain] [--start ADDR] FILE", "expand|compact FILE", "convert FILE.LCD"})
        EXPECT_NE(r.out.find(c), std::string::npos) << c;
}

}  // namespace
