#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cli/KivCtl.h"
#include "spool/SpoolWriter.h"
#include "support/TempDir.h"

using namespace kiv;

namespace {

struct Run {
    int status;
    std::string out, err;
};

Run kivctl(const cli::Args& args) {
    std::istringstream in;
    std::ostringstream out, err;
    const int status = cli::kivctlMain(args, in, out, err);
    return {status, out.str(), err.str()};
}

// The recorded run of the worked example, two steps, ended as asked.
std::string record(const TempDir& dir, const char* ending) {
    const std::string path = dir.file("run.spl");
    std::array<uint8_t, 1024> code{};
    const uint8_t words[] = {0x34, 0x12, 0x00, 0x10, 0xFF, 0xFF, 0xF0, 0x7F};
    std::copy(std::begin(words), std::end(words), code.begin());
    lea::LeaPerImage per{};
    lea::LeaRegImage reg{};
    lea::setWord16(per, 0x44, 0x0B40);
    lea::setWord16(reg, 0x60, 0x0F00);
    spool::SpoolWriter w;
    EXPECT_TRUE(w.create(path, "run.spl", "d", "t", 0x3C00, per, 0, code));
    uint16_t off = 0;
    auto prev = reg;
    lea::setWord16(reg, 0x5E, 1);
    lea::setWord16(reg, 0x60, 0x0F01);
    EXPECT_TRUE(w.writeStepRecord(per, per, reg, prev, code, 0x3C00, off));
    EXPECT_TRUE(w.writeMemLine(2, 0, 5, false));
    if (std::string(ending) == "closing") {
        EXPECT_TRUE(w.writeClosingRecord());
    } else if (std::string(ending) == "manual") {
        EXPECT_TRUE(w.closeManually());
    }
    return path;
}

TEST(KivctlSpool, WalksTheRecordsByTheirLinks) {
    TempDir dir;
    const auto r = kivctl({"spool", record(dir, "closing")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "C=0 F=159 B=-1 P=6 R=0 M=0 I=3C00:10001234>3C00:10001234\n"
              "C=1 F=116 B=159 P=0 R=2 M=1 I=3C00:10001234>3C04:7FF0FFFF\n"
              "C=2 F=-1 B=116 P=0 R=0 M=0 I=\n"
              "records=3 end=closing record\n");
}

TEST(KivctlSpool, TellsHowTheFileEnds) {
    for (const char* ending : {"manual", "open"}) {
        TempDir dir;
        const auto r = kivctl({"spool", record(dir, ending)});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(std::string("records=2 end=") + ending + "\n"), std::string::npos) << r.out;
    }
}

TEST(KivctlSpool, ReplayComesBackToTheStart) {
    TempDir dir;
    const auto r = kivctl({"spool", "--replay", record(dir, "closing")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("replay forward=3 back=3 restored=yes\n"), std::string::npos) << r.out;
}

TEST(KivctlSpool, DamageIsReportedWithItsPosition) {
    TempDir dir;
    const std::string path = record(dir, "closing");
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bytes.replace(567 + 1, 4, " 900");  // second record's forward link past the end
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    const auto r = kivctl({"spool", path});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("position "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("outside the file"), std::string::npos) << r.err;

    // A backward link that leads elsewhere is found by the walk as well.
    bytes.replace(567 + 1, 4, " 159");
    bytes.replace(567 + 17 + 1, 4, " 999");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    const auto back = kivctl({"spool", path});
    EXPECT_EQ(back.status, 1);
    EXPECT_NE(back.err.find("position 601: backward offset 999 does not lead"), std::string::npos) << back.err;

    EXPECT_EQ(kivctl({"spool"}).status, 2);
    for (const std::string& notAFile : {dir.file(""), std::string("/dev/zero")}) {
        const auto r2 = kivctl({"spool", notAFile});
        EXPECT_EQ(r2.status, 1) << notAFile;
        EXPECT_NE(r2.err.find(notAFile), std::string::npos) << r2.err;
    }
    const auto missing = kivctl({"spool", dir.file("none.spl")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot be read"), std::string::npos);
}

}  // namespace

namespace {

// A record whose old value disagrees with what the record before it set is
// found by the replay both ways.
TEST(KivctlSpool, ReplayFindsARecordThatContradictsTheOneBefore) {
    TempDir dir;
    const std::string path = dir.file("two.spl");
    std::array<uint8_t, 1024> code{};
    lea::LeaPerImage per{};
    lea::LeaRegImage reg{};
    spool::SpoolWriter w;
    ASSERT_TRUE(w.create(path, "two.spl", "d", "t", 0x3C00, per, 0, code));
    uint16_t off = 0;
    for (uint16_t v : {uint16_t{1}, uint16_t{2}}) {
        const auto prev = reg;
        lea::setWord16(reg, 0x5E, v);
        ASSERT_TRUE(w.writeStepRecord(per, per, reg, prev, code, 0x3C00, off));
    }
    ASSERT_TRUE(w.writeClosingRecord());
    EXPECT_EQ(kivctl({"spool", "--replay", path}).status, 0);

    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t at = bytes.find("R:5E:0001>0002");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 14, "R:5E:0009>0002");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    const auto r = kivctl({"spool", "--replay", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("restored=no first-difference=C1"), std::string::npos) << r.out;
}


std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tables of a recorded run: the registers after every record (a word's
// value before its first change is that change's old value), and every
// changed data word. A damaged spool file writes neither and leaves what the
// files held.
TEST(KivctlSpool, CsvTablesOfTheRegistersAndTheDataWords) {
    TempDir dir;
    const std::string spl = record(dir, "closing");
    const std::string def = dir.file("LRegDef.def");
    std::ofstream(def) << "/ names of the table\r\n\"CMD\", \"\", 3, 510, 16, &H48\r\n\"\", \"\", 0, 0, 0, 0\r\n"
                          "\"X\", \"\", 1, 510, 16, &H5E\r\n\"PC\", \"\", 1, 510, 16, &H60\r\n"
                          "\"SRC0\", \"\", 4, 750, 32, &H44\r\n\"X\", \"\", 1, 510, 16, &H5E\r\n";
    const std::string regs = dir.file("regs.csv"), data = dir.file("data.csv");
    auto r = kivctl({"spool", spl, "--csv", regs, "--data-csv", data, "--regdef", def});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "registers: 3 rows to " + regs + "\ndata: 1 rows to " + data + "\n");
    EXPECT_EQ(fileText(regs),
              "count,PC,CMD,X,SRC0\r\n0,0F00,0000,0000,00000B40\r\n1,0F01,0000,0001,00000B40\r\n"
              "2,0F01,0000,0001,00000B40\r\n");
    EXPECT_EQ(fileText(data), "record,address,old,new\r\n1,0x2C02,0000,0005\r\n");

    // Cut inside its second record: a move fails, nothing is replaced.
    std::string bytes = fileText(spl);
    std::ofstream(spl, std::ios::binary | std::ios::trunc) << bytes.substr(0, 600);
    r = kivctl({"spool", spl, "--csv", regs, "--regdef", def});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kivctl spool: " + spl + ": position"), std::string::npos) << r.err;
    EXPECT_EQ(fileText(regs).substr(0, 20), "count,PC,CMD,X,SRC0\r");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("")), {}), 4) << "no file left behind";

    EXPECT_EQ(kivctl({"spool", spl, "--csv"}).status, 2);
    r = kivctl({"spool", spl, "--csv", regs, "--regdef", dir.file("none.def")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no register names"), std::string::npos) << r.err;
}

}  // namespace
