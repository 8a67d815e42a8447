#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "sim/Crc16.h"
#include "sim/MachineSupport.h"
#include "sim/SimDevice.h"
#include "sim/TargetProgram.h"

using namespace kiv::sim;
using kiv::simtest::hexBytes;

namespace {

struct MapCase {
    uint32_t adr;
    uint8_t initial;
    bool writable;
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << std::hex << std::uppercase << c.adr << "h"; }

class MemoryMap : public ::testing::TestWithParam<MapCase> {};

TEST_P(MemoryMap, ReadsAndWritesAsTheRegionDoes) {
    const MapCase& c = GetParam();
    SimDevice dev;
    EXPECT_EQ(dev.read8(c.adr), c.initial);
    dev.write8(c.adr, 0x5A);
    EXPECT_EQ(dev.read8(c.adr), c.writable ? 0x5A : c.initial);
}

INSTANTIATE_TEST_SUITE_P(
    Regions, MemoryMap,
    ::testing::Values(MapCase{0x0200, 0x00, true},    // peripheral not modelled: stores
                      MapCase{0x1000, 0xFF, false},   // vacant (bootloader ROM): reads 3FFFh
                      MapCase{0x1001, 0x3F, false},
                      MapCase{0x1800, 0xFF, true},    // information FRAM
                      MapCase{0x1A04, 0xA1, false},   // descriptor
                      MapCase{0x1B00, 0xFF, false},   // vacant
                      MapCase{0x1C00, 0x00, true},    // RAM
                      MapCase{0x2C00, 0x00, true},    // LEA RAM
                      MapCase{0x3FFF, 0x00, true},    // LEA code RAM
                      MapCase{0x4000, 0xFF, true},    // FRAM
                      MapCase{0x43FFF, 0xFF, true},
                      MapCase{0x44000, 0xFF, false},  // vacant
                      MapCase{0xFFFFF, 0x3F, false}));

TEST(SimDevice, ViewsShowTheCpuAddresses) {
    SimDevice dev;
    dev.write16(0x2C10, 0x1234);
    dev.write16(0x3C20, 0x5678);
    dev.write16(0x0A84, 0x9ABC);
    dev.write16(0x12346, 0xDEF0);
    EXPECT_EQ(dev.leaRam()[0x10], 0x34);
    EXPECT_EQ(dev.leaCodeRam()[0x21], 0x56);
    EXPECT_EQ(dev.leaRegs()[0x04], 0xBC);
    EXPECT_EQ(dev.fram()[0x12347 - 0x4000], 0xDE);
    EXPECT_EQ(dev.leaCodeRom().size(), 0x3000U);
}

TEST(SimDevice, DescriptorCarriesTheOptions) {
    SimDevice fr5994;
    const std::vector<uint8_t> expected = hexBytes("0606" "A1822110080A44332211" "05000700");
    for (size_t i = 0; i < expected.size(); ++i) {
        const uint32_t adr = 0x1A00 + static_cast<uint32_t>(i < 2 ? i : i + 2);  // skip the CRC at 1A02h
        EXPECT_EQ(fr5994.readByte(adr), expected[i]) << std::hex << adr;
    }
    DeviceOptions o;
    o.deviceId = 0x82EA;
    o.hwRevision = 0x18;
    o.lotId = {1, 2, 3, 4};
    SimDevice fr6047(o);
    EXPECT_EQ(fr6047.read16(0x1A04), 0x82EA);
    EXPECT_EQ(fr6047.readByte(0x1A06), 0x18);
    EXPECT_EQ(fr6047.readByte(0x1A0D), 4);
    EXPECT_NE(fr6047.read16(0x1A02), fr5994.read16(0x1A02));
}

TEST(SimDevice, CrcModuleTakesWordsAndBytes) {
    SimDevice dev;
    dev.write16(0x0154, 0xFFFF);  // CRCINIRES: seed
    for (uint16_t w : std::vector<uint16_t>{0x3231, 0x3433, 0x3635, 0x3837}) dev.write16(0x0150, w);  // CRCDI
    EXPECT_EQ(dev.read16(0x0154), 0xA9EF);
    EXPECT_EQ(dev.read16(0x0156), bitReverse16(0xA9EF));  // CRCRESR
    EXPECT_EQ(dev.read16(0x0150), 0x3837);

    // "123456789" byte by byte: CRCDI_L bit 0 first, CRCDIRB_L bit 7 first.
    dev.writeByte(0x0154, 0xFF);
    dev.writeByte(0x0155, 0xFF);
    for (char ch : std::string("123456789")) dev.writeByte(0x0150, static_cast<uint8_t>(ch));
    EXPECT_EQ(dev.read16(0x0154), 0x89F6);
    EXPECT_EQ(dev.read16(0x0156), 0x6F91);
    dev.write16(0x0154, 0xFFFF);
    for (char ch : std::string("123456789")) dev.writeByte(0x0152, static_cast<uint8_t>(ch));
    EXPECT_EQ(dev.read16(0x0154), 0x29B1);

    dev.write16(0x0156, 0x0000);  // CRCRESR is read-only
    EXPECT_EQ(dev.read16(0x0154), 0x29B1);
}

struct LeaAccess {
    bool write;
    uint32_t adr;
    unsigned bytes;
    bool operator==(const LeaAccess&) const = default;
};

struct LeaLog : LeaPeripheral {
    void leaRegRead(uint32_t adr, unsigned bytes) override {
        log.push_back({false, adr, bytes});
        if (status) *status = 0x77;  // refreshes a register before it is read
    }
    void leaRegWritten(uint32_t adr, unsigned bytes) override { log.push_back({true, adr, bytes}); }
    std::vector<LeaAccess> log;
    uint8_t* status = nullptr;
};

TEST(SimDevice, LeaRegisterBlockReportsToItsEngine) {
    SimDevice dev;
    dev.write16(0x0AD0, 0x0008);  // no engine: the block stores
    EXPECT_EQ(dev.read16(0x0AD0), 0x0008);

    LeaLog lea;
    lea.status = &dev.leaRegs()[0x28];
    dev.setLeaPeripheral(&lea);
    dev.write16(0x0AD0, 0x01E0);
    dev.writeByte(0x0A85, 0x12);
    EXPECT_EQ(dev.read8(0x0AA8), 0x77);
    dev.read16(0x0A98);  // the code-memory port is the device's own
    dev.write16(0x0A9C, 0);
    EXPECT_EQ(lea.log, (std::vector<LeaAccess>{{true, 0x0AD0, 2}, {true, 0x0A85, 1}, {false, 0x0AA8, 1}}));
    EXPECT_EQ(dev.leaRegs()[0x50], 0xE0);
}

TEST(SimDevice, PortShowsBusyForItsReads) {
    DeviceOptions o;
    o.portBusyReads = 3;
    SimDevice dev(o);
    dev.write16(0x0A9C, 0x0040);
    std::vector<uint16_t> reads;
    for (int i = 0; i < 4; ++i) reads.push_back(dev.read16(0x0A9C));
    EXPECT_EQ(reads, (std::vector<uint16_t>{0x40, 0x40, 0x40, 0x00}));
}

TEST(SimDevice, PortReadsWordsAndAdvancesOnTheHighHalf) {
    SimDevice dev;
    for (size_t i = 0; i < 0x20; ++i) dev.leaCodeRom()[i] = static_cast<uint8_t>(0x10 + i);
    dev.write16(0x0A9C, 0x0005);
    dev.write16(0x0A9E, 0x0010);
    EXPECT_EQ(dev.read16(0x0A98), 0x2120);
    EXPECT_EQ(dev.read16(0x0A98), 0x2120);
    EXPECT_EQ(dev.read16(0x0A9A), 0x2322);
    EXPECT_EQ(dev.read16(0x0A9E), 0x0014);
    EXPECT_EQ(dev.read16(0x0A9A), 0x2726);

    dev.write16(0x0A9C, 0x0001);  // enabled, not advancing
    dev.write16(0x0A9E, 0x3000);  // between ROM and code RAM: nothing there
    EXPECT_EQ(dev.read16(0x0A9A), 0);
    EXPECT_EQ(dev.read16(0x0A9E), 0x3000);
}

TEST(SimDevice, PortWritesCodeRamOnly) {
    SimDevice dev;
    const std::vector<uint8_t> rom(dev.leaCodeRom().begin(), dev.leaCodeRom().begin() + 8);
    dev.write16(0x0A9C, 0x0005);
    dev.write16(0x0A9E, 0x3C08);
    dev.write16(0x0A98, 0x3412);
    EXPECT_EQ(dev.leaCodeRam()[8], 0) << "the low half waits for the high half";
    dev.write16(0x0A9A, 0x7856);
    EXPECT_EQ(std::vector<uint8_t>(dev.leaCodeRam().begin() + 8, dev.leaCodeRam().begin() + 12), hexBytes("12345678"));
    EXPECT_EQ(dev.read16(0x0A9E), 0x3C0C);

    dev.write16(0x0A9E, 0x0000);
    dev.write16(0x0A98, 0xFFFF);
    dev.write16(0x0A9A, 0xFFFF);
    EXPECT_EQ(std::vector<uint8_t>(dev.leaCodeRom().begin(), dev.leaCodeRom().begin() + 8), rom);
}

// The debugger reads and writes the LEA register block byte by byte over the
// link; with the port idle that moves nothing.
TEST(SimDevice, IdlePortIsPlainStorage) {
    SimDevice dev;
    dev.write16(0x0A9C, 0x0005);
    dev.write16(0x0A9E, 0x3C00);
    dev.write16(0x0A9C, 0x0000);
    for (uint32_t a = 0x0A98; a < 0x0AA0; a += 2) dev.write16(a, static_cast<uint16_t>(a));
    for (uint32_t a = 0x0A88; a < 0x0AD4; ++a) dev.readByte(a);
    EXPECT_EQ(dev.read16(0x0A9A), 0x0A9A);
    EXPECT_EQ(dev.read16(0x0A9E), 0x0A9E);
    EXPECT_EQ(dev.leaCodeRam()[0], 0);
}

TEST(SimDevice, LoadFramChecksItsRange) {
    SimDevice dev;
    const std::vector<uint8_t> two{1, 2};
    EXPECT_THROW(dev.loadFram(0x3FFF, two), std::out_of_range);
    EXPECT_THROW(dev.loadFram(0x43FFF, two), std::out_of_range);
    EXPECT_THROW(dev.loadFram(0xFFFFFFFF, two), std::out_of_range);
    EXPECT_EQ(dev.read8(0x43FFF), 0xFF) << "a refused image writes nothing";
    dev.loadFram(0x43FFE, two);
    EXPECT_EQ(dev.read16(0x43FFE), 0x0201);
}

TEST(SimDevice, CallRoutineUsesItsOwnStackAndReportsFailures) {
    SimDevice dev;
    TargetMachine& target = dev;
    const auto put = [&](uint32_t adr, const char* hex) {
        const auto b = hexBytes(hex);
        for (size_t i = 0; i < b.size(); ++i) target.writeByte(adr + static_cast<uint32_t>(i), b[i]);
    };
    put(0x1C10, "8241001C1001");  // MOV SP,&1C00h; RETA
    dev.cpu().setReg(Msp430xCpu::kSp, 0x1D00);
    EXPECT_TRUE(target.callRoutine(0x1C10, 100));
    EXPECT_EQ(dev.read16(0x1C00), SimDevice::kStackTop - 4);
    EXPECT_EQ(dev.read16(SimDevice::kStackTop - 4), Msp430xCpu::kReturnTrap & 0xFFFF);
    EXPECT_EQ(dev.read16(SimDevice::kStackTop - 2), Msp430xCpu::kReturnTrap >> 16);

    put(0x1C20, "FF3F");      // JMP $
    put(0x1C30, "C010");      // SWPB.B: no instruction
    put(0x1C40, "32D010001001");  // BIS #CPUOFF,SR; RETA
    const std::vector<std::pair<uint32_t, Msp430xCpu::CallResult>> failures = {
        {0x1C20, Msp430xCpu::CallResult::OutOfBudget},
        {0x1C30, Msp430xCpu::CallResult::Undecodable},
        {0x1C40, Msp430xCpu::CallResult::Sleeping},
        {0x1000, Msp430xCpu::CallResult::OutOfBudget},  // vacant memory reads as JMP $
    };
    for (auto [adr, why] : failures) {
        EXPECT_FALSE(target.callRoutine(adr, 1000)) << std::hex << adr;
        EXPECT_EQ(dev.lastCall(), why) << std::hex << adr;
    }
    EXPECT_TRUE(target.callRoutine(0x1C10, 100)) << "a sleeping CPU is woken for the next call";
}

// An LEA stand-in that completes every command at once, as the target
// program's invoke function waits for (LEAIFG bit 4 at 0AF8h).
struct InstantLea : LeaPeripheral {
    explicit InstantLea(SimDevice& d) : dev(d) {}
    void leaRegWritten(uint32_t adr, unsigned) override {
        if (adr != 0x0AD0) return;
        commands.push_back(dev.read16(0x0AD0));
        dev.leaRegs()[0x78] |= 0x10;
    }
    SimDevice& dev;
    std::vector<uint16_t> commands;
};

TEST(SimDevice, RunsTheTargetProgramsCommandStart) {
    SimDevice dev;
    dev.loadFram(kFramStart, buildTargetProgram());
    InstantLea lea(dev);
    dev.setLeaPeripheral(&lea);
    EXPECT_TRUE(dev.callRoutine(0x5A00, 10000));  // the application function that calls the invoke function
    EXPECT_EQ(lea.commands, std::vector<uint16_t>{0x0011});
    EXPECT_EQ(dev.read16(0x0AC0) & 1, 1) << "commands enabled";

    dev.setLeaPeripheral(nullptr);  // nothing completes the command: the call never returns
    dev.leaRegs()[0x78] = 0;
    EXPECT_FALSE(dev.callRoutine(0x5A00, 10000));
    EXPECT_EQ(dev.lastCall(), Msp430xCpu::CallResult::OutOfBudget);
}

}  // namespace
