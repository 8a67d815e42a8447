/*
 * Tests for SpoolWriter and the spool format helpers. Each test builds a run state, creates a
 * spool file, writes step, memory and closing records, then reads the file back and checks its
 * bytes at 1-based positions. The writer keeps SplCurRec, SplRecLen and SplOpen between calls, and
 * the step offset passed by reference is updated by each writeStepRecord. create must come first;
 * after writeClosingRecord or closeManually every further write returns false and leaves the file
 * as it was.
 */
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>

#include "spool/SpoolFormat.h"
#include "spool/SpoolWriter.h"
#include "support/TempDir.h"

using namespace kiv::spool;
using namespace kiv::lea;

namespace {

// The text at 1-based position `pos`, `len` bytes.
std::string at(const std::string& file, size_t pos, size_t len) { return file.substr(pos - 1, len); }

// Run state shared by the tests: two little-endian code words at the image start, six peripheral
// words at 40h to 4Ah, and PC at 0F00h.
struct RunState {
    std::array<uint8_t, 1024> code{};
    LeaPerImage per{};
    LeaRegImage reg{};

    RunState() {
        // 10001234h at 3C00h, 7FF0FFFFh at 3C04h, little-endian.
        const uint8_t words[] = {0x34, 0x12, 0x00, 0x10, 0xFF, 0xFF, 0xF0, 0x7F};
        std::copy(std::begin(words), std::end(words), code.begin());
        setWord16(per, 0x44, 0x0B40);
        setWord16(per, 0x46, 0x0000);
        setWord16(per, 0x40, 0x0B80);
        setWord16(per, 0x42, 0x0000);
        setWord16(per, 0x48, 0x01E0);  // read back after the start: not what the file shows
        setWord16(per, 0x4A, 0x0007);
        setWord16(reg, reg::kPC, 0x0F00);
    }
};

// The header is six 65-byte lines ending at 390, so the start record's A: line is at 391 and its
// C: line at 442 = 391 + 3 × 17. F: 159 leads from 442 to the next C: at 601, and that record's B:
// 159 leads back, 601 − 159 = 442.
TEST(SpoolWriter, WorkedExampleBytes) {
    TempDir dir;
    const std::string path = dir.file("KIV_Spool.spl");
    RunState r;
    SpoolWriter w;
    ASSERT_TRUE(w.create(path, "KIV_Spool.spl", "12-05-2026", "16:11:20", 0x3C00, r.per, 0x0000, r.code));
    EXPECT_EQ(w.SplCurRec, 442);
    uint16_t stepOff = 0;

    LeaPerImage perPrev = r.per;
    LeaRegImage regPrev = r.reg;
    setWord16(r.reg, 0x5E, 0x0001);
    setWord16(r.reg, reg::kPC, 0x0F01);
    ASSERT_TRUE(w.writeStepRecord(r.per, perPrev, r.reg, regPrev, r.code, 0x3C00, stepOff));
    // SplCurRec is the position of the newest record's C: line.
    EXPECT_EQ(w.SplCurRec, 601);
    // PC moved one word, from 0F00h to 0F01h, so the offset becomes 4 bytes and the I: line shows
    // 3C04h = 3C00h + 4.
    EXPECT_EQ(stepOff, 4);
    ASSERT_TRUE(w.writeClosingRecord());
    EXPECT_FALSE(w.SplOpen);

    const std::string f = fileBytes(path);
    EXPECT_EQ(at(f, 1, 65), "//KIV_Debugger 0.78 LEA Code Run Spool File" + std::string(21, ' ') + "\r");
    EXPECT_EQ(at(f, 66, 65), "//Filename: KIV_Spool.spl" + std::string(39, ' ') + "\r");
    EXPECT_EQ(at(f, 131, 65), "//Created : 12-05-2026 ; 16:11:20" + std::string(31, ' ') + "\r");
    EXPECT_EQ(at(f, 196, 65), "//Legend" + std::string(56, ' ') + "\r");
    EXPECT_EQ(at(f, 261, 65), "//A:Baseadr      B:Backw. offs. C:Cyclecount   F:forward offset \r");
    EXPECT_EQ(at(f, 326, 65), "//I:Instruction  M:Memory       P:PMR reg file R:register file  \r");
    EXPECT_EQ(at(f, 391, 17), "A:0x3C00        \r");
    EXPECT_EQ(at(f, 408, 17), "F: 159          \r");
    EXPECT_EQ(at(f, 425, 17), "B:-1            \r");
    EXPECT_EQ(at(f, 442, 5), "C: 0\r");
    // P:48 shows 0000, the value passed to create, not the 01E0h held in the peripheral image.
    EXPECT_EQ(at(f, 447, 90),
              "P:44:0000>0B40\rP:46:0000>0000\rP:40:0000>0B80\rP:42:0000>0000\rP:48:0000>0000\rP:4A:0000>0007\r");
    EXPECT_EQ(at(f, 537, 30), "I:3C00:10001234>3C00:10001234\r");
    EXPECT_EQ(at(f, 567, 17), "F: 99           \r");
    EXPECT_EQ(at(f, 584, 17), "B: 159          \r");
    EXPECT_EQ(at(f, 601, 5), "C: 1\r");
    EXPECT_EQ(at(f, 606, 30), "R:5E:0000>0001\rR:60:0F00>0F01\r");
    EXPECT_EQ(at(f, 636, 30), "I:3C00:10001234>3C04:7FF0FFFF\r");
    // The closing record, then the end mark.
    EXPECT_EQ(at(f, 666, 17), "F:-1            \r");
    EXPECT_EQ(at(f, 683, 17), "B: 99           \r");
    EXPECT_EQ(at(f, 700, 5), "C: 2\r");
    // substr takes a 0-based index, so 704 is the first byte after the "C: 2" line, which ends at
    // 1-based 704.
    EXPECT_EQ(f.substr(704), "End of Program\r\x1A");
}

TEST(SpoolWriter, MemoryLinesCountIntoTheRecord) {
    TempDir dir;
    RunState r;
    SpoolWriter w;
    ASSERT_TRUE(w.create(dir.file("m.spl"), "m.spl", "01-01-2027", "00:00:00", 0x3C00, r.per, 0, r.code));
    uint16_t stepOff = 0;
    // The previous and current images are equal, so the record gets no R: or P: lines.
    ASSERT_TRUE(w.writeStepRecord(r.per, r.per, r.reg, r.reg, r.code, 0x3C00, stepOff));  // nothing changed
    ASSERT_TRUE(w.writeMemLine(0x0004, 0x0001, 0x0203, false));
    ASSERT_TRUE(w.writeMemLine(0x1FFC, 0x0, 0x12345678, true));
    ASSERT_TRUE(w.closeManually());
    const std::string f = fileBytes(dir.file("m.spl"));
    // F:, B:, C:, I: only, then the M: lines; the manual close writes no closing record.
    EXPECT_EQ(at(f, 567, 17 + 17 + 5 + 30), "F:-1            \rB: 159          \rC: 1\rI:3C00:10001234>3C00:10001234\r");
    EXPECT_EQ(at(f, 636, 17 + 25), "M:0004:0001>0203\rM:1FFC:00000000>12345678\r");
    EXPECT_EQ(f.substr(677), "End of Program\r\x1A");
    // SplRecLen counts every line of the current record, M: lines included: 69 bytes for F:, B:,
    // C: and I:, plus 17 and 25 for the two M: lines.
    EXPECT_EQ(w.SplRecLen, 17 + 17 + 5 + 30 + 17 + 25);
}

TEST(SpoolWriter, InstructionOutsideTheImageOrBeforeTheCommand) {
    TempDir dir;
    RunState r;
    SpoolWriter w;
    ASSERT_TRUE(w.create(dir.file("o.spl"), "o.spl", "d", "t", 0x3C40, r.per, 0, r.code));
    uint16_t stepOff = 0x40;
    LeaRegImage prev = r.reg;
    // The offset becomes 400h, one past the 1024-byte image, and the I: line shows FFFFFFFD as its
    // word.
    setWord16(r.reg, reg::kPC, 0x1000);  // byte 4000h: past the code image
    ASSERT_TRUE(w.writeStepRecord(r.per, r.per, r.reg, prev, r.code, 0x3C40, stepOff));
    EXPECT_EQ(stepOff, 0x400);
    prev = r.reg;
    // A PC before the command start puts the offset back to 40h, so the I: line shows 3C40h.
    setWord16(r.reg, reg::kPC, 0x0F00);  // before the command: shown as the command start
    ASSERT_TRUE(w.writeStepRecord(r.per, r.per, r.reg, prev, r.code, 0x3C40, stepOff));
    EXPECT_EQ(stepOff, 0x40);
    ASSERT_TRUE(w.closeManually());
    const std::string f = fileBytes(dir.file("o.spl"));
    EXPECT_NE(f.find("I:3C40:00000000>4000:FFFFFFFD\r"), std::string::npos);
    EXPECT_NE(f.find("I:4000:FFFFFFFD>3C40:00000000\r"), std::string::npos);
}

TEST(SpoolWriter, NewFileReplacesTheOldWhole) {
    TempDir dir;
    const std::string path = dir.file("KIV_Spool.spl");
    RunState r;
    {
        SpoolWriter w;
        ASSERT_TRUE(w.create(path, "KIV_Spool.spl", "d", "t", 0x3C00, r.per, 0, r.code));
        uint16_t stepOff = 0;
        for (int k = 0; k < 20; ++k) ASSERT_TRUE(w.writeStepRecord(r.per, r.per, r.reg, r.reg, r.code, 0x3C00, stepOff));
        ASSERT_TRUE(w.writeClosingRecord());
    }
    SpoolWriter w;
    ASSERT_TRUE(w.create(path, "KIV_Spool.spl", "d", "t", 0x3C00, r.per, 0, r.code));
    ASSERT_TRUE(w.writeClosingRecord());
    const std::string f = fileBytes(path);
    // Only the new header and start record (566 bytes), a 39-byte closing record and the 16-byte
    // end mark are left; nothing of the earlier 20 records remains.
    EXPECT_EQ(f.size(), 566U + 17 + 17 + 5 + 16);
    EXPECT_EQ(f.back(), '\x1A');
}

TEST(SpoolWriter, FailuresAreReportedAndNothingIsWrittenAfterClose) {
    TempDir dir;
    RunState r;
    SpoolWriter w;
    // The parent directory does not exist, so create fails, SplOpen stays false and the error text
    // says so.
    EXPECT_FALSE(w.create(dir.file("no-such-dir/x.spl"), "x.spl", "d", "t", 0x3C00, r.per, 0, r.code));
    EXPECT_FALSE(w.SplOpen);
    EXPECT_NE(w.error().find("cannot be created"), std::string::npos);

    ASSERT_TRUE(w.create(dir.file("x.spl"), "x.spl", "d", "t", 0x3C00, r.per, 0, r.code));
    ASSERT_TRUE(w.closeManually());
    const std::string before = fileBytes(dir.file("x.spl"));
    uint16_t stepOff = 0;
    // After closing, each write call returns false and the file bytes stay the same.
    EXPECT_FALSE(w.writeStepRecord(r.per, r.per, r.reg, r.reg, r.code, 0x3C00, stepOff));
    EXPECT_FALSE(w.writeMemLine(0, 0, 1, false));
    EXPECT_FALSE(w.writeClosingRecord());
    EXPECT_EQ(fileBytes(dir.file("x.spl")), before);
}

// With the date flag set, the name carries the date and time with dashes and colons turned into
// underscores. decText puts a space where the minus sign would go, and hex4 keeps only the low 16
// bits, so 12345h gives 2345.
TEST(SpoolFormat, NamesAndNumbers) {
    EXPECT_EQ(spoolFileName(false, "12-05-2026", "16:11:20"), "KIV_Spool.spl");
    EXPECT_EQ(spoolFileName(true, "12-05-2026", "16:11:20"), "KIV_Spl12_05_2026_16_11_20.spl");
    EXPECT_EQ(decText(3), " 3");
    EXPECT_EQ(decText(-1), "-1");
    EXPECT_EQ(decText(0), " 0");
    EXPECT_EQ(hex4(0x12345), "2345");
    EXPECT_EQ(hex2(0x5), "05");
}

}  // namespace
