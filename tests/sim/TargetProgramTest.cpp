#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "sim/Crc16.h"
#include "sim/TargetProgram.h"

using namespace kiv::sim;

namespace {

// The program as the scan of the target software reads it: 16-bit words and
// the eight bytes from 6 below a match.
struct Fram {
    std::vector<uint8_t> bytes = buildTargetProgram();

    uint8_t byte(uint32_t adr) const { return bytes.at(adr - 0x4000); }
    uint16_t word(uint32_t adr) const { return static_cast<uint16_t>(byte(adr) | byte(adr + 1) << 8); }
    std::vector<uint32_t> find(uint16_t value) const {
        std::vector<uint32_t> at;
        for (uint32_t a = 0x4000; a < 0x44000; a += 2) {
            if (word(a) == value) at.push_back(a);
        }
        return at;
    }
    uint16_t crc(uint32_t start, uint32_t words) const {
        std::vector<uint16_t> w;
        for (uint32_t i = 0; i < words; ++i) w.push_back(word(start + 2 * i));
        return crcOfWords(0, w);
    }
    bool bytesAt(uint32_t adr, std::initializer_list<uint8_t> expected) const {
        for (uint8_t b : expected) {
            if (byte(adr++) != b) return false;
        }
        return true;
    }
};

// Library functions recognised by their instruction words at offsets from
// the match; the first row that matches names the function.
struct LibRow {
    const char* name;
    std::vector<std::pair<int, uint16_t>> words;
    std::optional<uint16_t> cmd;
    int start;
};

std::pair<std::string, uint32_t> library(const Fram& f, uint32_t at, uint16_t cmd, const std::vector<LibRow>& rows) {
    for (const LibRow& r : rows) {
        const bool match = std::all_of(r.words.begin(), r.words.end(),
                                       [&](const auto& w) { return f.word(at + w.first) == w.second; });
        if (match && (!r.cmd || *r.cmd == cmd)) return {r.name, at + r.start};
    }
    return {"", 0};
}

const std::vector<LibRow> kDirectRows = {
    {"USS_iq30Atan2()", {{-30, 0x190F}, {-464, 0x142A}}, {}, -464},
    {"USS_iq31Div()", {{-100, 0x5555}, {-150, 0x140A}}, {}, -150},
    {"USS_iq31toiq29Asin()", {{-62, 0x04EC}, {-94, 0x8000}}, {}, -102},
    {"USS_iq31Cos()", {{-70, 0x04E8}, {-94, 0x04EC}}, {}, -96},
};
const std::vector<LibRow> kBranchRows = {
    {"USS_runWindow()", {{-42, 0x190F}, {-56, 0x930E}}, {}, -56},
    {"USS_addOffset()", {{-40, 0x4382}, {-78, 0x190F}}, 0x40, -92},
    {"USS_scaleSamples()", {{-58, 0x190F}, {-78, 0x190F}}, 0x3C, -92},
    {"USS_addSamples()", {{-56, 0x190F}, {-76, 0x190F}}, 0x40, -82},
    {"USS_fir()", {{-54, 0x190F}, {-74, 0x190F}}, 0x18, -80},
    {"USS_copyArrayRight()", {{-24, 0x4382}, {-44, 0x13B1}}, 0x40, -56},
    {"USS_copyArrayLeft()", {{-24, 0x4382}, {-70, 0x0E4E}}, 0x40, -76},
    {"USS_copy()", {{-24, 0x4382}, {-68, 0x4E82}}, 0x40, -68},
    {"USS_zeroInit()", {{-42, 0x190F}, {-48, 0xA000}}, 0x40, -54},
};
const std::vector<LibRow> kCallRows = {
    {"USS_corr3()", {{-130, 0x04C8}, {-166, 0x04C8}}, {}, -208},
};

constexpr uint32_t kDataWord = 0x401A;
constexpr uint32_t kInvokeMatch = 0x10C6C;  // the command register word in the invoke function

TEST(TargetProgram, AuthenticatesOnlyInItsGenuineForm) {
    const Fram genuine;
    ASSERT_EQ(genuine.bytes.size(), 0x40000u);
    char text[9];
    std::snprintf(text, sizeof text, "%04X%04X", genuine.crc(0x10000, 0x800), genuine.crc(0x4000, 0x90));
    EXPECT_STREQ(text, "1E131C8C");

    Fram variant;
    variant.bytes = buildTargetProgram(false);
    EXPECT_EQ(variant.crc(0x10000, 0x800), 0x1E13);
    EXPECT_NE(variant.crc(0x4000, 0x90), 0x1C8C);
    // Everything a scan finds stays where it is: one spare byte differs.
    size_t differ = 0;
    for (size_t i = 0; i < genuine.bytes.size(); ++i) differ += genuine.bytes[i] != variant.bytes[i];
    EXPECT_EQ(differ, 1u);
    EXPECT_EQ(framCrc(variant.bytes, 0x4000, 0x90), variant.crc(0x4000, 0x90));
}

TEST(TargetProgram, StartsCommandsDirectlyAndThroughTheInvokeFunction) {
    const Fram f;
    struct Direct {
        uint32_t match;
        uint16_t cmd;
        std::string lib;
        uint32_t libAdr;
    };
    const std::vector<Direct> directs = {
        {0x43D0, 0x0055, "USS_iq30Atan2()", 0x4200},   {0x4496, 0x0041, "USS_iq31Div()", 0x4400},
        {0x4566, 0x0019, "USS_iq31toiq29Asin()", 0x4500}, {0x4660, 0x0012, "USS_iq31Cos()", 0x4600},
        {0x4706, 0x0FF9, "", 0},                        {0x4726, 0x0081, "", 0},
    };
    std::vector<uint32_t> expected = {kDataWord, kInvokeMatch};
    for (const Direct& d : directs) expected.push_back(d.match);
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(f.find(0x0AD0), expected);

    for (const Direct& d : directs) {
        EXPECT_TRUE(f.bytesAt(d.match - 6, {0x00, 0x18, 0xF2, 0x40})) << std::hex << d.match;
        EXPECT_EQ(f.word(d.match - 2), d.cmd) << std::hex << d.match;
        EXPECT_EQ(library(f, d.match, d.cmd, kDirectRows), std::make_pair(d.lib, d.libAdr)) << std::hex << d.match;
    }
    // The data word is neither a direct start nor the invoke function.
    EXPECT_FALSE(f.bytesAt(kDataWord - 6, {0x00, 0x18, 0xF2, 0x40}));
    EXPECT_FALSE(f.bytesAt(kDataWord - 2, {0x60, 0x0F}));
    // The invoke function: MOVA R15,&0AD0h, its LEA pointer set-up 12 and 38
    // bytes below the match, starting 44 below it, in 10000h..1FFFFh.
    EXPECT_FALSE(f.bytesAt(kInvokeMatch - 6, {0x00, 0x18, 0xF2, 0x40}));
    EXPECT_TRUE(f.bytesAt(kInvokeMatch - 2, {0x60, 0x0F}));
    EXPECT_EQ(f.word(kInvokeMatch - 12), 0x0AC8);
    EXPECT_EQ(f.word(kInvokeMatch - 38), 0x0ACE);
}

TEST(TargetProgram, CallsAndBranchesReachTheInvokeFunction) {
    const Fram f;
    const uint32_t invoke = kInvokeMatch - 44;
    struct Call {
        uint32_t match;
        int type;
        uint16_t cmd;
        std::string lib;
        uint32_t libAdr;
    };
    const std::vector<Call> calls = {
        {0x5038, 0x22, 0x0054, "USS_runWindow()", 0x5000},
        {0x515C, 0x22, 0x0040, "USS_addOffset()", 0x5100},
        {0x525C, 0x22, 0x003C, "USS_scaleSamples()", 0x5200},
        {0x5352, 0x22, 0x0040, "USS_addSamples()", 0x5300},
        {0x5450, 0x22, 0x0018, "USS_fir()", 0x5400},
        {0x5538, 0x22, 0x0040, "USS_copyArrayRight()", 0x5500},
        {0x564C, 0x22, 0x0040, "USS_copyArrayLeft()", 0x5600},
        {0x5744, 0x22, 0x0040, "USS_copy()", 0x5700},
        {0x5836, 0x22, 0x0040, "USS_zeroInit()", 0x5800},
        {0x59D0, 0x21, 0x0056, "USS_corr3()", 0x5900},
        {0x5A0E, 0x21, 0x0011, "", 0},
        {0x10D0A, 0x22, 0x0FFD, "", 0},
    };
    std::vector<uint32_t> expected;
    for (const Call& c : calls) expected.push_back(c.match);
    // Every reference to the invoke function is a call or a branch.
    ASSERT_EQ(f.find(static_cast<uint16_t>(invoke)), expected);

    for (const Call& c : calls) {
        ASSERT_TRUE(f.bytesAt(c.match - 6, {0x3E, 0x40})) << std::hex << c.match;  // MOV #cmd,R14
        const bool isCall = f.bytesAt(c.match - 2, {0xB1, 0x13});                 // CALLA #1xxxxh
        const bool isBranch = f.bytesAt(c.match - 2, {0x80, 0x01});               // MOVA #1xxxxh,PC
        EXPECT_EQ(isCall ? 0x21 : isBranch ? 0x22 : 0, c.type) << std::hex << c.match;
        EXPECT_EQ(f.word(c.match - 4), c.cmd) << std::hex << c.match;
        EXPECT_EQ(library(f, c.match, c.cmd, c.type == 0x21 ? kCallRows : kBranchRows),
                  std::make_pair(c.lib, c.libAdr))
            << std::hex << c.match;
    }
    // A search that goes on from the last call does not meet the invoke
    // function again: that call lies above it, with no command register
    // word in between.
    EXPECT_GT(expected.back(), kInvokeMatch);
    EXPECT_EQ(f.find(0x0AD0).back(), kInvokeMatch);
}

TEST(TargetProgram, StartsFromTheResetVector) {
    const Fram f;
    EXPECT_EQ(f.word(0xFFFE), 0x4000);
    EXPECT_TRUE(f.bytesAt(0x4000, {0x31, 0x40, 0x00, 0x2C}));  // MOV #2C00h,SP
    EXPECT_EQ(f.byte(0x43FFF), 0xFF);                           // erased
}

}  // namespace
