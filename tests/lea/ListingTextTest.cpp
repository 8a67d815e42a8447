#include <gtest/gtest.h>

#include "lea/ListingText.h"

using namespace kiv::lea;

namespace {

TEST(ListingRow, AddressColumnsThenOpcodeThenDecodedColumns) {
    const auto row = listingRowText(0x3C00, 0x8000, 0x1234);
    EXPECT_EQ(row.ColumnText, "3C00{:F00{80001234{MOVE.W{#0x1234,IR0}");
    EXPECT_FALSE(row.EndOfCmd);

    const auto brk = listingRowText(0x3FFC, 0xB080, 0x0000);
    EXPECT_EQ(brk.ColumnText, "3FFC{:FFF{B0800000{BRK}");
    EXPECT_TRUE(brk.EndOfCmd);
}

TEST(ListingRow, FixedWidthFieldsKeepTheirRightmostDigits) {
    EXPECT_EQ(kiv::text::hexFixed(0x0A, 4), "000A");
    EXPECT_EQ(kiv::text::hexFixed(0x12345, 4), "2345");
    EXPECT_EQ(kiv::text::hexFixed(0x48D1, 3), "8D1");
    EXPECT_EQ(listingRowText(0x12345, 0x0000, 0x000F).ColumnText.substr(0, 10), "2345{:8D1{");
}

TEST(RenderPlain, BracesBecomeTwoBlanksAndTheEndMarkGoes) {
    EXPECT_EQ(renderPlain("MOVE.W{#0x1234,IR0}"), "MOVE.W  #0x1234,IR0");
    EXPECT_EQ(renderPlain("NOP{  .  .  .  .{|| NOP  .  .  .  .  .{|| NOP{ .  .  .  .{|| NOP}"),
              "NOP    .  .  .  .  || NOP  .  .  .  .  .  || NOP   .  .  .  .  || NOP");
    EXPECT_EQ(renderPlain("BRK}"), "BRK");
    EXPECT_EQ(renderPlain(""), "");
}

TEST(SplitColumns, OneColumnPerBrace) {
    EXPECT_EQ(splitColumns("3C00{:F00{80001234{MOVE.W{#0x1234,IR0}"),
              (std::vector<std::string_view>{"3C00", ":F00", "80001234", "MOVE.W", "#0x1234,IR0"}));
    EXPECT_EQ(splitColumns("NOP.L}"), (std::vector<std::string_view>{"NOP.L"}));
    EXPECT_EQ(splitColumns("a{{b}"), (std::vector<std::string_view>{"a", "", "b"}));
}

}  // namespace
