#include <gtest/gtest.h>

#include <array>

#include "sim/Crc16.h"

using namespace kiv::sim;

namespace {

TEST(Crc16, KnownSignatures) {
    const char* digits = "123456789";
    uint16_t di = 0xFFFF, dirb = 0xFFFF;
    for (const char* p = digits; *p; ++p) {
        di = crcFeedDiByte(di, static_cast<uint8_t>(*p));
        dirb = crcFeedDirbByte(dirb, static_cast<uint8_t>(*p));
    }
    EXPECT_EQ(di, 0x89F6);                 // CRC-16/MCRF4XX check value, bit-reversed
    EXPECT_EQ(bitReverse16(di), 0x6F91);   // as CRCRESR reads it
    EXPECT_EQ(dirb, 0x29B1);               // CRC-16/CCITT-FALSE check value

    const std::array<uint16_t, 4> words{0x3231, 0x3433, 0x3635, 0x3837};
    EXPECT_EQ(crcOfWords(0xFFFF, words), 0xA9EF);
    const std::array<uint16_t, 1> zero{0x0000};
    EXPECT_EQ(crcOfWords(0xFFFF, zero), 0x1D0F);
}

TEST(Crc16, WordWritesEqualTheirTwoByteWrites) {
    for (uint16_t w : std::array<uint16_t, 4>{0x0000, 0x1234, 0xFFFF, 0x8001}) {
        const uint16_t seed = 0x5A5A;
        EXPECT_EQ(crcFeedDi(seed, w),
                  crcFeedDiByte(crcFeedDiByte(seed, static_cast<uint8_t>(w)), static_cast<uint8_t>(w >> 8)));
        EXPECT_EQ(crcFeedDirb(seed, w),
                  crcFeedDirbByte(crcFeedDirbByte(seed, static_cast<uint8_t>(w)), static_cast<uint8_t>(w >> 8)));
    }
}

}  // namespace
