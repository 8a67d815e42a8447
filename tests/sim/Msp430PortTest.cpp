// The ready MSP430 port's 20-bit memory accesses and its routine call, as
// clang compiles them for the MSP430, run on the simulated CPU: the MSP430X
// instructions the port writes as code words do what it says they do.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim/SimDevice.h"

using namespace kiv::sim;

namespace {

constexpr uint32_t kCode = 0x5000;        // the compiled function
constexpr uint32_t kTrampoline = 0x4F00;  // CALL #5000h, then RETA

std::vector<uint8_t> compiled(const std::string& function) {
    std::ifstream in(std::string(KIV_PORT_BIN_DIR) + "/" + function + ".bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct PortOnCpu : ::testing::Test {
    SimDevice dev;
    Msp430xCpu& cpu = dev.cpu();

    // Compiled code is called with CALL and returns with RET (the small
    // code model); the trampoline turns that into the CALLA/RETA the
    // simulated device's routine call uses.
    void load(const std::string& function) {
        const std::vector<uint8_t> code = compiled(function);
        ASSERT_FALSE(code.empty()) << function << ".bin was not built";
        dev.loadFram(kCode, code);
        const uint8_t trampoline[] = {0xB0, 0x12, 0x00, 0x50, 0x10, 0x01};
        dev.loadFram(kTrampoline, trampoline);
    }
    // Calls it with a 32-bit argument in R12:R13 and another in R14.
    uint32_t run(uint32_t adr, uint16_t r14 = 0) {
        cpu.setReg(12, adr & 0xFFFF);
        cpu.setReg(13, adr >> 16);
        cpu.setReg(14, r14);
        EXPECT_TRUE(dev.callRoutine(kTrampoline, 10'000));
        return cpu.reg(12);
    }
};

TEST_F(PortOnCpu, ReadsAByteAnywhereInThe20BitSpace) {
    load("KivPortRead");
    const uint8_t far[] = {0x11, 0xA7, 0x22};
    dev.loadFram(0x12344, far);
    EXPECT_EQ(run(0x12345), 0xA7u);
    EXPECT_EQ(run(0x1A04), 0xA1u);  // below 10000h: the device ID's low byte
    EXPECT_EQ(run(0x43FFF), 0xFFu);
}

TEST_F(PortOnCpu, WritesOneByteAnywhereInThe20BitSpace) {
    load("KivPortWrite");
    run(0x23456, 0x5A);
    EXPECT_EQ(dev.read8(0x23456), 0x5A);
    EXPECT_EQ(dev.read8(0x23455), 0xFF);
    EXPECT_EQ(dev.read8(0x23457), 0xFF);
    run(0x1C00, 0x33);
    EXPECT_EQ(dev.read8(0x1C00), 0x33);
    EXPECT_EQ(dev.read8(0x1C01), 0x00);
}

TEST_F(PortOnCpu, CallsARoutineWithCallaAndKeepsTheCallersRegisters) {
    load("KivPortCall");
    // Routines as the PC downloads them: they end with RETA, and these
    // overwrite R4..R11 whole on the way.
    const auto routine = [](uint8_t mark, uint32_t markAdr) {
        std::vector<uint8_t> r = {0xF2, 0x40, mark, 0x00, static_cast<uint8_t>(markAdr), static_cast<uint8_t>(markAdr >> 8)};
        for (uint8_t n = 4; n <= 11; ++n) {
            const uint8_t moveA[] = {static_cast<uint8_t>(0x80 | n), 0x0A, 0xDE, 0xBC};  // MOVA #ABCDEh,Rn
            r.insert(r.end(), std::begin(moveA), std::end(moveA));
        }
        r.push_back(0x10);  // RETA
        r.push_back(0x01);
        return r;
    };
    const std::vector<uint8_t> low = routine(0x5A, 0x1C0C);
    for (size_t i = 0; i < low.size(); ++i) dev.write8(static_cast<uint32_t>(0x1C40 + i), low[i]);
    dev.loadFram(0x10000, routine(0xC3, 0x1C0D));

    for (const uint32_t adr : {0x1C40u, 0x10000u}) {
        for (unsigned n = 4; n <= 11; ++n) cpu.setReg(n, 0x40000 + n);
        EXPECT_EQ(run(adr), 1u) << std::hex << adr;  // it returned
        for (unsigned n = 4; n <= 11; ++n) EXPECT_EQ(cpu.reg(n), 0x40000u + n) << "R" << n;
    }
    EXPECT_EQ(dev.read8(0x1C0C), 0x5A);
    EXPECT_EQ(dev.read8(0x1C0D), 0xC3);
}

}  // namespace
