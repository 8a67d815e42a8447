#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "spool/SpoolFormat.h"
#include "spool/SpoolReplay.h"
#include "spool/SpoolWriter.h"
#include "support/TempDir.h"

using namespace kiv::spool;
using namespace kiv::lea;

namespace {

// A recorded run of `steps` steps: each step k advances the PC by one word,
// sets BA0 to k and AR0 to 2k, and changes one peripheral word. `states[k]`
// holds the register images after record k (record 0 is the start).
struct Recording {
    TempDir dir;
    std::string path = dir.file("KIV_Spool.spl");
    std::array<uint8_t, 1024> code{};
    std::vector<LeaRegImage> regs;
    std::vector<LeaPerImage> pers;
    SpoolWriter w;
    LeaRegImage reg{};
    LeaPerImage per{};
    uint16_t stepOff = 0;

    explicit Recording(int steps, bool close = true, bool closingRecord = true) {
        for (size_t i = 0; i < code.size(); ++i) code[i] = static_cast<uint8_t>(i * 7);
        setWord16(per, 0x44, 0x0B40);
        setWord16(reg, reg::kPC, 0x0F00);
        EXPECT_TRUE(w.create(path, "KIV_Spool.spl", "01-02-2027", "03:04:05", 0x3C00, per, 0x01E0, code));
        regs.push_back(reg);
        pers.push_back(per);
        for (int k = 1; k <= steps; ++k) step(k);
        if (close) {
            EXPECT_TRUE(closingRecord ? w.writeClosingRecord() : w.closeManually());
        }
    }
    void step(int k) {
        const LeaRegImage regPrev = reg;
        const LeaPerImage perPrev = per;
        setWord16(reg, reg::kPC, static_cast<uint16_t>(0x0F00 + k));
        setWord32(reg, reg::kBA0, static_cast<uint32_t>(k));
        setWord16(reg, reg::kAR0, static_cast<uint16_t>(2 * k));
        setWord16(per, 0x3C, static_cast<uint16_t>(0x100 + k));
        EXPECT_TRUE(w.writeStepRecord(per, perPrev, reg, regPrev, code, 0x3C00, stepOff));
        regs.push_back(reg);
        pers.push_back(per);
    }
    // The start record as the replay applies it: the six P: words on zeros,
    // the command word being the one from before the start.
    LeaPerImage startPer() const {
        LeaPerImage p{};
        setWord16(p, 0x44, 0x0B40);
        setWord16(p, 0x48, 0x01E0);
        return p;
    }
};

TEST(SpoolReplay, ViewerFirstForwardAppliesTheStartRecordAndBackRestoresIt) {
    Recording rec(3);
    SpoolReplay r;
    std::string error;
    ASSERT_TRUE(r.openViewer(rec.path, error)) << error;
    EXPECT_EQ(r.SplBase, 0x3C00);
    EXPECT_EQ(r.SplCurRec, 442);
    EXPECT_TRUE(r.SplFirst);
    ReplayContext viewer;

    MoveResult m = r.forward(viewer);
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.rewindPosition, 1);
    EXPECT_EQ(r.SplCurRec, 442);  // did not move
    EXPECT_EQ(r.SplPerRegs, rec.startPer());
    EXPECT_FALSE(m.rewEnabled);
    EXPECT_TRUE(m.fwdEnabled);
    EXPECT_EQ(r.SplHiColor, kForwardColor);
    // The first I: line put the command's first instruction into the code image.
    EXPECT_EQ(r.SplCodeImg[0], rec.code[0]);
    EXPECT_EQ(r.SplCodeImg[4], 0xFD);

    m = r.back(viewer);
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.rewindPosition, 0);
    EXPECT_TRUE(m.hideCursor);
    EXPECT_TRUE(r.SplFirst);
    EXPECT_EQ(r.SplPerRegs, LeaPerImage{});
    EXPECT_EQ(r.SplHiColor, kBackColor);
}

