// Target identification: the CRC verdict and the device line, against the
// simulated device and against a target whose descriptor read is lost.
#include <gtest/gtest.h>

#include "app/Authenticate.h"
#include "AppRig.h"

using kiv::app::deviceLine;
using kiv::app::deviceName;
using kiv::test::AppRig;

namespace {

// Names are compared with their blanks kept; unknown ids, zero included, give "Generic MSP430".
TEST(Authenticate, DeviceNamesKeepTheirPadding) {
    const std::pair<uint16_t, const char*> cases[] = {
        {0x82A1, " MSP430FR5994 "}, {0x82A2, " MSP430FR59941"}, {0x830F, " MSP430FR50431 "},
        {0x832F, " MSP430FR6005 "}, {0x82A0, "Generic MSP430"}, {0x0000, "Generic MSP430"}};
    for (const auto& [id, name] : cases) EXPECT_EQ(deviceName(id), name) << std::hex << id;
}

TEST(Authenticate, DeviceLineFromTheDescriptor) {
    std::array<uint8_t, 20> d{};
    // Bytes 4–5 hold the id low byte first (82A1h). Bytes 6 and 7 give HW 2.1 and FW 1.0 one digit
    // per nibble.
    d[4] = 0xA1, d[5] = 0x82, d[6] = 0x21, d[7] = 0x10;
    // The lot prints bytes 13..10 high first, then byte 14, then byte 16; byte 15 (EEh) does not
    // appear.
    d[10] = 0x44, d[11] = 0x33, d[12] = 0x22, d[13] = 0x11, d[14] = 0x05, d[15] = 0xEE, d[16] = 0x07;
    EXPECT_EQ(deviceLine(d), " MSP430FR5994 ,HW:2.1,FW:1.0,Lot:11223344.05.07");
    // Id 1234h is unknown, and FW AFh prints as A.F.
    d[4] = 0x34, d[5] = 0x12, d[6] = 0x18, d[7] = 0xAF, d[14] = 0xC0;
    EXPECT_EQ(deviceLine(d), "Generic MSP430,HW:1.8,FW:A.F,Lot:11223344.C0.07");
}

TEST(Authenticate, AgainstTheSimulatedDevice) {
    struct Case {
        kiv::sim::SimMachineOptions target;
        std::string verdict, device;
    };
    // Each option pair is the device id and whether the simulated program's CRC is the expected
    // one.
    const Case cases[] = {
        {{0x82A1, true}, "09:30:00: Target authenticated as 'Kiv001' as of 3-Mar-21",
         " MSP430FR5994 ,HW:2.1,FW:1.0,Lot:11223344.05.07"},
        {{0x82EA, false}, "09:30:00: Target CRC:0x", " MSP430FR6047 ,HW:2.1,FW:1.0,Lot:11223344.05.07"},
        {{0x4321, true}, "09:30:00: Target authenticated as 'Kiv001' as of 3-Mar-21",
         "Generic MSP430,HW:2.1,FW:1.0,Lot:11223344.05.07"},
    };
    for (const Case& c : cases) {
        AppRig rig(c.target);
        rig.debugTarget();
        const size_t before = rig.ui.logs.size();
        rig.model.mnuAAuth_Click();
        // Exactly two log lines: the verdict, then the device line.
        ASSERT_EQ(rig.ui.logs.size(), before + 2);
        const std::string& verdict = rig.ui.logs[before];
        if (c.target.authentic) {
            EXPECT_EQ(verdict, c.verdict);
        } else {
            // Another program's CRC: 8 hex digits, and not the expected ones.
            EXPECT_EQ(verdict.substr(0, c.verdict.size()), c.verdict);
            EXPECT_EQ(verdict.size(), c.verdict.size() + 8);
            // The expected digits are the two CRC results in
            // LostDescriptorIsNotPrintedFromStaleBytes, 1E13h and 1C8Ch, side by side.
            EXPECT_NE(verdict.substr(c.verdict.size()), "1E131C8C");
        }
        EXPECT_EQ(rig.ui.logs[before + 1], c.device);
        EXPECT_TRUE(rig.ui.messages.empty());
        // The access block must be released after the operation.
        EXPECT_FALSE(rig.link().AccBlocked);
    }
}

TEST(Authenticate, InRunModeOnlyTheGuardSpeaks) {
    AppRig rig;
    rig.model.mnuCCom_Click(kiv::app::Lines::kSimulated);
    rig.model.mnuARun_Click();
    for (int k = 0; k < 4 && rig.link().LinkMode != 1; ++k) rig.model.tick();
    const size_t before = rig.ui.logs.size();
    rig.model.mnuAAuth_Click();
    // Outside Debug-Mode only the message appears, and nothing is logged.
    EXPECT_EQ(rig.ui.messages, std::vector<std::string>{"Set to 'Debug' for active target access"});
    EXPECT_EQ(rig.ui.logs.size(), before);
    EXPECT_FALSE(rig.link().AccBlocked);
}

// A descriptor that never arrives is reported, not printed from the bytes
// the CRC read left in the buffer.
TEST(Authenticate, LostDescriptorIsNotPrintedFromStaleBytes) {
    kiv::test::LinkRig rig;
    kiv::test::MiniAgent agent;
    agent.crcResults = {{0x10000, 0x1E13}, {0x4000, 0x1C8C}};
    // Only the descriptor read at 1A00h gets an empty reply; every other request, the CRC reads
    // included, is answered by the agent.
    rig.tx.responder = [&](const std::string& req) {
        return req.starts_with("R0A001A00") ? std::string() : agent(req);
    };
    kiv::app::Authenticate(rig.link, rig.ui);
    // The verdict is still logged, followed by the error line instead of a device line.
    EXPECT_EQ(rig.ui.logs, (std::vector<std::string>{"12:01:07: Target authenticated as 'Kiv001' as of 3-Mar-21",
                                                      "12:01:07: Authenticate: Packet Response missing for R at 0x1A00; operation ended"}));
    EXPECT_EQ(rig.ui.messages, std::vector<std::string>{"Packet Response missing"});
}

}  // namespace
