#include <gtest/gtest.h>

#include "LinkFakes.h"
#include "link/TargetRoutines.h"

using kiv::test::LinkRig;
using kiv::test::MiniAgent;
namespace kl = kiv::link;

namespace {

// A link in Debug-Mode with an agent stand-in behind the line.
struct AgentRig : LinkRig {
    MiniAgent agent;
    AgentRig() {
        link.LinkMode = 2;
        tx.responder = [this](const std::string& req) { return agent(req); };
        for (size_t i = 0; i < agent.leaCode.size(); ++i) agent.leaCode[i] = static_cast<uint8_t>(i * 7 + i / 256);
    }
    std::vector<uint8_t> memAt(uint32_t adr, size_t n) const {
        return {agent.mem.begin() + adr, agent.mem.begin() + static_cast<std::ptrdiff_t>(adr + n)};
    }
};

std::vector<uint8_t> hexBytes(std::string_view hex) {
    std::vector<uint8_t> b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(static_cast<uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
    return b;
}

TEST(WrLeaCRam, OneWordIsThreeFrames) {
    AgentRig rig;
    const uint8_t word[] = {0x78, 0x56, 0x34, 0x12};
    std::copy(std::begin(word), std::end(word), rig.link.WrBuf.begin());
    uint16_t count = 1;
    rig.link.WrLeaCRam(3840, count);
    EXPECT_EQ(count, 0);
    const uint8_t params[] = {0x00, 0x00, 0x00, 0x3C, 0x80, 0x1D, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(rig.tx.writes, (std::vector<std::string>{kl::frameW(0x1D80, word), kl::frameW(0x1C00, params),
                                                      kl::frameX(0x1C96)}));
    EXPECT_TRUE(std::equal(std::begin(word), std::end(word), rig.agent.leaCode.begin() + 0x3C00));
    EXPECT_TRUE(rig.ui.messages.empty());
}

// More than 16 words: each chunk takes the next 64 bytes of the source, not
// the parameter block that the previous chunk left in WrBuf.
TEST(WrLeaCRam, LongWritesTakeEachChunkFromTheNextSourceBytes) {
    AgentRig rig;
    for (size_t i = 0; i < 160; ++i) rig.link.WrBuf[i] = static_cast<uint8_t>(0x80 + i);
    uint16_t count = 40;
    rig.link.WrLeaCRam(0x0F10, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(rig.tx.writes.size(), 9u);
    for (size_t i = 0; i < 160; ++i) ASSERT_EQ(rig.agent.leaCode[0x3C40 + i], static_cast<uint8_t>(0x80 + i)) << i;
    EXPECT_EQ(rig.agent.leaCode[0x3C40 + 160], static_cast<uint8_t>((0x3C40 + 160) * 7 + (0x3C40 + 160) / 256));
    // Beyond the 64 words WrBuf holds nothing is invented.
    count = 70;
    rig.tx.writes.clear();
    rig.link.WrLeaCRam(0x0F00, count);
    EXPECT_EQ(rig.tx.writes.size(), 12u);
    EXPECT_EQ(rig.ui.logs.back(), "12:01:07: WrLeaCRam: 70 words asked, WrBuf holds 64, 64 written");
}

TEST(UpLdRamCode, TwentyFourExchangesFillTheImage) {
    AgentRig rig;
    std::array<uint8_t, kl::kLeaCodeImgSize> img{};
    rig.ui.logs.push_back("12:01:07: Life tick detected on Com3:");
    rig.link.UpLdRamCode(img);
    EXPECT_EQ(rig.tx.writes.size(), 24u);
    EXPECT_EQ(rig.tx.writes[0], kl::frameW(0x1C00, hexBytes("0000003C801D00002000000000000000")));
    EXPECT_EQ(rig.tx.writes[1], kl::frameX(0x1C40));
    EXPECT_EQ(rig.tx.writes[2], kl::frameR(0x1D80, 128));
    EXPECT_EQ(rig.tx.writes[3], kl::frameW(0x1C00, hexBytes("0000803C801D00002000000000000000")));
    EXPECT_TRUE(std::equal(img.begin(), img.end(), rig.agent.leaCode.begin() + 0x3C00));
    EXPECT_EQ(rig.ui.symbols, (std::vector<int>{123, 122, 121, 120, 119, 118, 117, 116, 115, 70}));
    EXPECT_EQ(rig.ui.logs, (std::vector<std::string>{"12:01:07: Life tick detected on Com3:",
                                                      "12:01:07: Uploading Ram-Code........"}));
    EXPECT_TRUE(rig.ui.messages.empty());
}

TEST(UpLdRamCode, RefusedAccessStopsAtOnceWithOneMessage) {
    AgentRig rig;
    rig.link.LinkMode = 1;
    std::array<uint8_t, kl::kLeaCodeImgSize> img{};
    img.fill(0xEE);
    rig.link.UpLdRamCode(img);
    EXPECT_TRUE(rig.tx.writes.empty());
    EXPECT_EQ(rig.ui.messages, std::vector<std::string>{"Set to 'Debug' for active target access"});
    EXPECT_TRUE(rig.link.AccBlocked);
    EXPECT_EQ(img[0], 0xEE);
    // The symbol does not claim an upload; the line says it was cut short.
    EXPECT_EQ(rig.ui.symbols, (std::vector<int>{123, kl::kSymStart}));
    EXPECT_EQ(rig.ui.logs, std::vector<std::string>{"12:01:07: Uploading Ram-Code Aborted"});  // no dots
}

TEST(UpLdRomCode, NinetySixPassesWithProgress) {
    AgentRig rig;
    std::vector<uint8_t> img(kl::kLeaRomImgSize);
    rig.ui.logs.push_back("x");
    rig.link.UpLdRomCode(std::span<uint8_t, kl::kLeaRomImgSize>(img));
    EXPECT_EQ(rig.tx.writes.size(), 288u);
    EXPECT_TRUE(std::equal(img.begin(), img.end(), rig.agent.leaCode.begin()));
    EXPECT_EQ(rig.ui.splash.size(), 96u);
    EXPECT_EQ(rig.ui.splash.front(), "Loading device's ROM-code: 128 bytes loaded");
    EXPECT_EQ(rig.ui.splash.back(), "Loading device's ROM-code: 12288 bytes loaded");
    EXPECT_EQ(rig.ui.symbols, (std::vector<int>{115, 114, 113, 112, 111, 110, 109, 108, 107, 106, 105, 70}));
    EXPECT_EQ(rig.ui.logs.back(), "12:01:07: Uploading Rom-Code (30sec)" + std::string(32, '.'));
    EXPECT_EQ(rig.ui.logs.front(), "x");
}

TEST(DnLdAccFkt, PlacesTheFiveRoutinesAndMarksThemLoaded) {
    AgentRig rig;
    rig.link.AccBlocked = true;  // left over from an earlier refusal
    rig.link.DnLdAccFkt();
    EXPECT_FALSE(rig.link.AccBlocked);
    EXPECT_TRUE(rig.link.AccFktLoaded);
    ASSERT_EQ(rig.tx.writes.size(), 5u);
    for (const kl::TargetRoutine& r : kl::kAccRoutines)
        EXPECT_EQ(rig.memAt(r.adr, r.size()), hexBytes(r.hex)) << std::hex << r.adr;
    EXPECT_EQ(rig.tx.writes[0].substr(0, 13), "WB8001C400056");
}

// A download that did not arrive must be tried again by the next caller that
// tests the flag, so a refused one does not mark the routines loaded.
TEST(DnLdAccFkt, RefusedOrLostDownloadIsNotMarkedLoaded) {
    AgentRig runMode;
    runMode.link.LinkMode = 1;
    runMode.link.DnLdAccFkt();
    EXPECT_FALSE(runMode.link.AccFktLoaded);
    EXPECT_EQ(runMode.ui.messages.size(), 1u);

    AgentRig lossy;
    int n = 0;
    lossy.tx.responder = [&](const std::string& req) { return ++n == 3 ? std::string() : lossy.agent(req); };
    lossy.link.DnLdAccFkt();
    EXPECT_FALSE(lossy.link.AccFktLoaded);
    EXPECT_EQ(lossy.ui.messages, std::vector<std::string>{"Packet Response missing"});
    // The lost answer ends the download: the routines after it are not sent.
    EXPECT_EQ(lossy.tx.writes.size(), 3u);
}

TEST(DnLdCRCfkt, ClearsTheBlockAndWritesTheCrcRoutine) {
    AgentRig rig;
    rig.link.AccBlocked = true;
    rig.link.DnLdCRCfkt();
    EXPECT_FALSE(rig.link.AccBlocked);
    EXPECT_EQ(rig.memAt(0x1C10, 48), hexBytes(kl::kCrc.hex));
}

TEST(RunCRC, TwoRunsHighByteFirst) {
    AgentRig rig;
    rig.agent.crcResults = {{0x10000, 0x1E13}, {0x4000, 0x1C8C}};
    rig.link.RunCRC();
    EXPECT_EQ(rig.link.CrcText, "1E131C8C");
    ASSERT_EQ(rig.tx.writes.size(), 6u);
    EXPECT_EQ(rig.tx.writes[0], kl::frameW(0x1C00, hexBytes("00000000000001000008000000000000")));
    EXPECT_EQ(rig.tx.writes[2], kl::frameR(0x1C0C, 3));
    EXPECT_EQ(rig.tx.writes[3], kl::frameW(0x1C00, hexBytes("00000000004000009000000000000000")));
}

TEST(FramSrch, FindsTheWordAndReportsNoMatchAsTheEnd) {
    AgentRig rig;
    rig.agent.put(0x4010, 0x1AD0, 2);
    rig.agent.put(0x10020, 0x0AD0, 2);
    uint32_t found = 0;
    rig.link.FramSrch(0x0AD0, 0x0FFF, 0x4000, 0x4100, 3, found);
    EXPECT_EQ(found, 0x4010u);
    EXPECT_EQ(rig.link.FoundWord, 0x1AD0);
    EXPECT_EQ(rig.tx.writes[0], kl::frameW(0x1C00, hexBytes("0040000000410000D00A0000FF0F0000")));
    EXPECT_GE(rig.link.TickCnt, 3);

    rig.link.FramSrch(0x0AD0, 0xFFFF, 0x4012, 0x10000, 3, found);
    EXPECT_GE(found, 0x10000u);
    rig.link.FramSrch(0x0AD0, 0xFFFF, 0x4012, 0x43FFF, 3, found);
    EXPECT_EQ(found, 0x10020u);
}

// A result that never arrives must not pass for a hit: RdBuf still holds the
// bytes of the previous search.
TEST(FramSrch, LostResultIsNoMatch) {
    AgentRig rig;
    rig.agent.put(0x4010, 0x0AD0, 2);
    uint32_t found = 0;
    rig.link.FramSrch(0x0AD0, 0xFFFF, 0x4000, 0x4100, 3, found);
    ASSERT_EQ(found, 0x4010u);
    rig.agent.answerReads = false;
    rig.link.FramSrch(0x0AD0, 0xFFFF, 0x4012, 0x4100, 3, found);
    EXPECT_EQ(found, 0x4100u);
    EXPECT_EQ(rig.ui.messages, std::vector<std::string>{"Packet Response missing"});
}

}  // namespace

namespace kiv::test {
namespace {

// A pass or a CRC result that did not arrive leaves no stale bytes behind.
TEST(UpLdRamCode, LostPassKeepsTheImageBytes) {
    LinkRig rig;
    MiniAgent agent;
    for (size_t i = 0; i < 1024; ++i) agent.leaCode[0x3C00 + i] = static_cast<uint8_t>(i);
    int reads = 0;
    rig.tx.responder = [&](const std::string& req) {
        if (req[0] == 'R' && ++reads == 3) return std::string();  // the third pass is lost
        return agent(req);
    };
    std::array<uint8_t, 1024> img;
    img.fill(0xEE);
    rig.link.UpLdRamCode(img);
    // The lost pass ends the upload: what came before it is kept, nothing
    // after it is taken from stale bytes.
    for (size_t i = 0; i < 1024; ++i) EXPECT_EQ(img[i], i < 256 ? static_cast<uint8_t>(i) : 0xEE) << i;
    EXPECT_EQ(rig.ui.messages, std::vector<std::string>{"Packet Response missing"});
    EXPECT_EQ(std::count_if(rig.tx.writes.begin(), rig.tx.writes.end(), [](const std::string& w) { return w[0] == 'R'; }),
              3);
}

TEST(RunCRC, LostResultIsNotTakenFromStaleBytes) {
    LinkRig rig;
    MiniAgent agent;
    agent.crcResults = {{0x10000, 0x1E13}, {0x4000, 0x1C8C}};
    int reads = 0;
    rig.tx.responder = [&](const std::string& req) {
        if (req[0] == 'R' && ++reads == 2) return std::string();
        return agent(req);
    };
    rig.link.RunCRC();
    EXPECT_EQ(rig.link.CrcText, "1E13????");
}

}  // namespace
}  // namespace kiv::test
