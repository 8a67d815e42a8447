// The controller's link against the simulated target: the routines it
// downloads run as machine code on the simulated device.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/SimRig.h"

using kiv::test::SimRig;

namespace {

TEST(LinkOverSim, ModesAndName) {
    SimRig rig;
    for (int k = 0; k < 12 && rig.link.LinkMode == 0; ++k) rig.ui.pump();
    EXPECT_EQ(rig.link.LinkMode, 1);  // the agent runs: its life ticks arrive
    EXPECT_EQ(rig.ui.logs.back(), "09:30:00: Life tick detected on Com5:");
    {
        // Each user action is an operation: a refusal silences its own only.
        kiv::link::Link::Operation read(rig.link, "Read");
        EXPECT_FALSE(rig.link.RdMem(0x1A00, 20));
    }
    EXPECT_EQ(rig.ui.messages, std::vector<std::string>{"Set to 'Debug' for active target access"});
    rig.debugMode();
    EXPECT_EQ(rig.link.LinkMode, 2);
    rig.link.Ident();
    rig.ui.pump();
    EXPECT_EQ(rig.link.RefName, "KivSim");
    kiv::link::Link::Operation read(rig.link, "Read");
    ASSERT_TRUE(rig.link.RdMem(0x1A00, 20));
    EXPECT_EQ(rig.link.RdBuf[4], 0xA1);
    EXPECT_EQ(rig.link.RdBuf[5], 0x82);
}

TEST(LinkOverSim, CrcAuthenticatesOnlyTheGenuineProgram) {
    for (bool authentic : {true, false}) {
        SimRig rig({0x82A1, authentic});
        rig.debugMode();
        rig.link.DnLdCRCfkt();
        rig.link.RunCRC();
        EXPECT_EQ(rig.link.CrcText == "1E131C8C", authentic) << rig.link.CrcText;
        EXPECT_TRUE(rig.ui.messages.empty());
    }
}

TEST(LinkOverSim, UploadsAndWritesLeaCode) {
    SimRig rig;
    auto rom = rig.device().leaCodeRom();
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
    rig.debugMode();
    rig.link.DnLdAccFkt();
    ASSERT_TRUE(rig.link.AccFktLoaded);

    std::array<uint8_t, 1024> ram{};
    rig.link.UpLdRamCode(ram);
    EXPECT_TRUE(std::equal(ram.begin(), ram.end(), rig.device().leaCodeRam().begin()));
    std::array<uint8_t, 12288> romImg{};
    rig.link.UpLdRomCode(romImg);
    EXPECT_TRUE(std::equal(romImg.begin(), romImg.end(), rom.begin()));
    EXPECT_EQ(rig.ui.splash.back(), "Loading device's ROM-code: 12288 bytes loaded");

    for (size_t i = 0; i < 64; ++i) rig.link.WrBuf[i] = static_cast<uint8_t>(0xA0 + i);
    uint16_t words = 16;
    rig.link.WrLeaCRam(0x0F10, words);
    const auto codeRam = rig.device().leaCodeRam();
    EXPECT_EQ(codeRam[0x40], 0xA0);
    EXPECT_EQ(codeRam[0x7F], 0xDF);
    EXPECT_TRUE(rig.ui.messages.empty());
}

TEST(LinkOverSim, SearchFindsTheCommandRegisterWrites) {
    SimRig rig;
    rig.debugMode();
    rig.link.DnLdAccFkt();
    uint32_t found = 0, start = 0x4000, hits = 0;
    for (;;) {
        rig.link.FramSrch(0x0AD0, 0xFFFF, start, 0x44000, 3, found);
        if (found >= 0x44000) break;
        EXPECT_EQ(rig.link.FoundWord, 0x0AD0);
        ++hits;
        start = found + 2;
    }
    EXPECT_GT(hits, 5U);
    EXPECT_TRUE(rig.ui.messages.empty());
}

}  // namespace
