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

// Unlike the asm tests, no --def is put in front; stdin is empty for every run.
Run run(const kiv::cli::Args& args) {
    std::istringstream in;
    std::ostringstream out, err;
    const int status = kivctlMain(args, in, out, err);
    return {status, out.str(), err.str()};
}

// Binary mode keeps "\r\n" exactly as given; the stream is a temporary, so it is flushed and
// closed before the path is returned.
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
    // getline splits at "\n" only, so each kept line still ends in "\r" and comes back as "\r\n";
    // every line starting with "//" is dropped, including the header lines of a dump.
    std::string b;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);)
        if (!line.starts_with("//")) b += line + "\n";
    return b;
}

// The second column counts words from 3C00: 3D00 is 0x100 bytes on, or 0x40 words, so it reads
// :F40. The default output separates columns with "{", --plain with blanks.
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

// The view 3C00, 20 hex is 0x20 bytes or 8 words: each word gets a FFFFFFFE after it, and the LOOP
// length 5 becomes 2*5+1 = 0xB. The fourth slot had no word in the file and comes out FFFFFFFF.
TEST(KivctlLayout, ExpandThenCompactComesBack) {
    TempDir dir;
    const auto f = write(dir, "c.LHC", " 0x80001111, 0xB0000005, 0x80002222,\r\n");
    auto r = run({"expand", f, "--view", "3C00", "20", "-o", dir.file("x.LHC")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string expanded = read(dir.file("x.LHC"));
    EXPECT_TRUE(expanded.starts_with("//KIV_Debugger 0.78 LEA Hex Code Dump\r\n//Filename: "));
    // The file's words and the view; words the file did not hold are empty.
    EXPECT_EQ(body(expanded), "   0x80001111, 0xFFFFFFFE, 0xB000000B, 0xFFFFFFFE,\r\n"
                              "   0x80002222, 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFE,\r\n");
    // Without -o the result goes to stdout; compacting halves 0xB back to 5 and pads the 8-word
    // view with FFFFFFFF.
    r = run({"compact", dir.file("x.LHC"), "--view", "3C00", "20"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(body(r.out), "   0x80001111, 0xB0000005, 0x80002222, 0xFFFFFFFF,\r\n"
                           "   0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,\r\n");
}

// A file that already has FFFFFFFE on its odd words is refused, and no output file is made.
TEST(KivctlLayout, RefusalsSayWhyAndWriteNothing) {
    TempDir dir;
    const auto expanded = write(dir, "e.LHC", " 0x80001111, 0xFFFFFFFE, 0x80002222, 0xFFFFFFFE,\r\n");
    auto r = run({"expand", expanded, "--view", "3C00", "10", "-o", dir.file("o.LHC")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Code is alredy expanded\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.LHC")));
    // A ROM instruction on an odd word is code, whatever its bytes.
    const auto odd = write(dir, "o.LHC", " 0x80000001, 0xFFFFFFFE, 0x81800008, 0x7FFFF250,\r\n");
    // The fourth word, at 3C00 + 3*4 = 0x3C0C, sits on an odd slot and holds code, so nothing is
    // printed and exit is 1.
    r = run({"compact", odd, "--view", "3C00", "10"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Code on odd adresses found; compact manually !\n"
                     "kivctl compact: the odd word at 0x3C0C holds code (7FFFF250); nothing is changed\n");
    // Expand would cut a 40-word command short under the default view.
    std::string cmd;
    // 40 words expanded double to 80 words, 320 bytes = 0x140, which the error names along with
    // 0x3C80; a view of 140 hex then lets it through.
    for (int k = 0; k < 39; ++k) cmd += " 0x80001234,";
    const auto longCmd = write(dir, "l.LHC", cmd + " 0xB0800000,\r\n");
    r = run({"expand", longCmd, "-o", dir.file("x.LHC")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("0x3C80"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("length of 140 (hex)"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.LHC")));
    EXPECT_EQ(run({"expand", longCmd, "--view", "3C00", "140", "-o", dir.file("x.LHC")}).status, 0);
    // A view starting off a word boundary (3C02) is a usage error, exit 2, as is a view length of
    // 401 hex.
    EXPECT_EQ(run({"expand", odd, "--view", "3C02", "10"}).status, 2);
    EXPECT_EQ(run({"expand", odd, "--view", "3C00", "401"}).status, 2);
}

// LOOP length 0x8000 would expand to 2*0x8000+1 = 0x10001, over 16 bits, so the word is kept as it
// is; this is only a warning on stderr, and the exit is 0.
TEST(KivctlLayout, ALoopLengthThatDoesNotFitIsReported) {
    TempDir dir;
    const auto f = write(dir, "c.LHC", " 0x80001111, 0xB0008000,\r\n");
    const auto r = run({"expand", f, "--view", "3C00", "10"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "kivctl expand: LOOP at 0x3C08 keeps its length 8000h: the expanded length 2L+1 does not fit 16 bits\n");
    EXPECT_NE(r.out.find("0xB0008000,"), std::string::npos);
}

// Text, an empty file or a damaged word is no code: exit 1 and nothing
// written, for every command that reads code files.
TEST(KivctlCodeFiles, TextIsNoCode) {
    // A Markdown text, Latin-1 text, a word with a non-hex digit and a block-code row cut short in
    // its second word.
    TempDir dir;
    const auto readme = write(dir, "README.md", "# KIV\n\nA debugger for LEA code.\n");
    const auto latin1 = write(dir, "notes.txt", "Gr\xFC\xDF\x65 aus M\xFCnchen\r\n");
    const auto damaged = write(dir, "d.LHC", " 0x11111111, 0x2222G222, 0x33333333,\r\n");
    const auto cut = write(dir, "c.LCD", "0x3C00 11111111 2222");
    for (const std::string& file : {readme, latin1, damaged, cut}) {
        for (const std::vector<std::string>& cmd :
             {std::vector<std::string>{"disasm"}, {"expand"}, {"compact"}, {"convert"}}) {
            kiv::cli::Args args = cmd;
            args.push_back(file);
            args.insert(args.end(), {"-o", dir.file("out.LHC")});
            // disasm takes no -o here, so its arguments are cut back to the command and the file.
            if (cmd[0] == "disasm") args.resize(2);
            const auto r = run(args);
            EXPECT_EQ(r.status, 1) << cmd[0] << " " << file;
            EXPECT_TRUE(r.err.find("Format Error at:Line") != std::string::npos || r.err.find("Block outside") != std::string::npos)
                << cmd[0] << " " << file << ": " << r.err;
            // No command may leave an output file for input it refused.
            EXPECT_FALSE(std::filesystem::exists(dir.file("out.LHC"))) << cmd[0] << " " << file;
        }
    }
}

// A save that fails says which file and why, exit 1; an older file of that
// name is left as it was.
TEST(KivctlCodeFiles, FailedSavesAreReported) {
    TempDir dir;
    const auto f = write(dir, "c.LHC", " 0x80001111, 0x80002222, 0xFFFFFFFF, 0xFFFFFFFF,\r\n");
    const auto x = write(dir, "x.LHC", " 0x80001111, 0xFFFFFFFE, 0x80002222, 0xFFFFFFFE,\r\n");
    const auto b = write(dir, "b.LCD", "0x3C00 80001111 80002222\r\n");
    // /dev/full fails on writing and gone/x.LHC fails because its directory does not exist; every
    // command must exit 1 with the "cannot be written (" message naming the path.
    for (const std::string& out : {std::string("/dev/full"), dir.file("gone/x.LHC")}) {
        for (const kiv::cli::Args& args : {kiv::cli::Args{"expand", f, "--view", "3C00", "10", "-o", out},
                                           kiv::cli::Args{"compact", x, "--view", "3C00", "10", "-o", out},
                                           kiv::cli::Args{"convert", b, "-o", out}}) {
            const auto r = run(args);
            EXPECT_EQ(r.status, 1) << args[0] << " " << out;
            EXPECT_NE(r.err.find(": " + out + ": cannot be written ("), std::string::npos) << r.err;
        }
    }
    // A failed save must not create the missing directory either.
    EXPECT_FALSE(std::filesystem::exists(dir.file("gone")));
}

// The two blocks meet, since 3C08 plus two words is 3C10, so the dump holds exactly three words
// with no filler.
TEST(KivctlConvert, BlockCodeBecomesAHexDumpOverItsRange) {
    TempDir dir;
    const auto f = write(dir, "b.LCD", "// two blocks\r\n0x3C08 0000ABCD 11223344\r\n0x3C10 01020304\r\n");
    const auto r = run({"convert", f, "-o", dir.file("b.LHC")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(body(read(dir.file("b.LHC"))), "   0x0000ABCD, 0x11223344, 0x01020304,\r\n");
    // And back through the disassembler from where it came from.
    const auto d = run({"disasm", "--start", "3C08", dir.file("b.LHC")});
    EXPECT_TRUE(d.out.starts_with("3C08{:F02{0000ABCD{")) << d.out;
    // A file with no block row at all is refused with exit 1.
    EXPECT_EQ(run({"convert", write(dir, "e.LCD", "x\r\n")}).status, 1);
}

// Loading a hex dump writes every word of it: the words between blocks are
// the user's to name, not zeros put there behind the user's back.
TEST(KivctlConvert, GapsBetweenBlocksNeedAFillWord) {
    TempDir dir;
    // From 3C10 up to 3C1C three words are missing, 0x3C10..0x3C1B, so convert refuses unless
    // --fill gives the word to put there.
    const auto f = write(dir, "b.LCD", "0x3C08 0000ABCD 11223344\r\n0x3C1C 01020304\r\n");
    auto r = run({"convert", f, "-o", dir.file("b.LHC")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no code for 0x3C10..0x3C1B between its blocks"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("b.LHC")));
    r = run({"convert", f, "--fill", "FFFFFFFE", "-o", dir.file("b.LHC")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(body(read(dir.file("b.LHC"))),
              "   0x0000ABCD, 0x11223344, 0xFFFFFFFE, 0xFFFFFFFE,\r\n"
              "   0xFFFFFFFE, 0x01020304,\r\n");
    // A fill that is not hex is a usage error, exit 2.
    EXPECT_EQ(run({"convert", f, "--fill", "XYZ"}).status, 2);
}

TEST(KivctlHelp, NamesTheCodeFileCommands) {
    // Each usage string is looked up as a substring, so the help text must spell it exactly as
    // written here.
    const auto r = run({"help"});
    for (const char* c : {"disasm [--plain] [--start ADDR] FILE", "expand|compact FILE", "convert FILE.LCD [--fill HEX]"})
        EXPECT_NE(r.out.find(c), std::string::npos) << c;
}

}  // namespace
