// Expand and Compact of the code in LEA code RAM over the RAM view.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "memory/LeaCodeXpnd.h"

using namespace kiv::memory;
using ::testing::ElementsAreArray;

namespace {

constexpr uint32_t N = kNopWord;
constexpr uint32_t A = 0x80001111, B = 0x80002222, C = 0x80003333, D = 0x80004444, W = 0x80005555;

struct Code {
    std::array<uint8_t, 1024> img{};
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

TEST(Expand, SpreadsTheWordsWithAFillerAfterEach) {
    Code c;
    c.at(0x3C00, {A, B, C, D, W, W});
    const LayoutResult r = expandCode(c.img, 0x3C00, 24);
    ASSERT_TRUE(r.ok());
    EXPECT_THAT(c.words(0x3C00, 7), ElementsAreArray({A, N, B, N, C, N, 0u}));
    EXPECT_EQ(r.begin, 0u);
    EXPECT_EQ(r.end, 24u);
}

TEST(Expand, FromAnotherViewStartWorksWithinTheView) {
    Code c;
    c.at(0x3C00, {W, W}).at(0x3C20, {A, B, C, D}).at(0x3C30, {W});
    ASSERT_TRUE(expandCode(c.img, 0x3C20, 16).ok());
    EXPECT_THAT(c.words(0x3C00, 2), ElementsAreArray({W, W}));
    EXPECT_THAT(c.words(0x3C20, 5), ElementsAreArray({A, N, B, N, W}));
}

TEST(Expand, TheOutputEndIsAWholePair) {
    // A length of 20 converts two pairs; the fifth word is left alone.
    Code c;
    c.at(0x3C00, {A, B, C, D, W});
    const LayoutResult r = expandCode(c.img, 0x3C00, 20);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.end, 16u);
    EXPECT_THAT(c.words(0x3C00, 5), ElementsAreArray({A, N, B, N, W}));
}

TEST(Expand, ExpandedCodeIsRefusedAndLeftAlone) {
    Code c;
    c.at(0x3C00, {A, N, B, 0xFF00FFFEu, C, N});
    const auto before = c.img;
    EXPECT_EQ(expandCode(c.img, 0x3C00, 24).refusal, "Code is alredy expanded");
    EXPECT_EQ(c.img, before);
}

TEST(Expand, OnlyPairsInsideTheViewDecideWhetherCodeIsExpanded) {
    // The pair after the view holds code on its odd word; it is not looked at.
    Code c;
    c.at(0x3C00, {A, N, B, N, C, D});
    EXPECT_EQ(expandCode(c.img, 0x3C00, 16).refusal, kAlreadyExpanded);
    // At the end of the image the view is cut to the image.
    c.at(0x3FF8, {A, N});
    EXPECT_EQ(expandCode(c.img, 0x3FF8, 0x100).refusal, kAlreadyExpanded);
}

TEST(ExpandCompact, LoopLengthsCountTheFillersAndBack) {
    struct Case {
        const char* name;
        uint32_t compact, expanded;
    };
    const Case cases[] = {
        {"low byte", 0xB0000005, 0xB000000B},
        {"2L+1 above one byte keeps the whole low half", 0xB0000080, 0xB0000101},
        {"not a loop", 0xB0800005, 0xB0800005},
    };
    for (const Case& k : cases) {
        Code c;
        c.at(0x3C00, {A, k.compact, B, C});
        ASSERT_TRUE(expandCode(c.img, 0x3C00, 32).ok()) << k.name;
        EXPECT_THAT(c.words(0x3C00, 4), ElementsAreArray({A, N, k.expanded, N})) << k.name;
        ASSERT_TRUE(compactCode(c.img, 0x3C00, 32).ok()) << k.name;
        EXPECT_THAT(c.words(0x3C00, 4), ElementsAreArray({A, k.compact, B, C})) << k.name;
    }
}

TEST(Expand, EveryLoopThatMovesIsCorrectedAndNoOther) {
    // Ten loops in the half that moves, one in the half that is overwritten,
    // one after the view, and a word after the view that must not change.
    Code c;
    std::vector<uint32_t> words;
    for (uint32_t k = 0; k < 10; ++k) words.push_back(0xB0000001 + k);
    for (uint32_t k = 0; k < 9; ++k) words.push_back(A);
    words.push_back(0xB0000050);                              // offset 76: overwritten
    c.at(0x3C00, words).at(0x3C50, {0xB0000007, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W});
    ASSERT_TRUE(expandCode(c.img, 0x3C00, 80).ok());
    for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(c.words(static_cast<uint16_t>(0x3C00 + 8 * k), 1)[0], 0xB0000003 + 2 * k);
    EXPECT_EQ(c.words(0x3C50, 1)[0], 0xB0000007u);
    // Where the overwritten loop and the one after the view would have gone.
    EXPECT_EQ(c.words(0x3C98, 1)[0], W);
    EXPECT_EQ(c.words(0x3CA0, 1)[0], W);
}

TEST(Compact, MovesTheInstructionsTogether) {
    Code c;
    c.at(0x3C00, {A, N, B, N, C, N, D, N});
    const LayoutResult r = compactCode(c.img, 0x3C00, 32);
    ASSERT_TRUE(r.ok());
    EXPECT_THAT(c.words(0x3C00, 8), ElementsAreArray({A, B, C, D, C, N, D, N}));
    EXPECT_EQ(r.end, 16u);
}

TEST(Compact, CodeOnAnOddWordIsRefused) {
    Code c;
    c.at(0x3C00, {A, N, B, W});
    const auto before = c.img;
    EXPECT_EQ(compactCode(c.img, 0x3C00, 16).refusal, "Code on odd adresses found; compact manually !");
    EXPECT_EQ(c.img, before);
}

TEST(Compact, StopsBeforeTheEndOfTheRange) {
    // The word right after the view keeps its value.
    Code c;
    c.at(0x3C00, {A, N, B, N, W, N, W, N, C, N});
    ASSERT_TRUE(compactCode(c.img, 0x3C00, 16).ok());
    EXPECT_THAT(c.words(0x3C00, 6), ElementsAreArray({A, B, B, N, W, N}));
}

}  // namespace
