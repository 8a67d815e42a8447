/*
 * Runs kivctlMain in the test's own process through string streams and checks the exit status and
 * the exact output and error text of the offline commands (disasm, frame, decode, help). It also
 * checks that the target commands reject a bad command line before any device is opened. The run
 * helper feeds optional standard input and returns the status with both captured streams. In these
 * tests, status 2 marks a wrong command line, 1 marks a malformed value or a failed exchange with
 * the target, and 0 marks success. The last test opens its own pseudo-terminal and answers from a
 * second thread, so it can check how a target that stays in Run-Mode is reported.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "cli/KivCtl.h"
#include "link/Frames.h"
#include "text/Hex.h"

#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

using kiv::cli::kivctlMain;

namespace {

// The result of one in-process call: the exit status and everything written to standard output and
// standard error.
struct Run {
    int status;
    std::string out, err;
};

// Each call gets fresh streams, so no output carries over between tests. With the default empty
// input, decode reads end of input at once.
Run run(const kiv::cli::Args& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = kivctlMain(args, in, out, err);
    return {status, out.str(), err.str()};
}

TEST(KivctlDisasm, PrintsOneListingLinePerWord) {
    // Each hex word gives exactly one listing line, in argument order. A word with parallel parts
    // prints them all on that one line, joined by "||".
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
    // --plain drops the braces of the listing form. Lowercase hex such as "b0800000" is accepted.
    const auto r = run({"disasm", "--plain", "80001234", "b0800000"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "MOVE.W  #0x1234,IR0\nBRK\n");
}

TEST(KivctlDisasm, MalformedWordsAreReportedAndTheRestPrinted) {
    // The bad words are 7 digits, a 0x prefix and a non-hex digit. Each is named in the error
    // text, the valid words still print in order, and one bad word is enough for status 1.
    const auto r = run({"disasm", "8000123", "80001234", "0x001234", "8000123G", "FFFFFFFF"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "MOVE.W{#0x1234,IR0}\nNOP.L}\n");
    EXPECT_NE(r.err.find("'8000123'"), std::string::npos);
    EXPECT_NE(r.err.find("'0x001234'"), std::string::npos);
    EXPECT_NE(r.err.find("'8000123G'"), std::string::npos);
}

TEST(KivctlFrame, PrintsTheRequestFrames) {
    // Lowercase letters and hex digits give the same frame as uppercase. The count field going
    // from 10 to 14 moves the trailing sum from B6 to BA, by the same 4. A count of 100 is the
    // largest that passes, as 101 is rejected below.
    const std::pair<kiv::cli::Args, std::string> rows[] = {
        {{"frame", "R", "1A00", "10"}, "R0A001A000010B6\n"},
        {{"frame", "R", "1A00", "14"}, "R0A001A000014BA\n"},
        {{"frame", "r", "1a00", "14"}, "R0A001A000014BA\n"},
        {{"frame", "X", "1C40"}, "X0A001C400000C1\n"},
        {{"frame", "W", "1C00", "5A"}, "W0E001C000001C15AAB\n"},
        {{"frame", "W", "1C00", "5a", "a5"}, "W10001C000002AE5AA520\n"},
        {{"frame", "R", "FFFFFF", "100"}, "R0AFFFFFF010028\n"},
    };
    for (const auto& [args, frame] : rows) {
        const auto r = run(args);
        // args[2] is the address, which tags the failing row.
        EXPECT_EQ(r.status, 0) << args[2];
        EXPECT_EQ(r.out, frame);
        EXPECT_EQ(r.err, "");
    }
}

TEST(KivctlFrame, RejectsWhatDoesNotFitTheFrame) {
    // Status 2 is for a wrong argument count or an unknown letter. Status 1 is for a value that
    // does not fit: an address over six digits, a 0x prefix, a count of 0 or 101, odd-length,
    // non-hex or empty data, or 514 digits (257 bytes).
    const std::pair<kiv::cli::Args, int> rows[] = {
        {{"frame"}, 2},
        {{"frame", "Q", "1A00"}, 2},
        {{"frame", "R", "1A00"}, 2},
        {{"frame", "X", "1A00", "1"}, 2},
        {{"frame", "W", "1C00"}, 2},
        {{"frame", "R", "1000000", "1"}, 1},   // beyond the 6-digit address field
        {{"frame", "R", "0x1A00", "1"}, 1},
        {{"frame", "R", "1A00", "0"}, 1},
        {{"frame", "R", "1A00", "101"}, 1},
        {{"frame", "W", "1C00", "5"}, 1},
        {{"frame", "W", "1C00", "5G"}, 1},
        {{"frame", "W", "1C00", ""}, 1},
        {{"frame", "W", "1C00", std::string(514, '0')}, 1},
    };
    for (const auto& [args, status] : rows) {
        const auto r = run(args);
        EXPECT_EQ(r.status, status) << testing::PrintToString(args);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
    }
    // 512 hex digits, that is 256 bytes, is the largest write data accepted.
    EXPECT_EQ(run({"frame", "W", "1C00", std::string(512, 'F')}).status, 0);
}

// Log lines carry the local time; the text after it and the closing state
// line are fixed.
TEST(KivctlDecode, PrintsTheLogLinesAndTheFinalState) {
    const auto r = run({"decode"}, "*008A V0A001A000002BB1234 09N020313-008C1 -008DV0A001A000001BA7FBA\n");
    EXPECT_EQ(r.status, 0);
    std::istringstream lines(r.out);
    std::vector<std::string> got;
    for (std::string l; std::getline(lines, l);) got.push_back(l);
    const std::vector<std::string> tails = {
        ": Life tick detected on Com0:", ": : N3: Cmd not accepted in Run", ": MCtrl:Checksum error",
        ": MCtrl:Unknown Kiv response"};  // the closing line end
    // ASSERT here keeps the indexing below within range.
    ASSERT_EQ(got.size(), tails.size() + 1) << r.out;
    for (size_t i = 0; i < tails.size(); ++i) {
        // The first eight characters are the local time as HH:MM:SS, so only their shape is
        // checked.
        EXPECT_THAT(got[i].substr(0, 8), testing::MatchesRegex("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]"));
        EXPECT_EQ(got[i].substr(8), tails[i]);
    }
    EXPECT_EQ(got.back(), "state LinkMode=2 PktDone=1 RunDone=0 RdBuf=7F");
}

TEST(KivctlDecode, EmptyInputIsTheStartState) {
    const auto r = run({"decode"});
    EXPECT_EQ(r.out, "state LinkMode=0 PktDone=0 RunDone=0 RdBuf=\n");
    // decode takes no arguments; an extra one is a usage error.
    EXPECT_EQ(run({"decode", "x"}).status, 2);
}

TEST(Kivctl, UsageErrors) {
    EXPECT_EQ(run({}).status, 2);
    EXPECT_EQ(run({"disasm"}).status, 2);
    const auto unknown = run({"frobnicate"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("frobnicate"), std::string::npos);
    const auto help = run({"help"});
    EXPECT_EQ(help.status, 0);
    for (const char* cmd : {"disasm", "frame R ADDR COUNT", "decode"}) EXPECT_NE(help.out.find(cmd), std::string::npos);
    const auto extra = run({"help", "x"});
    EXPECT_EQ(extra.status, 2);
    EXPECT_EQ(extra.err, "kivctl: help takes no arguments ('x' given)\n");
}

// A debug run that did not fail is done when the command ended, or when the
// steps asked for were all taken; without --steps it asks for the end.
TEST(KivctlDebug, StatusSaysWhetherTheRunEnded) {
    struct Case {
        const char* name;
        bool ended;
        std::optional<long long> asked;
        long long done;
        int status;
    };
    // A run that ended is status 0 even before the 100 steps asked for. Without --steps, reaching
    // the 1000000 limit is status 1. Taking only 4 of 10 steps is also status 1.
    for (const Case& c : {Case{"ended", true, std::nullopt, 24, 0}, Case{"ended early", true, 100, 24, 0},
                          Case{"steps taken", false, 3, 3, 0},
                          Case{"limit without --steps", false, std::nullopt, 1000000, 1},
                          Case{"stopped short of the steps", false, 10, 4, 1}}) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_EQ(kiv::cli::debugRunStatus(c.ended, c.asked, c.done, why), c.status);
        // The reason is empty exactly when the status is 0.
        EXPECT_EQ(why.empty(), c.status == 0) << why;
        if (c.status) {
            EXPECT_EQ(why, "has not ended after " + std::to_string(c.done) + " steps");
        }
    }
}

}  // namespace

namespace {

TEST(KivctlHelp, ListsEveryCommand) {
    const auto r = run({"help"});
    EXPECT_EQ(r.status, 0);
    // Each command must start a line indented by two spaces, so a mention inside another line does
    // not count.
    for (const char* cmd : {"disasm", "frame R", "frame X", "frame W", "decode", "spool", "help", "ident", "auth",
                            "read ADDR COUNT", "write ADDR HEXBYTES", "upload-rom", "upload-ram", "scan", "debug ADDR",
                            "run ADDR", "dap"})
        EXPECT_NE(r.out.find(std::string("\n  ") + cmd), std::string::npos) << cmd;
    for (const char* option : {"--port DEVICE [--baud 115200|256000]", "[--steps N] [--single | --until ADDR[,ADDR...]] [--spool FILE]",
                               "asm --file SRC [-o OUT.LHC] [-m MAP]", "disasm --lea"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST(KivctlPort, RefusesABadCommandLineBeforeOpeningTheDevice) {
    struct Case {
        const char* name;
        kiv::cli::Args args;
        const char* says;
    };
    // Every case names /dev/ttyX, yet each must fail with status 2 and never report "cannot be
    // opened". This shows the checks come before the device is opened. The run cases cover a
    // flag-bit word, an address outside code RAM, a missing ADDR and an unknown label.
    for (const Case& c : {Case{"no device", {"--port"}, "--port DEVICE"},
                          Case{"no command", {"--port", "/dev/ttyX"}, "COMMAND"},
                          Case{"line speed", {"--port", "/dev/ttyX", "--baud", "9600", "ident"}, "115200 or 256000"},
                          Case{"unknown command", {"--port", "/dev/ttyX", "erase"}, "unknown target command 'erase'"},
                          Case{"ident with an argument", {"--port", "/dev/ttyX", "ident", "x"}, "ident takes no arguments"},
                          Case{"scan with an argument", {"--port", "/dev/ttyX", "scan", "x"}, "scan takes no arguments"},
                          Case{"auth with an argument", {"--port", "/dev/ttyX", "auth", "-v"}, "auth takes no arguments"},
                          Case{"run on a flag bit", {"--port", "/dev/ttyX", "run", "3C20"}, "run ADDR"},
                          Case{"run off code RAM", {"--port", "/dev/ttyX", "run", "2C00"}, "run ADDR"},
                          Case{"run without ADDR", {"--port", "/dev/ttyX", "run"}, "run ADDR"},
                          Case{"run of no label", {"--port", "/dev/ttyX", "run", "LEA_NONE"}, "run ADDR"}}) {
        SCOPED_TRACE(c.name);
        const auto r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("cannot be opened"), std::string::npos);
    }
}

TEST(KivctlPort, NamesADeviceThatCannotBeOpened) {
    const auto r = run({"--port", "/nonexistent/ttyKIV", "ident"});
    EXPECT_EQ(r.status, 2);
    // The message ends with the system's error text for the failed open.
    EXPECT_EQ(r.err, "kivctl: /nonexistent/ttyKIV cannot be opened: No such file or directory\n");
}

}  // namespace

namespace {

// A target that stays in Run-Mode: on a pseudo-terminal of the test's own,
// it answers everything, DC3 included, with a Run-Mode life tick.
TEST(KivctlPort, SaysWhenTheTargetStaysInRunMode) {
    // The posix_openpt, grantpt, unlockpt sequence must finish before ptsname's path can be opened
    // by kivctl.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    // The reply is "*00" followed by its two-digit frame sum.
    const std::string tick = "*00" + kiv::text::hexFixed(kiv::link::frameSum("*00"), 2);
    std::atomic<bool> done{false};
    // A 20 ms poll timeout lets the thread see done soon after run returns. Every read, of any
    // length, is answered with one tick.
    std::thread target([&] {
        char buf[256];
        pollfd p{master, POLLIN, 0};
        while (!done) {
            if (poll(&p, 1, 20) > 0 && read(master, buf, sizeof buf) > 0) {
                // A failed write ends the thread.
                if (write(master, tick.data(), tick.size()) < 0) break;
            }
        }
    });
    const auto r = run({"--port", slave, "read", "1A00", "4"});
    // done is set only after run returns, and the thread is joined before close(master), so it
    // never polls a closed descriptor.
    done = true;
    target.join();
    close(master);
    // Only status 1 and the exact message are expected, with nothing on standard output.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kivctl: the target on " + slave + " stays in Run-Mode\n");
    EXPECT_EQ(r.out, "");
}

}  // namespace
