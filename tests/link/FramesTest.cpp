#include <gtest/gtest.h>

#include <numeric>

#include "text/Hex.h"
#include "link/Frames.h"
#include "link/LeaCmdTable.h"
#include "link/SerialSettings.h"
#include "link/TargetRoutines.h"

namespace kl = kiv::link;

namespace {

TEST(Frames, WorkedRequestFrames) {
    const uint8_t fiveA[] = {0x5A};
    EXPECT_EQ(kl::frameR(0x1A00, 16), "R0A001A000010B6");
    EXPECT_EQ(kl::frameR(0x1A00, 20), "R0A001A000014BA");
    EXPECT_EQ(kl::frameX(0x1C40), "X0A001C400000C1");
    EXPECT_EQ(kl::frameW(0x1C00, fiveA), "W0E001C000001C15AAB");
}

TEST(Frames, AddressIsCutToSixDigitsAndAFullWriteWrapsItsLength) {
    EXPECT_EQ(kl::frameR(0x12345678, 1).substr(0, 13), "R0A3456780001");
    std::vector<uint8_t> data(256);
    std::iota(data.begin(), data.end(), uint8_t{0});
    const std::string w = kl::frameW(0x1D80, data);
    ASSERT_EQ(w.size(), 2u * 256 + 17);
    EXPECT_EQ(w.substr(0, 13), "W0C001D800100");  // 2*256+12 = 20Ch, sent as "0C"
    EXPECT_EQ(w.substr(15, 6), "000102");
    EXPECT_EQ(w.substr(w.size() - 4, 2), "FF");
    // Both checksums hold over everything before them.
    EXPECT_EQ(w.substr(13, 2), kiv::text::hexFixed(kl::frameSum(w.substr(0, 13)), 2));
    EXPECT_EQ(w.substr(w.size() - 2), kiv::text::hexFixed(kl::frameSum(w.substr(0, w.size() - 2)), 2));
}

// The routines are data: a slip in one digit goes to the target unnoticed.
// Their sizes and the memory map they fill pin the texts down.
TEST(TargetRoutines, SizesAndPlacesFitTheMemoryMap) {
    struct Row { kl::TargetRoutine r; uint32_t adr; uint16_t size; };
    const Row rows[] = {
        {kl::kCrc, 0x1C10, 48},   {kl::kRdLeaCode, 0x1C40, 86}, {kl::kWrLeaCode, 0x1C96, 78},
        {kl::kPulse, 0x1CE4, 26}, {kl::kAD0Entries, 0x1CFE, 20}, {kl::kSearch, 0x1D12, 44},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& [r, adr, size] = rows[i];
        EXPECT_EQ(r.adr, adr);
        EXPECT_EQ(r.size(), size) << std::hex << adr;
        EXPECT_EQ(r.hex.size() % 2, 0u);
        EXPECT_EQ(r.hex.find_first_not_of("0123456789ABCDEF"), std::string_view::npos);
        if (i + 1 < std::size(rows)) {
            EXPECT_EQ(adr + size, rows[i + 1].adr) << "gap or overlap after " << std::hex << adr;
        }
    }
    EXPECT_LE(kl::kSearch.adr + kl::kSearch.size(), kl::kXferBufAdr);
    // The write routine shares the read routine's 48-byte set-up and both return (RETA).
    EXPECT_EQ(kl::kWrLeaCode.hex.substr(0, 96), kl::kRdLeaCode.hex.substr(0, 96));
    for (const auto& row : rows) EXPECT_EQ(row.r.hex.substr(row.r.hex.size() - 4), "1001");
    EXPECT_EQ(kl::kAD0StartEntry, kl::kAD0Entries.adr + 12);
}

TEST(LeaCmdTable, GetCNameTakesTheFirstMatchingCode) {
    kl::LeaCmdTable t;
    t.LeaCmdName[0] = "LEACMD__FFT";
    t.LeaCmdCode[0] = 0x0010;
    t.LeaCmdName[1] = "LEACMD__FIR";
    t.LeaCmdCode[1] = 0x0024;
    t.LeaCmdName[2] = "LEACMD__FIR_COPY";
    t.LeaCmdCode[2] = 0x0024;
    EXPECT_EQ(t.GetCName(0x0024), "LEACMD__FIR");
    EXPECT_EQ(t.GetCName(0x0010), "LEACMD__FFT");
    EXPECT_EQ(t.GetCName(0x0011), "");
}

TEST(SerialSettings, ParsesTheSettingsString) {
    using P = kl::SerialSettings::Parity;
    using S = kl::SerialSettings::StopBits;
    const auto s115 = kl::parseSerialSettings(kl::kSettings115k);
    ASSERT_TRUE(s115);
    EXPECT_EQ(s115->baud, 115200u);
    EXPECT_EQ(s115->parity, P::None);
    EXPECT_EQ(s115->dataBits, 8);
    EXPECT_EQ(s115->stopBits, S::One);
    EXPECT_EQ(kl::parseSerialSettings(kl::kSettings256k)->baud, 256000u);
    const auto odd = kl::parseSerialSettings("9600,E,7,2");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->parity, P::Even);
    EXPECT_EQ(odd->dataBits, 7);
    EXPECT_EQ(odd->stopBits, S::Two);
    EXPECT_EQ(kl::parseSerialSettings("300,o,5,1.5")->stopBits, S::OneAndHalf);
    for (const char* bad : {"", "115200", "115200,n,8", "115200,n,8,1,", "0,n,8,1", "-1,n,8,1", "115k,n,8,1",
                            "115200,x,8,1", "115200,n,9,1", "115200,n,8,3", "115200, n,8,1", "99999999999,n,8,1"})
        EXPECT_FALSE(kl::parseSerialSettings(bad)) << bad;
}

}  // namespace