TEST(SpoolReplay, ForwardThroughEveryRecordAndBackToTheStart) {
    Recording rec(12, true, false);  // closed by hand: the last record is a real step
    SpoolReplay r;
    std::string error;
    ASSERT_TRUE(r.openViewer(rec.path, error)) << error;
    ReplayContext viewer;
    for (int k = 0; k <= 12; ++k) {
        const MoveResult m = r.forward(viewer);
        ASSERT_TRUE(m.ok) << m.error;
        EXPECT_EQ(m.rewindPosition, k + 1);
        // The start record holds no register file words: the register image
        // is known from the first step on.
        EXPECT_EQ(r.SplRegBuf, k == 0 ? LeaRegImage{} : rec.regs[static_cast<size_t>(k)]) << k;
        EXPECT_EQ(m.fwdEnabled, k < 12);
    }
    EXPECT_EQ(r.SplPerRegs, [&] { LeaPerImage p = rec.pers.back(); setWord16(p, 0x48, 0x01E0); return p; }());
    EXPECT_EQ(r.SplCodeImg[4 * 12], rec.code[4 * 12]);  // the last I: line's second half
    // A forward move at the end says so and changes nothing.
    const LeaRegImage atEnd = r.SplRegBuf;
    EXPECT_FALSE(r.forward(viewer).ok);
    EXPECT_EQ(r.SplRegBuf, atEnd);

    // Back from the last record undoes it: the viewer's last record ends
    // where "End of Program" starts.
    for (int k = 12; k >= 1; --k) {
        const MoveResult m = r.back(viewer);
        ASSERT_TRUE(m.ok) << m.error;
        EXPECT_EQ(r.SplRegBuf, rec.regs[static_cast<size_t>(k - 1)]) << k;
    }
    ASSERT_TRUE(r.back(viewer).ok);
    EXPECT_EQ(r.SplRegBuf, rec.regs[0]);
    EXPECT_EQ(r.SplPerRegs, LeaPerImage{});
}

TEST(SpoolReplay, GoToMovesToTheCountOrOneBelowIt) {
    Recording rec(30);
    SpoolReplay r;
    std::string error;
    ASSERT_TRUE(r.openViewer(rec.path, error)) << error;
    ReplayContext viewer;
    MoveResult m = r.goTo(20, viewer);
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(r.currentCount(), 20);
    EXPECT_EQ(m.rewindPosition, 21);
    EXPECT_EQ(m.moves, 21);  // the first forward move only applies the start record
    EXPECT_EQ(r.SplRegBuf, rec.regs[20]);

    m = r.goTo(20, viewer);  // t equal to the current count: one record back
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.moves, 1);
    EXPECT_EQ(r.currentCount(), 19);
    EXPECT_EQ(r.SplRegBuf, rec.regs[19]);

    m = r.goTo(5, viewer);
    EXPECT_EQ(r.currentCount(), 4);
    EXPECT_EQ(r.SplRegBuf, rec.regs[4]);

    m = r.goTo(1000, viewer);  // past the end: stops on the last record
    EXPECT_EQ(r.currentCount(), 31);  // the closing record
    EXPECT_EQ(r.SplRegBuf, rec.regs.back());
}

