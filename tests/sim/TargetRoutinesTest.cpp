// The six routines the controller downloads, run as machine code on the
// simulated device through the agent's interface (byte accesses and calls).

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <vector>

#include "sim/Crc16.h"
#include "sim/MachineSupport.h"
#include "sim/SimDevice.h"
#include "sim/TargetProgram.h"

using namespace kiv::sim;
using namespace kiv::simtest;

namespace {

constexpr uint64_t kBudget = 1'000'000;
constexpr uint32_t kParams = 0x1C00, kBuffer = 0x1D80;

struct LeaWrite {
    uint32_t adr;
    uint16_t value;
    uint64_t atInstruction;  // instructions executed before the writing one
    bool operator==(const LeaWrite&) const = default;
};

void PrintTo(const LeaWrite& w, std::ostream* os) {
    *os << std::hex << std::uppercase << w.value << "h to " << w.adr << "h after " << std::dec << w.atInstruction;
}

// Records the CPU's writes to the LEA register block.
struct LeaRecorder : LeaPeripheral {
    explicit LeaRecorder(SimDevice& d) : dev(d) {}
    void leaRegWritten(uint32_t adr, unsigned bytes) override {
        const auto regs = dev.leaRegs();
        const uint32_t k = adr - SimDevice::kLeaRegBase;
        const uint16_t v = bytes == 2 ? static_cast<uint16_t>(regs[k] | (regs[k + 1] << 8)) : regs[k];
        writes.push_back({adr, v, dev.cpu().instructionCount()});
    }
    SimDevice& dev;
    std::vector<LeaWrite> writes;
};

class TargetRoutines : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& r : {kCrcRoutine, kReadRoutine, kWriteRoutine, kPulseRoutine, kCmdEntries, kSearchRoutine}) {
            const auto bytes = hexBytes(r.hex);
            write(r.adr, bytes);
        }
    }
    void write(uint32_t adr, std::span<const uint8_t> bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) target.writeByte(adr + static_cast<uint32_t>(i), bytes[i]);
    }
    void writeWord(uint32_t adr, uint16_t w) {
        target.writeByte(adr, static_cast<uint8_t>(w));
        target.writeByte(adr + 1, static_cast<uint8_t>(w >> 8));
    }
    uint16_t readWord(uint32_t adr) {
        return static_cast<uint16_t>(target.readByte(adr) | (target.readByte(adr + 1) << 8));
    }
    uint32_t read20(uint32_t adr) { return readWord(adr) | static_cast<uint32_t>(readWord(adr + 2)) << 16; }
    std::vector<uint8_t> read(uint32_t adr, size_t n) {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < n; ++i) out.push_back(target.readByte(adr + static_cast<uint32_t>(i)));
        return out;
    }
    void params(std::array<uint16_t, 8> words) {
        for (size_t i = 0; i < words.size(); ++i) writeWord(kParams + 2 * static_cast<uint32_t>(i), words[i]);
    }
    void run(uint32_t adr) { ASSERT_TRUE(target.callRoutine(adr, kBudget)) << std::hex << adr; }
    // LEA code memory as the port sees it: ROM below 3000h, code RAM at 3C00h.
    std::vector<uint8_t> codeBytes(uint32_t leaAdr, size_t n) {
        const auto src = leaAdr < 0x3000 ? dev.leaCodeRom().subspan(leaAdr) : dev.leaCodeRam().subspan(leaAdr - 0x3C00);
        return {src.begin(), src.begin() + static_cast<std::ptrdiff_t>(n)};
    }

    SimDevice dev;
    TargetMachine& target = dev;
};

// Each routine ends where the next begins: a slip in this copy of the texts shows here.
TEST_F(TargetRoutines, TextsFillTheirPlaces) {
    const std::array routines{kCrcRoutine, kReadRoutine, kWriteRoutine, kPulseRoutine, kCmdEntries, kSearchRoutine};
    for (size_t i = 0; i + 1 < routines.size(); ++i)
        EXPECT_EQ(routines[i].adr + routines[i].hex.size() / 2, routines[i + 1].adr) << std::hex << routines[i].adr;
    EXPECT_EQ(kSearchRoutine.adr + kSearchRoutine.hex.size() / 2, 0x1D3EU);
}

