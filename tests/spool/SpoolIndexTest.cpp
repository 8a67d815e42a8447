// Go-to through the record index against go-to record by record: the same
// images, the same position, the same move result, whatever the file and
// the way there (the code image remembers every instruction passed, so the
// way matters).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <tuple>

#include "spool/SpoolFormat.h"
#include "spool/SpoolReplay.h"
#include "spool/SpoolWriter.h"
#include "support/TempDir.h"

using namespace kiv::spool;
using namespace kiv::lea;

namespace {

// A recorded run of `steps` steps in which register words, peripheral
// words, data words (16 and 32 bits) and the code change at random, the PC
// wanders over the code image and beyond it. With `lying`, some records
// carry old values that are not what the record before wrote, as a file
// edited by hand would.
struct Generated {
    SpoolWriter w;
    std::array<uint8_t, 1024> code{};
    LeaRegImage reg{};
    LeaPerImage per{};
    uint16_t stepOff = 0;
    std::mt19937 rng;
    std::array<uint32_t, 8> data{};
    bool lying;
    std::vector<LeaRegImage> regs;  // after each record, the first one's included
    int steps = 0;

    Generated(const std::string& path, uint32_t seed, bool lie = false) : rng(seed), lying(lie) {
        for (auto& b : code) b = static_cast<uint8_t>(rng());
        setWord16(reg, reg::kPC, 0x0F00);
        EXPECT_TRUE(w.create(path, "gen.spl", "01-02-2027", "03:04:05", 0x3C00, per, 0x01E0, code));
        regs.push_back(reg);
    }
    uint32_t pick(uint32_t n) { return static_cast<uint32_t>(rng() % n); }
    // Mostly one of the first `hot` of `all`: some words change at every
    // other step, others once in hundreds of records, across checkpoints.
    uint32_t skewed(uint32_t hot, uint32_t all) { return pick(16) == 0 ? pick(all) : pick(hot); }
    void step() {
        LeaRegImage regPrev = reg;
        LeaPerImage perPrev = per;
        for (uint32_t k = pick(4); k > 0; --k) setWord16(reg, 2 * skewed(4, 64), static_cast<uint16_t>(rng()));
        if (pick(5) == 0) setWord16(per, 2 * skewed(3, 38), static_cast<uint16_t>(rng()));
        // Mostly a loop through the code, sometimes anywhere, before the
        // command or past the image.
        const uint32_t r = pick(40);
        setWord16(reg, reg::kPC, static_cast<uint16_t>(r == 0 ? 0x0E00 : r == 1 ? 0x1000 + pick(16) : 0x0F00 + skewed(12, 256)));
        if (pick(50) == 0) code[4 * skewed(12, 256) + pick(4)] = static_cast<uint8_t>(rng());  // an edit between steps
        if (lying && pick(7) == 0) setWord16(regPrev, 2 * skewed(4, 64), static_cast<uint16_t>(rng()));
        if (lying && pick(7) == 0) setWord16(perPrev, 2 * skewed(3, 38), static_cast<uint16_t>(rng()));
        EXPECT_TRUE(w.writeStepRecord(per, perPrev, reg, regPrev, code, 0x3C00, stepOff));
        regs.push_back(reg);
        // A data word written twice only, far apart, the second time with
        // an old value that is not the first one's new value.
        if (lying && (steps == 10 || steps == 15'000)) {
            EXPECT_TRUE(w.writeMemLine(0x1000, steps == 10 ? 0 : 0x2222, steps == 10 ? 0x1111 : 0x3333, false));
        }
        ++steps;
        if (pick(3) == 0) {
            const uint32_t k = skewed(2, 8);
            const bool wide = k >= 6;
            const uint32_t v = wide ? static_cast<uint32_t>(rng()) : pick(0x10000);
            const uint32_t old = lying && pick(5) == 0 ? pick(0x10000) : data[k];
            EXPECT_TRUE(w.writeMemLine(static_cast<uint16_t>(0x40 * k), old, v, wide));
            data[k] = v;
        }
    }
};

// Everything a move leaves behind that the views or a later move read.
auto state(const SpoolReplay& r, const MoveResult& m) {
    return std::make_tuple(m.ok, m.moves, m.error, m.rewindPosition, m.fwdEnabled, m.rewEnabled, m.showLiveListing,
                           m.hideCursor, r.SplCurRec, r.SplFirst, r.SplBase, r.SplHiColor, r.SplRegBuf, r.SplRegPrev,
                           r.SplPerRegs, r.SplPerPrev, r.SplCodeImg, r.SplDataImg, r.SplDataPrev);
}

template <size_t I = 0, typename T>
std::string firstDifference(const T& a, const T& b) {
    if constexpr (I == std::tuple_size_v<T>) {
        return "nothing";
    } else {
        static constexpr const char* kNames[] = {"ok", "moves", "error", "rewindPosition", "fwdEnabled", "rewEnabled",
                                                 "showLiveListing", "hideCursor", "SplCurRec", "SplFirst", "SplBase",
                                                 "SplHiColor", "SplRegBuf", "SplRegPrev", "SplPerRegs", "SplPerPrev",
                                                 "SplCodeImg", "SplDataImg", "SplDataPrev"};
        if (std::get<I>(a) != std::get<I>(b)) return kNames[I];
        return firstDifference<I + 1>(a, b);
    }
}

// Two replays of the same bytes, one through the index, one record by
// record, sent to the same counts in the same order.
void expectSameGoTos(const std::string& bytes, const std::vector<long long>& targets, bool includeMemory) {
    SpoolReplay indexed, walked;
    std::string error;
    ASSERT_TRUE(indexed.openViewerData(bytes, "f.spl", error)) << error;
    ASSERT_TRUE(walked.openViewerData(bytes, "f.spl", error)) << error;
    walked.setUseIndex(false);
    ReplayContext ctx;
    ctx.includeMemory = includeMemory;
    for (size_t k = 0; k < targets.size(); ++k) {
        const MoveResult a = indexed.goTo(targets[k], ctx);
        const MoveResult b = walked.goTo(targets[k], ctx);
        const auto sa = state(indexed, a), sb = state(walked, b);
        ASSERT_TRUE(sa == sb) << "go-to " << k << " differs in " << firstDifference(sa, sb) << " to " << targets[k] << ": moves " << a.moves << "/" << b.moves << ", at "
            << indexed.SplCurRec << "/" << walked.SplCurRec << " " << a.error << " / " << b.error;
        // A single move after a go-to starts from the same state too.
        if (k % 3 != 2) continue;
        const MoveResult fa = k % 2 ? indexed.forward(ctx) : indexed.back(ctx);
        const MoveResult fb = k % 2 ? walked.forward(ctx) : walked.back(ctx);
        ASSERT_TRUE(state(indexed, fa) == state(walked, fb)) << "move after go-to " << k;
    }
}

TEST(SpoolIndex, GoToOnAHundredThousandRecordsEqualsWalkingThere) {
    TempDir dir;
    const std::string path = dir.file("gen.spl");
    {
        Generated g(path, 7);
        for (int k = 0; k < 100'000; ++k) g.step();
        ASSERT_TRUE(g.w.writeClosingRecord());
    }
    const std::string bytes = fileBytes(path);
    SpoolReplay r;
    std::string error;
    ASSERT_TRUE(r.openViewerData(bytes, "gen.spl", error));
    // The closing record is the only one a move cannot index: its end is the
    // end of the records, not a link.
    EXPECT_EQ(r.index().size(), 100'001U);
    // Far both ways, near, onto the ends and past them, equal to the count.
    const std::vector<long long> targets{100'000, 3, 54'321, 54'321, 54'200, 99'999, 100'001, 1, 0,
                                         70'000, 70'005, 12'345, 200'000, 50'000, 49'999, 2};
    expectSameGoTos(bytes, targets, true);
    expectSameGoTos(bytes, targets, false);
}

TEST(SpoolIndex, OldValuesThatDisagreeStillGiveTheWalksImages) {
    TempDir dir;
    const std::string path = dir.file("lies.spl");
    {
        Generated g(path, 11, true);
        for (int k = 0; k < 20'000; ++k) g.step();
        ASSERT_TRUE(g.w.closeManually());
    }
    const std::string bytes = fileBytes(path);
    SpoolReplay r;
    std::string error;
    ASSERT_TRUE(r.openViewerData(bytes, "lies.spl", error));
    const auto& cks = r.index().checkpoints();
    ASSERT_GE(cks.size(), 4U);
    // Across checkpoints, onto them and next to them, from both sides.
    // Back from beyond the second write of that word to the first, then
    // forward across checkpoints but not to the second again.
    std::vector<long long> targets{16'000, 12, 14'000};
    std::mt19937 rng(3);
    for (int k = 0; k < 60; ++k) {
        const long long ck = cks[1 + rng() % (cks.size() - 1)];
        targets.push_back(k % 3 == 0 ? static_cast<long long>(rng() % 20'100) : ck - 2 + static_cast<long long>(rng() % 5));
    }
    expectSameGoTos(bytes, targets, true);
}

// Files recorded before the index came replay as they did: every go-to from
// every record to every count gives what the walk gives.
TEST(SpoolIndex, RecordedFilesReplayTheSameWithAndWithoutTheIndex) {
    for (const char* name : {"0_single_steps", "1_multi_step_with_updates", "3_multi_steps_of_five_without_updates",
                             "4_multi_step_broken_off_then_steps"}) {
        SCOPED_TRACE(name);
        const std::string bytes = fileBytes(std::string(KIV_GOLDEN_DIR) + "/" + name + ".spl");
        ASSERT_FALSE(bytes.empty());
        std::vector<long long> targets;
        for (long long from = 0; from <= 27; from += 3)
            for (long long to = -1; to <= 28; to += 4) targets.insert(targets.end(), {from, to});
        expectSameGoTos(bytes, targets, false);
    }
}

// A damaged record ends the index: a go-to across it stops where the walk
// stops, with the walk's message and images.
TEST(SpoolIndex, GoToAcrossADamagedRecordStopsWhereTheWalkStops) {
    TempDir dir;
    const std::string path = dir.file("d.spl");
    {
        Generated g(path, 5);
        for (int k = 0; k < 3000; ++k) g.step();
        ASSERT_TRUE(g.w.writeClosingRecord());
    }
    std::string bytes = fileBytes(path);
    size_t at = 0;
    for (int k = 0; k < 2000; ++k) at = bytes.find("\rI:", at + 1);
    bytes.replace(at + 3, 4, "ZZZZ");  // an instruction address that does not read
    SpoolReplay r;
    std::string error;
    ASSERT_TRUE(r.openViewerData(bytes, "d.spl", error));
    EXPECT_LT(r.index().size(), 2000U);
    expectSameGoTos(bytes, {2500, 1000, 2999, 1500, 10}, true);
}

// During a recording the index grows with the file, and a file written anew
// under the replay (another recording of the same name) is read again whole:
// what was indexed of the old one is not trusted.
TEST(SpoolIndex, LiveIndexFollowsTheFileAndIsRebuiltWhenTheFileIsReplaced) {
    TempDir dir;
    const std::string path = dir.file("KIV_Spool.spl");
    auto g = std::make_unique<Generated>(path, 21);
    SpoolReplay indexed, walked;
    walked.setUseIndex(false);
    for (SpoolReplay* r : {&indexed, &walked}) r->openLive(path, 0x3C00, g->code);
    auto live = [&] {
        ReplayContext ctx;
        ctx.live = true;
        ctx.includeMemory = true;
        ctx.SplWrPos = g->w.SplWrPos;
        ctx.liveReg = &g->reg;
        ctx.livePer = &g->per;
        return ctx;
    };
    auto both = [&](long long t, const char* what) {
        for (SpoolReplay* r : {&indexed, &walked}) r->SplCurRec = g->w.SplCurRec;  // as each step record sets it
        const MoveResult a = indexed.goTo(t, live());
        const MoveResult b = walked.goTo(t, live());
        ASSERT_TRUE(state(indexed, a) == state(walked, b)) << what << " to " << t << ": " << a.error << b.error;
    };
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < 1500; ++k) g->step();
        both(20 + 400 * round, "back from the live end");
        const MoveResult a = indexed.goTo(1'000'000, live());
        const MoveResult b = walked.goTo(1'000'000, live());
        ASSERT_TRUE(state(indexed, a) == state(walked, b)) << "forward to the live end";
        EXPECT_TRUE(a.showLiveListing);
    }
    EXPECT_GT(indexed.index().size(), 4000U);

    // Another recording replaces the file; the replay was not told.
    g.reset();
    g = std::make_unique<Generated>(path, 99);
    for (int k = 0; k < 800; ++k) g->step();
    both(300, "on the new file");
    // Back from the live end to count 300 ends on the record counting 299.
    EXPECT_EQ(indexed.SplRegBuf, g->regs[299]);
    EXPECT_LT(indexed.index().size(), 900U);
}

}  // namespace
