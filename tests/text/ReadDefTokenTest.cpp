#include <gtest/gtest.h>

#include <sstream>

#include "text/ReadDefToken.h"

using kiv::text::ReadDefToken;

namespace {

TEST(ReadDefToken, StopsAtBraceOrCarriageReturnAndDropsLineFeedsAndTabs) {
    std::istringstream in(std::string("20\r\n2\r\nOP A{rest\tof\n line\r\n\rlast"));
    EXPECT_EQ(ReadDefToken(in), "20");
    EXPECT_EQ(ReadDefToken(in), "2");          // the LF left by the CR is dropped
    EXPECT_EQ(ReadDefToken(in), "OP A");       // "{" ends the token, blanks stay
    EXPECT_EQ(ReadDefToken(in), "restof line");
    EXPECT_EQ(ReadDefToken(in), "");           // an empty line
    EXPECT_EQ(ReadDefToken(in), "last");       // ended by the end of the stream
    EXPECT_EQ(ReadDefToken(in), std::nullopt);
    EXPECT_EQ(ReadDefToken(in), std::nullopt);
}

TEST(ReadDefToken, EmptyStreamHasNoToken) {
    std::istringstream in("");
    EXPECT_EQ(ReadDefToken(in), std::nullopt);
}

TEST(ReadDefToken, KeepsBytesAboveSevenBit) {
    std::istringstream in(std::string("a\xB5z\r", 4));
    EXPECT_EQ(ReadDefToken(in), std::string("a\xB5z"));
}

}  // namespace
