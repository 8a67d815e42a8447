#include <gtest/gtest.h>

#include <array>

#include "debugger/Listing.h"

using namespace kiv::debugger;

namespace {

using Image = std::array<uint8_t, kCodeImgSize>;

void put(Image& img, uint16_t adr, uint32_t word) {
    const size_t i = adr - kCodeRamBase;
    for (size_t k = 0; k < 4; ++k) img[i + k] = static_cast<uint8_t>(word >> (8 * k));
}

Image filled(uint32_t word) {
    Image img{};
    for (uint16_t a = kCodeRamBase; a < kCodeRamBase + kCodeImgSize; a = static_cast<uint16_t>(a + 4)) put(img, a, word);
    return img;
}

constexpr uint32_t kMove = 0x80001234;   // MOVE.W #0x1234,IR0
constexpr uint32_t kFiller = 0xFFFFFFFE; // NOP.E
constexpr uint32_t kBrk = 0xB0800000;
uint32_t loopWord(uint16_t len) { return 0xB0000000U | len; }

TEST(Listing, RowsFromTheSelectedCommand) {
    Image img = filled(kMove);
    const Listing l = buildListing(img, kCodeRamBase, 0x3C00, 0x3C00, false);
    ASSERT_EQ(l.rows.size(), 64U);
    EXPECT_EQ(l.rows[0].columnText, "3C00{:F00{80001234{MOVE.W{#0x1234,IR0}");
    EXPECT_EQ(l.rows[63].byteAdr, 0x3CFC);
    EXPECT_FALSE(l.endRow);

    // The end of the image ends the listing early.
    EXPECT_EQ(buildListing(img, kCodeRamBase, 0x3F00, 0x3F00, false).rows.size(), 64U);
    EXPECT_EQ(buildListing(img, kCodeRamBase, 0x3F80, 0x3F80, false).rows.back().byteAdr, 0x3FFC);
    EXPECT_EQ(buildListing(img, kCodeRamBase, 0x3F80, 0x3F80, false).rows.size(), 32U);
    // Outside the image: nothing, and nothing read.
    EXPECT_TRUE(buildListing(img, kCodeRamBase, 0x4000, 0x4000, false).rows.empty());
    EXPECT_TRUE(buildListing(img, kCodeRamBase, 0x3BFC, 0x3BFC, false).rows.empty());
}

TEST(Listing, SuppressionHidesFillerWordsOfExpandedCode) {
    Image img = filled(kFiller);
    const uint32_t code[] = {kMove, 0x7FF0FFFF, kBrk};
    for (int k = 0; k < 3; ++k) put(img, static_cast<uint16_t>(0x3C00 + 8 * k), code[k]);
    const Listing l = buildListing(img, kCodeRamBase, 0x3C00, 0x3C00, true);
    EXPECT_TRUE(l.suppressed);
    EXPECT_FALSE(l.suppressionFailed);
    ASSERT_EQ(l.rows.size(), 64U);
    EXPECT_EQ(l.rows[0].byteAdr, 0x3C00);
    EXPECT_EQ(l.rows[1].byteAdr, 0x3C08);
    EXPECT_EQ(l.rows[2].byteAdr, 0x3C10);
    EXPECT_EQ(l.rows[2].columnText, "3C10{:F04{B0800000{BRK}");
    EXPECT_EQ(l.rows[3].byteAdr, 0x3C18);  // fillers after the end are skipped too
    ASSERT_TRUE(l.endRow);
    EXPECT_DOUBLE_EQ(*l.endRow, 2.5);  // word 4, on row 2
}

TEST(Listing, CodeOnAnOddWordFallsBackToEveryWord) {
    Image img = filled(kMove);  // compact code: instructions at consecutive words
    const Listing l = buildListing(img, kCodeRamBase, 0x3C00, 0x3C00, true);
    EXPECT_TRUE(l.suppressionFailed);
    EXPECT_FALSE(l.suppressed);
    ASSERT_EQ(l.rows.size(), 64U);
    EXPECT_EQ(l.rows[1].byteAdr, 0x3C04);

    // After the end of the command an odd word is no longer a fault.
    Image ended = filled(kMove);
    put(ended, 0x3C00, kBrk);
    const Listing e = buildListing(ended, kCodeRamBase, 0x3C00, 0x3C00, true);
    EXPECT_FALSE(e.suppressionFailed);
    EXPECT_TRUE(e.suppressed);
    EXPECT_EQ(e.rows[1].byteAdr, 0x3C04);
}

TEST(Listing, EndAndLoopMarkers) {
    Image img = filled(kMove);
    put(img, 0x3C08, loopWord(0x0105));  // word 2: first loop, ends at row 5
    put(img, 0x3C10, loopWord(0x0047));  // word 4: second loop, end row 0x47 & 0x3F = 7
    put(img, 0x3C28, kBrk);              // word 10
    const Listing l = buildListing(img, kCodeRamBase, 0x3C00, 0x3C00, false);
    ASSERT_TRUE(l.endRow);
    EXPECT_DOUBLE_EQ(*l.endRow, 10.5);
    ASSERT_TRUE(l.loop1);
    EXPECT_EQ(l.loop1->x, kColX[0] - 360);
    EXPECT_DOUBLE_EQ(l.loop1->loopRow, 2.5);
    EXPECT_DOUBLE_EQ(l.loop1->startRow, 4.2);
    EXPECT_DOUBLE_EQ(l.loop1->endRow, 5.8);
    ASSERT_TRUE(l.loop2);
    EXPECT_EQ(l.loop2->x, kColX[0] - 240);
    EXPECT_DOUBLE_EQ(l.loop2->loopRow, 4.5);
    EXPECT_DOUBLE_EQ(l.loop2->endRow, 7.8);

    // No end of command in reach: no markers at all, loops included.
    put(img, 0x3C28, kMove);
    const Listing none = buildListing(img, kCodeRamBase, 0x3C00, 0x3C00, false);
    EXPECT_FALSE(none.endRow);
    EXPECT_FALSE(none.loop1);
    EXPECT_FALSE(none.loop2);
}

TEST(Listing, MarkersWithSuppressionUseHalfRows) {
    Image img = filled(kFiller);
    put(img, 0x3C00, kMove);
    put(img, 0x3C08, loopWord(0x0005));  // word 2 on row 1
    put(img, 0x3C10, kMove);
    put(img, 0x3C18, kBrk);              // word 6 on row 3
    const Listing l = buildListing(img, kCodeRamBase, 0x3C00, 0x3C00, true);
    ASSERT_TRUE(l.endRow);
    EXPECT_DOUBLE_EQ(*l.endRow, 3.5);
    ASSERT_TRUE(l.loop1);
    EXPECT_DOUBLE_EQ(l.loop1->loopRow, 1.5);
    EXPECT_DOUBLE_EQ(l.loop1->startRow, 3.2);
    EXPECT_DOUBLE_EQ(l.loop1->endRow, 2.8);  // Int(5 / 2) + 0.8
}

TEST(Listing, MarkerScanStartsAtTheSelectedCommandWhileRowsMayStartElsewhere) {
    // The replay lists its own image from its base, the markers scan from the
    // selected command.
    Image img = filled(kMove);
    put(img, 0x3C44, kBrk);  // word 1 counted from 3C40h
    const Listing l = buildListing(img, kCodeRamBase, 0x3C00, 0x3C40, false);
    EXPECT_EQ(l.rows[0].byteAdr, 0x3C00);
    ASSERT_TRUE(l.endRow);
    EXPECT_DOUBLE_EQ(*l.endRow, 1.5);
}

TEST(Listing, CursorCaptionsAreTheDecodedColumns) {
    EXPECT_EQ(cursorCaptions("3C00{:F00{80001234{MOVE.W{#0x1234,IR0}"),
              (std::vector<std::string>{"MOVE.W", "#0x1234,IR0"}));
    const auto seven = cursorCaptions(
        "3C00{:F00{00000000{MOVE.L{*AR0(IR0)++,BA0{|| MOVE.WW *CAR(AA0)++,BA7{|| MPYSS{A6,A7,BA2<<1{|| ADD.WW{BA0,BA0,BA0}");
    ASSERT_EQ(seven.size(), 7U);
    EXPECT_EQ(seven[2], "|| MOVE.WW *CAR(AA0)++,BA7");
    EXPECT_EQ(seven[6], "BA0,BA0,BA0");
    EXPECT_EQ(cursorCaptions("3C00{:F00{FFFFFFFF{NOP.L}"), (std::vector<std::string>{"NOP.L"}));
    EXPECT_TRUE(cursorCaptions("").empty());
}

TEST(Listing, CursorRowOfThePc) {
    EXPECT_EQ(cursorRow(0x0F00, 0x3C00, false), 0);
    EXPECT_EQ(cursorRow(0x0F05, 0x3C00, false), 5);
    EXPECT_EQ(cursorRow(0x0F05, 0x3C00, true), 2);
    EXPECT_EQ(cursorRow(0x0F3F, 0x3C00, false), 63);
    EXPECT_EQ(cursorRow(0x0F40, 0x3C00, false), std::nullopt);
    EXPECT_EQ(cursorRow(0x0F40, 0x3C00, true), 32);
    EXPECT_EQ(cursorRow(0x0F0F, 0x3C40, false), std::nullopt);  // before the command
    EXPECT_EQ(cursorRow(32759, 0x3C00, false), std::nullopt);
    EXPECT_EQ(cursorRow(0x0F03, 0x3C00, false, 3), std::nullopt);
}

}  // namespace
