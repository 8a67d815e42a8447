// Expand and Compact of the code in LEA code RAM over the RAM view: they
// convert, or refuse and change nothing; no instruction word is lost.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "memory/LeaCodeXpnd.h"

using namespace kiv::memory;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

constexpr uint32_t N = kNopWord;
constexpr uint32_t E = 0xFFFFFFFF;  // empty code RAM
constexpr uint32_t A = 0x80001111, B = 0x80002222, C = 0x80003333, D = 0x80004444, W = 0x80005555;
constexpr uint32_t kRomNop = 0x7FFFF250;  // NOP ... || MOVE.A SRC0_L,AR0: code, though its byte +6 is FFh
constexpr uint32_t kBrk = 0xB0800000;

struct Code {
    std::array<uint8_t, 1024> img{};
    Code() { at(0x3C00, std::vector<uint32_t>(256, E)); }
    // Words from byte address `adr` on.
    Code& at(uint16_t adr, std::vector<uint32_t> words) {
        for (size_t k = 0; k < words.size(); ++k) putCodeWord(img, adr - 0x3C00 + 4 * k, words[k]);
        return *this;
    }
    std::vector<uint32_t> words(uint16_t adr, size_t n) const {
        std::vector<uint32_t> w;
        for (size_t k = 0; k < n; ++k) w.push_back(codeWord(img, adr - 0x3C00 + 4 * k));
        return w;
    }
};

TEST(Expand, SpreadsTheFirstHalfWithAFillerAfterEachWord) {
    Code c;
    c.at(0x3C00, {A, B, C, E, E, E}).at(0x3C18, {W});
    const LayoutResult r = expandCode(c.img, 0x3C00, 24);
    ASSERT_TRUE(r.ok()) << r.refusal;
    EXPECT_THAT(c.words(0x3C00, 7), ElementsAreArray({A, N, B, N, C, N, W}));
    EXPECT_EQ(r.begin, 0u);
    EXPECT_EQ(r.end, 24u);
    // From another view start, within that view only; a length of 20 takes
    // the two whole pairs.
    Code d;
    d.at(0x3C00, {W, W}).at(0x3C20, {A, B, E, E, W});
    ASSERT_TRUE(expandCode(d.img, 0x3C20, 20).ok());
    EXPECT_THAT(d.words(0x3C00, 7), ElementsAreArray({W, W, 0xFFFFFFFFu, E, E, E, E}));
    EXPECT_THAT(d.words(0x3C20, 5), ElementsAreArray({A, N, B, N, W}));
}

// A 40-word command ending in BRK at 3C9Ch under the default view
// 3C00h/100h: its words 32..39 lie in the half that Expand fills.
TEST(Expand, CodeInTheSecondHalfIsRefusedWithTheLengthThatHoldsIt) {
    Code c;
    std::vector<uint32_t> cmd(39, A);
    cmd.push_back(kBrk);
    c.at(0x3C00, cmd);
    const auto before = c.img;
    const LayoutResult r = expandCode(c.img, 0x3C00, 0x100);
    EXPECT_FALSE(r.ok());
    EXPECT_THAT(r.refusal, HasSubstr("0x3C80"));
    EXPECT_THAT(r.refusal, HasSubstr("length of 140 (hex) from 0x3C00"));
    EXPECT_EQ(c.img, before);
    // With that length the whole command moves, BRK last.
    ASSERT_TRUE(expandCode(c.img, 0x3C00, 0x140).ok());
    EXPECT_THAT(c.words(0x3D38, 3), ElementsAreArray({kBrk, N, E}));
    // Code that cannot fit below 4000h when expanded says so.
    Code d;
    d.at(0x3F00, std::vector<uint32_t>(48, B));
    EXPECT_THAT(expandCode(d.img, 0x3F00, 0x100).refusal, HasSubstr("does not fit below 0x4000"));
}

TEST(Expand, ExpandedCodeIsRefusedAndLeftAlone) {
    Code c;
    c.at(0x3C00, {A, N, B, 0xFFFF1234u, C, N});
    const auto before = c.img;
    EXPECT_EQ(expandCode(c.img, 0x3C00, 24).refusal, "Code is alredy expanded");
    EXPECT_EQ(c.img, before);
    // Only pairs inside the view decide; at the image's end the view is cut.
    c.at(0x3C00, {A, N, B, N, C, D});
    EXPECT_EQ(expandCode(c.img, 0x3C00, 16).refusal, kAlreadyExpanded);
    c.at(0x3FF8, {A, N});
    EXPECT_EQ(expandCode(c.img, 0x3FF8, 0x100).refusal, kAlreadyExpanded);
}