TEST(SpoolReplay, LiveReplayDuringARecordingRun) {
    Recording rec(4, false);
    SpoolReplay r;
    r.openLive(rec.path, 0x3C00, rec.code);
    r.SplCurRec = rec.w.SplCurRec;
    ReplayContext live;
    live.live = true;
    live.SplWrPos = rec.w.SplWrPos;
    live.liveReg = &rec.reg;
    live.livePer = &rec.per;

    // Back from the newest record: its F: is -1, so forward is disabled.
    MoveResult m = r.back(live);
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_FALSE(m.fwdEnabled);
    EXPECT_TRUE(m.rewEnabled);
    EXPECT_EQ(r.SplRegBuf, rec.regs[3]);
    m = r.back(live);
    ASSERT_TRUE(m.ok);
    EXPECT_TRUE(m.fwdEnabled);
    EXPECT_EQ(r.SplRegBuf, rec.regs[2]);

    m = r.forward(live);
    ASSERT_TRUE(m.ok);
    EXPECT_FALSE(m.showLiveListing);
    EXPECT_EQ(r.SplHiColor, kForwardColor);
    m = r.forward(live);  // onto the newest record: the live state, in red
    ASSERT_TRUE(m.ok);
    EXPECT_TRUE(m.showLiveListing);
    EXPECT_EQ(r.SplHiColor, kLiveColor);
    EXPECT_EQ(r.SplRegBuf, rec.reg);

    // A step written meanwhile is reached by the next forward move.
    rec.step(5);
    r.SplCurRec = rec.w.SplCurRec;
    live.SplWrPos = rec.w.SplWrPos;
    m = r.back(live);
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(r.SplRegBuf, rec.regs[4]);

    // A move reads what was written since the newest record it knew, not the
    // whole file again: bytes of the header changed on disk since are not read.
    {
        std::fstream f(rec.path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(kAPos - 1);
        f << "A:0x3C40";
    }
    rec.step(6);
    r.SplCurRec = rec.w.SplCurRec;
    live.SplWrPos = rec.w.SplWrPos;
    m = r.back(live);
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(r.SplRegBuf, rec.regs[5]);
    EXPECT_EQ(r.SplBase, 0x3C00);  // from the A: line as first read
}

TEST(SpoolReplay, MemoryLinesTakePartOnlyWhenIncluded) {
    TempDir dir;
    SpoolWriter w;
    std::array<uint8_t, 1024> code{};
    LeaPerImage per{};
    LeaRegImage reg{};
    ASSERT_TRUE(w.create(dir.file("m.spl"), "m.spl", "d", "t", 0x3C00, per, 0, code));
    uint16_t off = 0;
    ASSERT_TRUE(w.writeStepRecord(per, per, reg, reg, code, 0x3C00, off));
    ASSERT_TRUE(w.writeMemLine(0x0010, 0x1111, 0xABCD, false));
    ASSERT_TRUE(w.writeMemLine(0x1FFC, 0x01020304, 0xA1B2C3D4, true));
    ASSERT_TRUE(w.writeClosingRecord());

    for (bool include : {false, true}) {
        SpoolReplay r;
        std::string error;
        ASSERT_TRUE(r.openViewer(dir.file("m.spl"), error));
        ReplayContext viewer;
        viewer.includeMemory = include;
        ASSERT_TRUE(r.goTo(1, viewer).ok);
        const uint8_t want16[] = {0xCD, 0xAB}, want32[] = {0xD4, 0xC3, 0xB2, 0xA1};
        EXPECT_EQ(r.SplDataImg[0x10] == want16[0] && r.SplDataImg[0x11] == want16[1], include);
        EXPECT_EQ(std::equal(std::begin(want32), std::end(want32), r.SplDataImg.begin() + 0x1FFC), include);
        if (include) {
            ASSERT_TRUE(r.back(viewer).ok);
            EXPECT_EQ(r.SplDataImg[0x10], 0x11);
            EXPECT_EQ(r.SplDataImg[0x1FFC], 0x04);
            EXPECT_EQ(r.SplDataImg[0x1FFF], 0x01);
        }
    }
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(SpoolReplay, DamagedFilesStopTheMoveAndChangeNothing) {
    Recording rec(3);
    const std::string good = fileBytes(rec.path);
    struct Damage {
        const char* what;
        size_t pos;           // 1-based
        std::string bytes;    // written over the good file
        int movesBefore;      // forward moves that still work
        const char* message;
    };
    const size_t rec1 = 567;
    for (const Damage& d : {Damage{"link past the end", 408 + 2, " 9999", 1, "outside the file"},
                            Damage{"link to the middle of a line", 408 + 2, " 150 ", 1, "expected a"},
                            Damage{"forward offset unreadable", 408 + 2, "xx", 0, "does not read"},
                            Damage{"register line unreadable", rec1 + 39, "R:ZZ", 1, "does not read"}}) {
        SCOPED_TRACE(d.what);
        std::string bad = good;
        bad.replace(d.pos - 1, d.bytes.size(), d.bytes);
        writeFile(rec.path, bad);
        SpoolReplay r;
        std::string error;
        ASSERT_TRUE(r.openViewer(rec.path, error)) << error;
        ReplayContext viewer;
        for (int k = 0; k < d.movesBefore; ++k) ASSERT_TRUE(r.forward(viewer).ok);
        const LeaRegImage reg = r.SplRegBuf;
        const int64_t cur = r.SplCurRec;
        const MoveResult m = r.forward(viewer);
        EXPECT_FALSE(m.ok);
        EXPECT_NE(m.error.find(d.message), std::string::npos) << m.error;
        EXPECT_NE(m.error.find("KIV_Spool.spl: position"), std::string::npos) << m.error;
        EXPECT_EQ(r.SplRegBuf, reg);
        EXPECT_EQ(r.SplCurRec, cur);
    }

    // Truncated in the middle of a record: reading stops at the end of the
    // file, the move says so.
    writeFile(rec.path, good.substr(0, 600));
    SpoolReplay r;
    std::string error;
    ASSERT_TRUE(r.openViewer(rec.path, error));
    ASSERT_TRUE(r.forward(ReplayContext{}).ok);
    EXPECT_FALSE(r.forward(ReplayContext{}).ok);

    writeFile(rec.path, "not a spool file\r");
    EXPECT_FALSE(r.openViewer(rec.path, error));
    EXPECT_NE(error.find("not a spool file"), std::string::npos);
    // What is no file at all is said so, and nothing is read.
    EXPECT_FALSE(r.openViewer(rec.dir.file(""), error));
    EXPECT_NE(error.find("is a directory"), std::string::npos) << error;
    EXPECT_FALSE(r.openViewer("/dev/zero", error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_FALSE(r.openViewer(rec.dir.file("missing.spl"), error));
}

// A link line replaced whole: key, value, blanks to the line's 16 characters.
std::string linkLine(char key, const std::string& value) {
    std::string l = std::string(1, key) + ":" + value;
    l.resize(16, ' ');
    return l;
}

// Links that do not fit their neighbours are reported at the record's C:
// line, and the move changes nothing.
TEST(SpoolReplay, LinksThatDisagreeWithTheirNeighbourStopTheMove) {
    Recording rec(3);
    const std::string good = fileBytes(rec.path);
    const size_t rec1B = 567 + 17, rec1C = 567 + 34;
    struct Damage {
        const char* what;
        size_t pos;
        std::string line;
        const char* message;
    };
    for (const Damage& d : {Damage{"backward offset zero", rec1B, linkLine('B', " 0"), "backward offset 0 leads to no record"},
                            Damage{"backward offset negative", rec1B, linkLine('B', "-3"), "backward offset -3 leads to no record"},
                            Damage{"backward offset elsewhere", rec1B, linkLine('B', " 100"),
                                   "backward offset 100 does not lead to the record before it"},
                            Damage{"count out of sequence", rec1C, "C: 7", "count 7 does not follow 0"}}) {
        SCOPED_TRACE(d.what);
        std::string bad = good;
        bad.replace(d.pos - 1, d.line.size(), d.line);
        writeFile(rec.path, bad);
        SpoolReplay r;
        std::string error;
        ASSERT_TRUE(r.openViewer(rec.path, error)) << error;
        ASSERT_TRUE(r.forward(ReplayContext{}).ok);
        const LeaRegImage reg = r.SplRegBuf;
        const MoveResult m = r.forward(ReplayContext{});
        EXPECT_FALSE(m.ok);
        EXPECT_NE(m.error.find("position " + std::to_string(rec1C) + ": " + d.message), std::string::npos) << m.error;
        EXPECT_EQ(r.SplRegBuf, reg);
        EXPECT_EQ(r.SplCurRec, kFirstCPos);
    }
    // A backward move onto a record that does not lead back here stops too.
    std::string bad = good;
    bad.replace(rec1B - 1, 16, linkLine('B', " 100"));
    writeFile(rec.path, bad);
    SpoolReplay r;
    std::string error;
    ASSERT_TRUE(r.openViewer(rec.path, error));
    r.SplCurRec = rec1C;
    r.SplFirst = false;
    EXPECT_FALSE(r.back(ReplayContext{}).ok);
}

// A file cut inside its last record: "C: 12" read as "C: 1" must not pass
// for a record.
TEST(SpoolReplay, FileCutInsideItsLastCountLine) {
    Recording rec(12, false);
    const std::string good = fileBytes(rec.path);
    const size_t at = good.rfind("C: 12\r");
    ASSERT_NE(at, std::string::npos);
    writeFile(rec.path, good.substr(0, at + 4));
    SpoolReplay r;
    std::string error;
    ASSERT_TRUE(r.openViewer(rec.path, error));
    for (int k = 0; k <= 11; ++k) ASSERT_TRUE(r.forward(ReplayContext{}).ok) << k;
    const MoveResult m = r.forward(ReplayContext{});
    EXPECT_FALSE(m.ok);
    EXPECT_NE(m.error.find("position " + std::to_string(at + 1) + ": the file ends inside this line"),
              std::string::npos)
        << m.error;
}

}  // namespace