struct ReadCase {
    const char* name;
    uint16_t codeAdr;
    uint32_t bufAdr;
    uint16_t words;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadRoutine : public TargetRoutines, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadRoutine, FillsTheBufferFromLeaCodeMemory) {
    const ReadCase& c = GetParam();
    for (size_t i = 0; i < dev.leaCodeRam().size(); ++i) dev.leaCodeRam()[i] = static_cast<uint8_t>(i * 7 + 3);
    const std::vector<uint8_t> fence(4, 0xEE);
    write(c.bufAdr + 4U * c.words, fence);
    params({0, c.codeAdr, static_cast<uint16_t>(c.bufAdr), static_cast<uint16_t>(c.bufAdr >> 16), c.words, 0, 0, 0});

    run(kReadRoutine.adr);

    EXPECT_EQ(read(c.bufAdr, 4U * c.words), codeBytes(c.codeAdr, 4U * c.words));
    EXPECT_EQ(read(c.bufAdr + 4U * c.words, 4), fence);
    EXPECT_EQ(readWord(0x0A9C), 0) << "port left idle";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRoutine,
    ::testing::Values(ReadCase{"RomStart", 0x0000, kBuffer, 32}, ReadCase{"RomEnd", 0x2F80, kBuffer, 32},
                      ReadCase{"CodeRam", 0x3C00, kBuffer, 32}, ReadCase{"BufferAbove64K", 0x0124, 0x12340, 5},
                      ReadCase{"NoWords", 0x0040, kBuffer, 0}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(TargetRoutines, WriteRoutineStoresIntoCodeRamOnly) {
    std::vector<uint8_t> data(64);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0xA0 + i);
    write(kBuffer, data);
    const auto before = codeBytes(0x3C00, 0x400);
    params({0, 0x3C40, kBuffer, 0, 16, 0, 0, 0});

    run(kWriteRoutine.adr);

    auto expected = before;
    std::copy(data.begin(), data.end(), expected.begin() + 0x40);
    EXPECT_EQ(codeBytes(0x3C00, 0x400), expected);
    EXPECT_EQ(readWord(0x0A9C), 0);

    // The ROM does not take writes; the routine still returns.
    const auto rom = codeBytes(0x0100, 64);
    params({0, 0x0100, kBuffer, 0, 16, 0, 0, 0});
    run(kWriteRoutine.adr);
    EXPECT_EQ(codeBytes(0x0100, 64), rom);
}

TEST_F(TargetRoutines, PulseWritesEightThenClearsTheCommandRegister) {
    LeaRecorder rec(dev);
    dev.setLeaPeripheral(&rec);
    run(kPulseRoutine.adr);
    // The clear follows the write of 8 by the write itself, 18 passes of
    // DEC and JNZ and three NOPs.
    constexpr uint64_t kGap = 1 + 18 * 2 + 3;
    ASSERT_EQ(rec.writes.size(), 2U);
    EXPECT_EQ(rec.writes[0], (LeaWrite{0x0AD0, 8, 1}));
    EXPECT_EQ(rec.writes[1], (LeaWrite{0x0AD0, 0, 1 + kGap}));
}

TEST_F(TargetRoutines, CommandEntriesCopyParameterWordZero) {
    LeaRecorder rec(dev);
    dev.setLeaPeripheral(&rec);
    params({0x01E0, 0, 0, 0, 0, 0, 0, 0});

    run(0x1CFE);
    ASSERT_EQ(rec.writes.size(), 2U);
    EXPECT_EQ(rec.writes[0].value, 0x01E0);
    EXPECT_EQ(rec.writes[1].value, 0);
    EXPECT_EQ(readWord(0x0AD0), 0);

    rec.writes.clear();
    run(0x1D0A);
    ASSERT_EQ(rec.writes.size(), 1U);
    EXPECT_EQ(rec.writes[0].adr, 0x0AD0U);
    EXPECT_EQ(rec.writes[0].value, 0x01E0);
    EXPECT_EQ(readWord(0x0AD0), 0x01E0);
}

struct SearchCase {
    const char* name;
    uint16_t value, mask;
    uint32_t start, end;
    uint32_t found;  // at or beyond end: no match
    uint16_t word;   // the word found
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class SearchRoutine : public TargetRoutines, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchRoutine, FindsTheFirstMaskedWord) {
    const SearchCase& c = GetParam();
    const std::vector<uint8_t> words = {0x11, 0x11, 0xD0, 0x0A, 0x22, 0x22, 0xD0, 0x12};  // 1111h 0AD0h 2222h 12D0h
    dev.loadFram(0x4000, words);
    dev.loadFram(0x10010, std::vector<uint8_t>{0x42, 0x42});
    dev.loadFram(0x1A000, std::vector<uint8_t>{0xEF, 0xBE});
    params({static_cast<uint16_t>(c.start), static_cast<uint16_t>(c.start >> 16), static_cast<uint16_t>(c.end),
            static_cast<uint16_t>(c.end >> 16), static_cast<uint16_t>(c.value & c.mask), 0, c.mask, 0});

    run(kSearchRoutine.adr);

    EXPECT_EQ(read20(kParams), c.found);
    if (c.found < c.end) {
        EXPECT_EQ(readWord(kParams + 4), c.word);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchRoutine,
    ::testing::Values(SearchCase{"FirstWord", 0x1111, 0xFFFF, 0x4000, 0x4100, 0x4000, 0x1111},
                      SearchCase{"LaterWord", 0x0AD0, 0xFFFF, 0x4000, 0x4100, 0x4002, 0x0AD0},
                      SearchCase{"Masked", 0x12D0, 0xFF00, 0x4000, 0x4100, 0x4006, 0x12D0},
                      SearchCase{"LowByteMask", 0x00D0, 0x00FF, 0x4000, 0x4100, 0x4002, 0x0AD0},
                      SearchCase{"NoneGivesTheEnd", 0x7777, 0xFFFF, 0x4000, 0x4100, 0x4100, 0},
                      SearchCase{"NoneGivesTheFirstAddressBeyondAnOddEnd", 0x7777, 0xFFFF, 0x4000, 0x4101, 0x4102, 0},
                      SearchCase{"Across64K", 0x4242, 0xFFFF, 0xFFF0, 0x10100, 0x10010, 0x4242},
                      SearchCase{"Above64K", 0xBEEF, 0xFFFF, 0x19F00, 0x1A100, 0x1A000, 0xBEEF}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(TargetRoutines, CrcRoutineGivesTheCrcModulesSignature) {
    // The worked value: seed FFFFh, the words 3231h 3433h 3635h 3837h.
    dev.loadFram(0x4000, hexBytes("3132333435363738"));
    params({0xFFFF, 0, 0x4000, 0, 4, 0, 0, 0});
    run(kCrcRoutine.adr);
    EXPECT_EQ(read20(kParams + 12), 0xA9EFU);

    // Authenticate's two runs over a filled FRAM.
    uint32_t x = 12345;
    for (auto& b : dev.fram()) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
    const auto crcOver = [&](uint32_t adr, size_t words) {
        std::vector<uint16_t> w;
        for (size_t i = 0; i < words; ++i) w.push_back(readWord(adr + 2 * static_cast<uint32_t>(i)));
        return crcOfWords(0, w);
    };
    params({0, 0, 0x0000, 0x0001, 0x800, 0, 0, 0});
    run(kCrcRoutine.adr);
    EXPECT_EQ(readWord(kParams + 12), crcOver(0x10000, 0x800));
    params({0, 0, 0x4000, 0, 0x90, 0, 0, 0});
    run(kCrcRoutine.adr);
    EXPECT_EQ(readWord(kParams + 12), crcOver(0x4000, 0x90));

    // The descriptor's CRC field covers its words from 1A04h on.
    params({0xFFFF, 0, 0x1A04, 0, (0x1B00 - 0x1A04) / 2, 0, 0, 0});
    run(kCrcRoutine.adr);
    EXPECT_EQ(readWord(kParams + 12), readWord(0x1A02));
}

// The synthetic target program: the CRC routine on this device gives what the
// controller expects of it, and only of the genuine one.
TEST_F(TargetRoutines, CrcRoutineAuthenticatesTheTargetProgram) {
    for (const bool authentic : {true, false}) {
        dev.loadFram(kFramStart, buildTargetProgram(authentic));
        for (const CrcRange& r : kAuthRanges) {
            params({0, 0, static_cast<uint16_t>(r.start), static_cast<uint16_t>(r.start >> 16),
                    static_cast<uint16_t>(r.words), 0, 0, 0});
            run(kCrcRoutine.adr);
            const bool genuine = authentic || r.start != kAuthRanges[1].start;
            EXPECT_EQ(readWord(kParams + 12) == r.expected, genuine) << std::hex << r.start << (authentic ? "" : " altered");
        }
    }
}

}  // namespace