TEST(ExpandCompact, LoopLengthsCountTheFillersAndBack) {
    struct Case {
        const char* name;
        uint32_t compact, expanded;
        bool noted;
    };
    const Case cases[] = {
        {"low byte", 0xB0000005, 0xB000000B, false},
        {"2L+1 above one byte keeps the whole low half", 0xB0000080, 0xB0000101, false},
        {"not a loop", 0xB0800005, 0xB0800005, false},
        {"2L+1 above 16 bits stays as it is, with a note", 0xB0008000, 0xB0008000, true},
    };
    for (const Case& k : cases) {
        Code c;
        c.at(0x3C00, {A, k.compact, E, E});
        const LayoutResult r = expandCode(c.img, 0x3C00, 16);
        ASSERT_TRUE(r.ok()) << k.name;
        EXPECT_THAT(c.words(0x3C00, 4), ElementsAreArray({A, N, k.expanded, N})) << k.name;
        ASSERT_EQ(r.notes.size(), k.noted ? 1u : 0u) << k.name;
        if (k.noted) {
            EXPECT_EQ(r.notes[0], "LOOP at 0x3C08 keeps its length 8000h: the expanded length 2L+1 does not fit 16 bits");
            continue;
        }
        ASSERT_TRUE(compactCode(c.img, 0x3C00, 16).ok()) << k.name;
        EXPECT_THAT(c.words(0x3C00, 4), ElementsAreArray({A, k.compact, E, E})) << k.name;
    }
}

TEST(Expand, EveryLoopThatMovesIsCorrected) {
    Code c;
    std::vector<uint32_t> words;
    for (uint32_t k = 0; k < 10; ++k) words.push_back(0xB0000001 + k);
    c.at(0x3C00, words).at(0x3C50, {0xB0000007});
    ASSERT_TRUE(expandCode(c.img, 0x3C00, 80).ok());
    for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(c.words(static_cast<uint16_t>(0x3C00 + 8 * k), 1)[0], 0xB0000003 + 2 * k);
    EXPECT_EQ(c.words(0x3C50, 1)[0], 0xB0000007u);  // after the view
}

TEST(Compact, MovesTheInstructionsTogetherAndEmptiesTheHalfItLeaves) {
    Code c;
    c.at(0x3C00, {A, N, B, N, C, N, D, 0xFFFF1234u, W});
    const LayoutResult r = compactCode(c.img, 0x3C00, 32);
    ASSERT_TRUE(r.ok()) << r.refusal;
    EXPECT_THAT(c.words(0x3C00, 9), ElementsAreArray({A, B, C, D, E, E, E, E, W}));
    EXPECT_EQ(r.end, 32u);
}

TEST(Compact, CodeOnAnOddWordIsRefusedWhateverItsFirstBytes) {
    // A ROM instruction whose byte +6 is FFh is code like any other.
    for (const uint32_t odd : {W, kRomNop, 0xFF00FFFEu}) {
        Code c;
        c.at(0x3C00, {0x80000001, N, 0x81800008, odd});
        const auto before = c.img;
        const LayoutResult r = compactCode(c.img, 0x3C00, 16);
        EXPECT_EQ(r.refusal, "Code on odd adresses found; compact manually !") << std::hex << odd;
        ASSERT_EQ(r.notes.size(), 1u);
        EXPECT_THAT(r.notes[0], HasSubstr("0x3C0C"));
        EXPECT_EQ(c.img, before);
    }
}

