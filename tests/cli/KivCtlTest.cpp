#include <gtest/gtest.h>

#include <sstream>

#include "cli/KivCtl.h"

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

TEST(KivctlDisasm, PrintsOneListingLinePerWord) {
    const auto r = run({"disasm", "00000000", "7FFFFFFF", "80001234", "A000FFF0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "MOVE.L{*AR0(IR0)++,BA0{|| MOVE.WW *CAR(AA0)++,BA7{|| MPYSS{A6,A7,BA2<<1{|| ADD.WW{BA0,BA0,BA0}\n"
              "NOP{  .  .  .  .{|| NOP  .  .  .  .  .{|| NOP{ .  .  .  .{|| NOP}\n"
              "MOVE.W{#0x1234,IR0}\n"
              "SUB.A{#0x10,SP}\n");
}

TEST(KivctlDisasm, PlainRendersTheText) {
    const auto r = run({"disasm", "--plain", "80001234", "b0800000"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "MOVE.W  #0x1234,IR0\nBRK\n");
}

TEST(KivctlDisasm, MalformedWordsAreReportedAndTheRestPrinted) {
    const auto r = run({"disasm", "8000123", "80001234", "0x001234", "8000123G", "FFFFFFFF"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "MOVE.W{#0x1234,IR0}\nNOP.L}\n");
    EXPECT_NE(r.err.find("'8000123'"), std::string::npos);
    EXPECT_NE(r.err.find("'0x001234'"), std::string::npos);
    EXPECT_NE(r.err.find("'8000123G'"), std::string::npos);
}

TEST(Kivctl, UsageErrors) {
    EXPECT_EQ(run({}).status, 2);
    EXPECT_EQ(run({"disasm"}).status, 2);
    const auto unknown = run({"frobnicate"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("frobnicate"), std::string::npos);
    const auto help = run({"help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("disasm"), std::string::npos);
}

}  // namespace
