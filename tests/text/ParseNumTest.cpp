#include <gtest/gtest.h>

#include <optional>

#include "text/ParseNum.h"

using kiv::text::ParseNum;
using kiv::text::ParseNum64;

namespace {

struct NumCase {
    std::string text;
    int radix;
    std::optional<int64_t> value;  // nullopt: reported invalid
};

void PrintTo(const NumCase& c, std::ostream* os) { *os << '"' << c.text << "\" radix " << c.radix; }

class ParseNumCases : public ::testing::TestWithParam<NumCase> {};

TEST_P(ParseNumCases, ReadsTheLiteral) {
    const NumCase& c = GetParam();
    const auto v = ParseNum(c.text, c.radix);
    if (!c.value) {
        EXPECT_FALSE(v.has_value());
    } else {
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(*v, static_cast<int32_t>(*c.value));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Notations, ParseNumCases,
    ::testing::Values(
        NumCase{"0x1F", 10, 31}, NumCase{"0x1F", 16, 31}, NumCase{"1Fh", 10, 31},
        NumCase{"1FH", 10, 31}, NumCase{"1F$", 10, 31}, NumCase{"1F$", 16, 31},
        NumCase{"1F", 16, 31},
        NumCase{"1F", 10, 1},        // F ignored outside radix 16
        NumCase{"017", 10, 15},      // leading zero: octal
        NumCase{"0b101", 10, 5}, NumCase{"b101", 10, 5},
        NumCase{"\\17", 10, 15},     // backslash: octal
        NumCase{"'A", 10, 65}, NumCase{"\"A", 16, 65}, NumCase{"\"", 10, 0},
        NumCase{"'", 16, 0},
        NumCase{"101b", 10, 101},    // a trailing b does not mean binary
        NumCase{"00FF", 10, 0},      // octal radix, F ignored
        NumCase{"0x", 10, 0}, NumCase{"0", 10, 0}, NumCase{"", 10, 0},
        NumCase{"FFFFh", 10, 65535},
        NumCase{"0b19", 10, 11},     // digits are not checked against the radix
        NumCase{" 1 2 ", 10, 12},    // spaces skipped
        NumCase{"+12", 10, 12},      // other characters ignored
        NumCase{"1F$h", 10, 31},     // H, h, $ each stripped once, in that order
        NumCase{"12h$", 10, 18},     // "$" stripped, the "h" left is ignored; radix 16
        NumCase{"7FFFFFFFh", 10, 2147483647}));

INSTANTIATE_TEST_SUITE_P(
    SoundReadings, ParseNumCases,
    ::testing::Values(
        // A hex suffix keeps a leading zero from switching to octal.
        NumCase{"0FFh", 10, 255}, NumCase{"0AH", 10, 10}, NumCase{"00A$", 10, 10},
        NumCase{"0x10h", 10, 16},
        // A hex field reads a leading zero as a digit; a decimal one as octal.
        NumCase{"010", 16, 0x10}, NumCase{"0F", 16, 0x0F}, NumCase{"01C00", 16, 0x1C00},
        NumCase{"00000B50", 16, 0xB50}, NumCase{"0F08", 16, 0x0F08}, NumCase{"010", 10, 8},
        // An upper-case H inside the text ends the scan with the value so far.
        NumCase{"&H10", 10, 0}, NumCase{"1H2", 10, 1}, NumCase{"12H3H", 16, 0x12},
        // The 32-bit accumulator holds up to FFFFFFFFh as its bit pattern.
        NumCase{"FFFFFFFFh", 10, -1}, NumCase{"80000000h", 10, INT32_MIN},
        NumCase{"4294967295", 10, -1},
        // Beyond 32 bits the number is invalid, not wrapped.
        NumCase{"100000000h", 10, std::nullopt}, NumCase{"4294967296", 10, std::nullopt},
        NumCase{"123456789ABCDEF0", 16, std::nullopt},
        NumCase{"0b111111111111111111111111111111111", 10, std::nullopt}));

TEST(ParseNum64, SixtyFourBitAccumulator) {
    EXPECT_EQ(ParseNum64("1FFFFFFFFh", 10), 0x1FFFFFFFFLL);
    EXPECT_EQ(ParseNum64("12345", 16), 0x12345);
    EXPECT_EQ(ParseNum64("7FFFFFFFFFFFFFFFh", 10), INT64_MAX);
    EXPECT_EQ(ParseNum64("FFFFFFFFFFFFFFFFh", 10), -1);
    EXPECT_EQ(ParseNum64("18446744073709551615", 10), -1);
    EXPECT_EQ(ParseNum64("10000000000000000h", 10), std::nullopt);
    EXPECT_EQ(ParseNum64("18446744073709551616", 10), std::nullopt);
    // The same literal rules as the 32-bit reader.
    EXPECT_EQ(ParseNum64("010", 16), 0x10);
    EXPECT_EQ(ParseNum64("010", 10), 8);
    EXPECT_EQ(ParseNum64("0FFh", 10), 255);
    EXPECT_EQ(ParseNum64("'z", 10), 'z');
}

}  // namespace