// Generated images and views: Expand, then Compact, gives back the view's
// words, or one of them refuses and nothing changes; a word of code is only
// ever overwritten after it has moved (or with a note, for a LOOP length).
TEST(ExpandCompact, RoundTripsOverGeneratedImagesAndViews) {
    std::mt19937 rng(20260522);
    const uint32_t pool[] = {A, B, kRomNop, kBrk, 0xB0000005, 0xB0000099, 0xB000FFF0, 0xFF00FFFE, N, E, E, E, 0xFFFF0042};
    auto pick = [&](auto& v) { return v[rng() % std::size(v)]; };
    const size_t lengths[] = {4, 8, 16, 20, 0x40, 0x80, 0x100, 0x180, 0x200, 0x400};
    int converted = 0, refusedExpand = 0;
    for (int run = 0; run < 4000; ++run) {
        Code c;
        // Code up to a random end, empty words after it, so both outcomes come.
        const size_t used = rng() % 257;
        for (size_t k = 0; k < 256; ++k) putCodeWord(c.img, 4 * k, k < used ? pick(pool) : E);
        if (rng() % 3 == 0)  // an expanded image now and then
            for (size_t k = 1; k < 256; k += 2) putCodeWord(c.img, 4 * k, N);
        const uint16_t start = static_cast<uint16_t>(0x3C00 + 4 * (rng() % 256));
        const size_t len = pick(lengths);
        const auto before = c.img;
        SCOPED_TRACE(testing::Message() << "run " << run << " view " << std::hex << start << "/" << len);

        const LayoutResult ex = expandCode(c.img, start, len);
        if (!ex.ok()) {
            ++refusedExpand;
            EXPECT_EQ(c.img, before);
            continue;
        }
        const PairRange r = pairRange(start, len, c.img.size());
        const size_t n = r.end - r.begin;
        // Every word of the view is either code that moved to 2j or a filler.
        for (size_t j = 0; j < n; j += 4) {
            const uint32_t w = codeWord(before, r.begin + j);
            if (j >= n / 2) {
                EXPECT_TRUE(isFillerWord(w)) << "lost " << std::hex << w;
                continue;
            }
            const uint32_t moved = codeWord(c.img, r.begin + 2 * j);
            EXPECT_EQ(moved, expandLoop(w));
            EXPECT_EQ(codeWord(c.img, r.begin + 2 * j + 4), N);
        }
        // Nothing outside the view changed.
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + static_cast<long>(r.begin), c.img.begin()));
        EXPECT_TRUE(std::equal(before.begin() + static_cast<long>(r.end), before.end(), c.img.begin() + static_cast<long>(r.end)));

        const LayoutResult co = compactCode(c.img, start, len);
        ASSERT_TRUE(co.ok()) << co.refusal;
        ++converted;
        size_t noted = 0;
        for (size_t j = 0; j < n; j += 4) {
            const uint32_t w = codeWord(before, r.begin + j);
            const uint32_t back = codeWord(c.img, r.begin + j);
            if (j >= n / 2) {
                EXPECT_EQ(back, E);
            } else if (loopTooLong(w)) {
                ++noted;  // said so in Expand's notes
            } else {
                EXPECT_EQ(back, w) << "at " << std::hex << 0x3C00 + r.begin + j;
            }
        }
        EXPECT_EQ(ex.notes.size(), noted);
    }
    // Both outcomes were seen often.
    EXPECT_GT(converted, 200);
    EXPECT_GT(refusedExpand, 200);
}

// Compact alone over generated images: refused and unchanged when an odd
// word holds code, otherwise every even word of the view comes together in
// order and only fillers are dropped.
TEST(Compact, NeverDropsCodeOverGeneratedImages) {
    std::mt19937 rng(7);
    const uint32_t pool[] = {A, kRomNop, 0xB0000007, N, N, N, E, 0xFFFF0001};
    int converted = 0, refused = 0;
    for (int run = 0; run < 4000; ++run) {
        Code c;
        for (size_t k = 0; k < 256; ++k) putCodeWord(c.img, 4 * k, k % 2 == 1 && rng() % 8 ? N : pool[rng() % std::size(pool)]);
        const uint16_t start = static_cast<uint16_t>(0x3C00 + 8 * (rng() % 128));
        const size_t len = 8 * (1 + rng() % 16);
        const auto before = c.img;
        const PairRange r = pairRange(start, len, c.img.size());
        bool oddCode = false;
        for (size_t p = r.begin; p < r.end; p += 8) oddCode = oddCode || !isFillerWord(codeWord(before, p + 4));
        const LayoutResult res = compactCode(c.img, start, len);
        if (oddCode) {
            ++refused;
            EXPECT_FALSE(res.ok());
            EXPECT_EQ(c.img, before);
            continue;
        }
        ++converted;
        ASSERT_TRUE(res.ok());
        for (size_t m = 0; 8 * m < r.end - r.begin; ++m)
            EXPECT_EQ(codeWord(c.img, r.begin + 4 * m), compactLoop(codeWord(before, r.begin + 8 * m)));
    }
    EXPECT_GT(converted, 500);
    EXPECT_GT(refused, 500);
}

}  // namespace
