#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cli/KivCtl.h"
#include "spool/SpoolFormat.h"
#include "spool/SpoolWriter.h"
#include "support/BadFiles.h"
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
    EXPECT_EQ(fileBytes(regs),
              "count,PC,CMD,X,SRC0\r\n0,0F00,0000,0000,00000B40\r\n1,0F01,0000,0001,00000B40\r\n"
              "2,0F01,0000,0001,00000B40\r\n");
    EXPECT_EQ(fileBytes(data), "record,address,old,new\r\n1,0x2C02,0000,0005\r\n");

    // Cut inside its second record: a move fails, nothing is replaced.
    std::string bytes = fileBytes(spl);
    std::ofstream(spl, std::ios::binary | std::ios::trunc) << bytes.substr(0, 600);
    r = kivctl({"spool", spl, "--csv", regs, "--regdef", def});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kivctl spool: " + spl + ": position"), std::string::npos) << r.err;
    EXPECT_EQ(fileBytes(regs).substr(0, 20), "count,PC,CMD,X,SRC0\r");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("")), {}), 4) << "no file left behind";

    EXPECT_EQ(kivctl({"spool", spl, "--csv"}).status, 2);
    r = kivctl({"spool", spl, "--csv", regs, "--regdef", dir.file("none.def")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no register names"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// The fixture's second record (C: line at 601, 116 bytes from its F: line at
// 567) with `erase` bytes at `pos` replaced by `text`; its forward link and
// the next record's backward link follow the new length.
std::string secondRecordChanged(const std::string& good, size_t pos, size_t erase, const std::string& text) {
    std::string b = good;
    b.replace(pos - 1, erase, text);
    const long len = 116 + static_cast<long>(text.size()) - static_cast<long>(erase);
    for (const auto& [at, key] : {std::pair{size_t{567}, 'F'}, std::pair{static_cast<size_t>(567 + len + 17), 'B'}}) {
        std::string l = std::string(1, key) + ":" + spool::decText(len);
        l.resize(16, ' ');
        b.replace(at - 1, 16, l);
    }
    return b;
}

// Lines the replay reads but the recorder never writes, and records whose
// instruction chain is broken: the checker names each by its position.
TEST(KivctlSpool, CheckerNamesEveryLineNotAsRecorded) {
    TempDir dir;
    const std::string path = record(dir, "closing");
    const std::string good = fileBytes(path);
    struct Case {
        const char* what;
        size_t pos, erase;
        std::string text;
        const char* says;
    };
    const Case cases[] = {
        {"trailing junk", 620, 0, "7", "position 606: 'R:5E:0000>00017' is not of the form R:hh:hhhh>hhhh"},
        {"count without its blank", 603, 1, "", "position 601: 'C:1' is not written as 'C: 1'"},
        {"lower-case digits", 609, 1, "e", "position 606: 'R:5e:0000>0001' is not of the form"},
        {"no I: line", 636, 30, "", "position 601: the record has no I: line"},
        {"broken I: chain", 638, 4, "3C08", "position 636: the I: line starts at 3C08, the record before ended at 3C00"},
        {"a line of no kind", 666, 0, "X:1\r", "position 666: 'X:1' is no record line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << secondRecordChanged(good, c.pos, c.erase, c.text);
        const auto r = kivctl({"spool", path});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.err.find(path + ": " + c.says), std::string::npos) << r.err;
    }
    // The unchanged file passes, links recomputed the same way.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << secondRecordChanged(good, 606, 0, "");
    EXPECT_EQ(kivctl({"spool", path}).status, 0);
}

}  // namespace

namespace {

// A recording of `steps` steps: step k sets BA0 to k, AR0 to 2k, the PC to
// the next word, and the data word at 2C10h to k (2C20h to 10000h + k every
// other step, as a 32-bit word).
std::string manySteps(const TempDir& dir, int steps) {
    const std::string path = dir.file("many.spl");
    std::array<uint8_t, 1024> code{};
    for (size_t i = 0; i < code.size(); ++i) code[i] = static_cast<uint8_t>(i * 5);
    lea::LeaPerImage per{};
    lea::LeaRegImage reg{};
    lea::setWord16(reg, lea::reg::kPC, 0x0F00);
    spool::SpoolWriter w;
    EXPECT_TRUE(w.create(path, "many.spl", "d", "t", 0x3C00, per, 0, code));
    uint16_t off = 0;
    for (int k = 1; k <= steps; ++k) {
        const auto prev = reg;
        lea::setWord32(reg, lea::reg::kBA0, static_cast<uint32_t>(k));
        lea::setWord16(reg, lea::reg::kAR0, static_cast<uint16_t>(2 * k));
        lea::setWord16(reg, lea::reg::kPC, static_cast<uint16_t>(0x0F00 + k % 200));
        EXPECT_TRUE(w.writeStepRecord(per, per, reg, prev, code, 0x3C00, off));
        EXPECT_TRUE(w.writeMemLine(0x10, static_cast<uint16_t>(k - 1), static_cast<uint16_t>(k), false));
        if (k % 2 == 0) {
            EXPECT_TRUE(w.writeMemLine(0x20, k == 2 ? 0 : 0x10000 + k - 2, 0x10000 + k, true));
        }
    }
    EXPECT_TRUE(w.writeClosingRecord());
    return path;
}

// Reading the register definitions as the program does: from the working
// folder.
struct InDataFolder {
    TempDir dir;
    std::filesystem::path was = std::filesystem::current_path();
    InDataFolder() {
        std::filesystem::copy_file(std::string(KIV_DATA_DIR) + "/LRegDef.def", dir.file("LRegDef.def"));
        std::filesystem::current_path(dir.file(""));
    }
    ~InDataFolder() { std::filesystem::current_path(was); }
};

TEST(KivctlSpool, AtShowsTheRecordAsTheViewersGoToDoes) {
    TempDir dir;
    const std::string path = manySteps(dir, 5000);
    InDataFolder data;
    auto r = kivctl({"spool", "--at", "1234", "--data", path});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line : {"record=1234\n", "PC=0x0F22 3C88:", "BA0=0x000004D2\n", "B0=0x0000\n", "A0=0x04D2\n",
                             "AR0=0x09A4\n", "M:2C10=0x04D2\n", "M:2C20=0x000104D2\n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
    }
    // Without --data no data words; the first record (the start's, which
    // holds no register file words) and the last one.
    r = kivctl({"spool", "--at", "0", path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("record=0\nPC=0x0000 (no instruction recorded there)\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("M:"), std::string::npos);
    EXPECT_EQ(kivctl({"spool", "--at", "5001", path}).status, 0);  // the closing record
    r = kivctl({"spool", "--at", "5002", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no record 5002: the last record counts 5001"), std::string::npos) << r.err;
    for (const cli::Args& bad : {cli::Args{"spool", "--at", path}, cli::Args{"spool", "--at", "x", path},
                                 cli::Args{"spool", "--data", path}, cli::Args{"spool", "--at", "1", "--replay", path}}) {
        EXPECT_EQ(kivctl(bad).status, 2) << bad[1] << " " << bad[2] << " " << bad[3];
    }
}

// A replay keeps a digest per record, not the images: a long recording
// replays in little more memory than the file takes.
TEST(KivctlSpool, ReplayOfALongRecordingKeepsItsMemorySmall) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine: the peak says nothing here";
#endif
    TempDir dir;
    const std::string path = manySteps(dir, 20'000);
    const long before = test::peakKiB();
    const auto r = kivctl({"spool", "--replay", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("replay forward=20002 back=20002 restored=yes"), std::string::npos) << r.out;
    const auto fileKiB = static_cast<long>(std::filesystem::file_size(path) / 1024);
    EXPECT_LT(test::peakKiB() - before, 2 * fileKiB + 16 * 1024) << "KiB grown replaying " << fileKiB << " KiB";
}

// A file of 2 GiB less one byte is no spool file when its header says so:
// nothing more is read.
TEST(KivctlSpool, AFileIsRefusedByItsHeaderBeforeItIsRead) {
    TempDir dir;
    const std::string path = dir.file("zeros.spl");
    std::ofstream(path, std::ios::binary).put('\0');
    std::filesystem::resize_file(path, (uint64_t{1} << 31) - 1);
    const long before = test::peakKiB();
    const auto r = kivctl({"spool", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(path + ": not a spool file"), std::string::npos) << r.err;
    EXPECT_LT(test::peakKiB() - before, 16 * 1024);
}

#if !defined(__SANITIZE_ADDRESS__)
// A spool file larger than the memory left: a message, not an abort.
TEST(KivctlSpool, AFileLargerThanTheMemoryLeftSaysSo) {
    TempDir dir;
    const std::string path = record(dir, "closing");
    std::filesystem::resize_file(path, (uint64_t{1} << 31) - 1);
    const std::string errPath = dir.file("err.txt");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit lim{uint64_t{1} << 30, uint64_t{1} << 30};
        setrlimit(RLIMIT_AS, &lim);
        std::istringstream in;
        std::ostringstream out;
        std::ofstream err(errPath);
        const int status = cli::kivctlMain({"spool", path}, in, out, err);
        err.close();
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(fileBytes(errPath).find("bytes do not fit in memory"), std::string::npos) << fileBytes(errPath);
}
#endif

}  // namespace
