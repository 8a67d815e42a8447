#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "sim/MachineSupport.h"
#include "sim/Msp430xCpu.h"

using kiv::sim::Msp430xCpu;
using kiv::simtest::FlatBus;

namespace {

constexpr unsigned PC = 0, SP = 1, SR = 2;
constexpr uint32_t C = 0x001, Z = 0x002, N = 0x004, V = 0x100;

using Regs = std::vector<std::pair<unsigned, uint32_t>>;
using Words = std::vector<std::pair<uint32_t, uint16_t>>;

// One program at `at`, run for `steps` instructions. PC after the run is
// checked against the end of the code unless `after` names R0.
struct CpuCase {
    const char* name = "";
    std::vector<uint16_t> code = {};
    Regs before = {};
    Words memBefore = {};
    Regs after = {};
    Words memAfter = {};
    unsigned steps = 1;
    uint32_t at = 0x4400;
};

void PrintTo(const CpuCase& c, std::ostream* os) { *os << c.name; }

class CpuTable : public ::testing::TestWithParam<CpuCase> {};

TEST_P(CpuTable, ExecutesWithItsEffects) {
    const CpuCase& c = GetParam();
    FlatBus bus;
    Msp430xCpu cpu(bus);
    for (size_t i = 0; i < c.code.size(); ++i) bus.write16(c.at + 2 * static_cast<uint32_t>(i), c.code[i]);
    cpu.setReg(PC, c.at);
    cpu.setReg(SP, 0x2C00);
    for (auto [r, v] : c.before) cpu.setReg(r, v);
    for (auto [a, w] : c.memBefore) bus.write16(a, w);

    for (unsigned i = 0; i < c.steps; ++i) ASSERT_EQ(cpu.step(), Msp430xCpu::StepResult::Executed) << "step " << i;

    bool pcChecked = false;
    for (auto [r, v] : c.after) {
        EXPECT_EQ(cpu.reg(r), v) << std::hex << std::uppercase << "R" << r;
        pcChecked |= r == PC;
    }
    if (!pcChecked) {
        EXPECT_EQ(cpu.reg(PC), c.at + 2 * c.code.size()) << "instruction length";
    }
    for (auto [a, w] : c.memAfter) EXPECT_EQ(bus.read16(a), w) << std::hex << std::uppercase << "word at " << a;
    EXPECT_EQ(cpu.instructionCount(), c.steps);
}

INSTANTIATE_TEST_SUITE_P(
    DoubleOperand, CpuTable,
    ::testing::Values(
        CpuCase{"MovWordToRegisterClearsBits19to16", {0x403F, 0x1234}, {{15, 0xABCDE}}, {}, {{15, 0x01234}}},
        CpuCase{"MovByteToRegisterClearsBits19to8", {0x407F, 0x01A5}, {{15, 0xABCDE}}, {}, {{15, 0x000A5}}},
        CpuCase{"AddSignedOverflow", {0x5405}, {{4, 1}, {5, 0x7FFF}}, {}, {{5, 0x8000}, {SR, N | V}}},
        CpuCase{"AddCarryOutAndZero", {0x5405}, {{4, 1}, {5, 0xFFFF}}, {}, {{5, 0}, {SR, C | Z}}},
        CpuCase{"AddByte", {0x5445}, {{4, 0x80}, {5, 0x80}}, {}, {{5, 0}, {SR, C | Z | V}}},
        CpuCase{"AddxAddressWord", {0x1800, 0x5445}, {{4, 1}, {5, 0x7FFFF}}, {}, {{5, 0x80000}, {SR, N | V}}},
        CpuCase{"SubBorrowClearsCarry", {0x8405}, {{4, 7}, {5, 5}}, {}, {{5, 0xFFFE}, {SR, N}}},
        CpuCase{"SubNoBorrowSetsCarry", {0x8405}, {{4, 5}, {5, 7}}, {}, {{5, 2}, {SR, C}}},
        CpuCase{"SubSignedOverflow", {0x8405}, {{4, 1}, {5, 0x8000}}, {}, {{5, 0x7FFF}, {SR, C | V}}},
        CpuCase{"CmpEqualLeavesDestination", {0x9405}, {{4, 0x1234}, {5, 0x1234}}, {}, {{5, 0x1234}, {SR, C | Z}}},
        CpuCase{"AddcAddsCarry", {0x6405}, {{4, 1}, {5, 1}, {SR, C}}, {}, {{5, 3}, {SR, 0}}},
        CpuCase{"SubcSubtractsBorrow", {0x7405}, {{4, 3}, {5, 5}, {SR, 0}}, {}, {{5, 1}, {SR, C}}},
        CpuCase{"DaddDecimalCarry", {0xA405}, {{4, 0x0001}, {5, 0x9999}}, {}, {{5, 0}, {SR, C | Z}}},
        CpuCase{"DaddDigitCarry", {0xA405}, {{4, 0x0001}, {5, 0x0199}, {SR, C}}, {}, {{5, 0x0201}, {SR, 0}}},
        CpuCase{"BitSetsCarryWhenNotZero", {0xB405}, {{4, 0x40}, {5, 0x41}}, {}, {{5, 0x41}, {SR, C}}},
        CpuCase{"And", {0xF405}, {{4, 0x8001}, {5, 0xFF00}}, {}, {{5, 0x8000}, {SR, N | C}}},
        CpuCase{"BicBisLeaveFlags", {0xC405, 0xD406}, {{4, 0x00F0}, {5, 0x0FFF}, {6, 0x0001}, {SR, C | Z | N | V}}, {},
                {{5, 0x0F0F}, {6, 0x00F1}, {SR, C | Z | N | V}}, {}, 2},
        CpuCase{"XorOverflowWhenBothNegative", {0xE405}, {{4, 0x8000}, {5, 0x8001}}, {}, {{5, 0x0001}, {SR, C | V}}},
        CpuCase{"ConstantGenerators",
                {0x4304, 0x4315, 0x4326, 0x4227, 0x4238, 0x4339, 0x437A, 0x1800, 0x437B},
                {{4, 9}, {5, 9}, {6, 9}, {7, 9}, {8, 9}, {9, 9}, {10, 9}, {11, 9}},
                {},
                {{4, 0}, {5, 1}, {6, 2}, {7, 4}, {8, 8}, {9, 0xFFFF}, {10, 0xFF}, {11, 0xFFFFF}},
                {},
                8},
        CpuCase{"SourcePcIsPastTheOpcodeWord", {0x4005, 0x4082, 0x1C00}, {}, {}, {{5, 0x4402}}, {{0x1C00, 0x4404}}, 2},
        CpuCase{"IndexedToIndexed", {0x4596, 0x0002, 0x0004}, {{5, 0x1C00}, {6, 0x1C10}}, {{0x1C02, 0xBEEF}}, {},
                {{0x1C14, 0xBEEF}}},
        CpuCase{"ByteStoreTouchesOneByte", {0x45C2, 0x1C01}, {{5, 0x1AB}}, {{0x1C00, 0x1234}}, {}, {{0x1C00, 0xAB34}}},
        CpuCase{"WriteToR3IsDropped", {0x4033, 0x0005}, {}, {}, {{3, 0}}}));

// The MSP430 indexed rule, and the 20-bit one of the X instructions.
INSTANTIATE_TEST_SUITE_P(
    Addressing, CpuTable,
    ::testing::Values(
        CpuCase{"IndexWrapsAt16BitsBelow64K", {0x4F16, 0xFFFC}, {{15, 0x1D84}}, {{0x1D80, 0x1111}}, {{6, 0x1111}}},
        CpuCase{"IndexSignExtendsAbove64K", {0x4F16, 0xFFFC}, {{15, 0x12344}}, {{0x12340, 0x2222}}, {{6, 0x2222}}},
        CpuCase{"IndexSumStaysBelow64K", {0x4F16, 0x0020}, {{15, 0xFFF0}}, {{0x0010, 0x4444}, {0x10010, 0x3333}},
                {{6, 0x4444}}},
        CpuCase{"XIndexHas20Bits", {0x18C0, 0x4516, 0x0002}, {{5, 0x02340}}, {{0x12342, 0xBEEF}}, {{6, 0xBEEF}}},
        CpuCase{"XSymbolicHas20BitIndex", {0x18C0, 0x4016, 0x0010}, {}, {{0x14414, 0x7777}}, {{6, 0x7777}}},
        CpuCase{"SymbolicBelow64K", {0x4016, 0x0010}, {}, {{0x4412, 0x5555}}, {{6, 0x5555}}},
        CpuCase{"SymbolicAbove64KSignExtends", {0x4016, 0xFFFE}, {}, {}, {{6, 0x4016}}, {}, 1, 0x12340},
        CpuCase{"ByteAutoIncrementStepsOne", {0x4576}, {{5, 0x1C01}}, {{0x1C00, 0x7F00}}, {{5, 0x1C02}, {6, 0x7F}}},
        CpuCase{"ByteAutoIncrementOnSpStepsTwo", {0x4176}, {{SP, 0x1C00}}, {{0x1C00, 0x0042}}, {{SP, 0x1C02}, {6, 0x42}}},
        CpuCase{"AddressWordAutoIncrementStepsFour", {0x1800, 0x4576}, {{5, 0x1C00}}, {{0x1C00, 0x5678}, {0x1C02, 0xFFF3}},
                {{5, 0x1C04}, {6, 0x35678}}},
        CpuCase{"BisxAReadsFourBytes", {0x1800, 0xD25F, 0x1C04}, {{15, 0x10000}}, {{0x1C04, 0x1D80}, {0x1C06, 0xFFF1}},
                {{15, 0x11D80}}},
        CpuCase{"MovxAImmediateWritesFourBytes", {0x1800, 0x40F2, 0x0040, 0x0A9C}, {}, {{0x0A9E, 0x1234}}, {},
                {{0x0A9C, 0x0040}, {0x0A9E, 0x0000}}},
        CpuCase{"MovxAImmediateTakesBits19to16", {0x1A80, 0x4075, 0x1234}, {}, {}, {{5, 0x51234}}},
        CpuCase{"PushxTakesItsAddressBits19to16FromTheSourceField", {0x18C0, 0x1212, 0x2346}, {}, {{0x12346, 0xCAFE}},
                {{SP, 0x2BFE}}, {{0x2BFE, 0xCAFE}}}));

INSTANTIATE_TEST_SUITE_P(
    Repetition, CpuTable,
    ::testing::Values(
        CpuCase{"RlaxARepeated16Times", {0x180F, 0x5F4F}, {{15, 0x0000A}}, {}, {{15, 0xA0000}, {SR, N | V}}},
        CpuCase{"RepeatCountFromRegister", {0x1884, 0x5545}, {{4, 0x13}, {5, 1}}, {}, {{5, 16}}},
        CpuCase{"RrcxUsesCarry", {0x1840, 0x1005}, {{5, 0x8001}, {SR, C}}, {}, {{5, 0xC000}, {SR, N | C}}},
        CpuCase{"ZeroCarryMakesRrux", {0x1940, 0x1005}, {{5, 0x8001}, {SR, C}}, {}, {{5, 0x4000}, {SR, C}}}));

INSTANTIATE_TEST_SUITE_P(
    SingleOperand, CpuTable,
    ::testing::Values(
        CpuCase{"RraKeepsSign", {0x1105}, {{5, 0x8001}}, {}, {{5, 0xC000}, {SR, N | C}}},
        CpuCase{"RraByte", {0x1145}, {{5, 0x181}}, {}, {{5, 0xC0}, {SR, N | C}}},
        CpuCase{"SwpbClearsBits19to16", {0x1085}, {{5, 0x51234}}, {}, {{5, 0x03412}}},
        CpuCase{"SwpbxAKeepsBits19to16", {0x1800, 0x1085}, {{5, 0x51234}}, {}, {{5, 0x53412}}},
        CpuCase{"SxtRegisterFillsBits19to8", {0x1185}, {{5, 0x00080}}, {}, {{5, 0xFFF80}, {SR, N | C}}},
        CpuCase{"SxtPositive", {0x1185}, {{5, 0x1207F}}, {}, {{5, 0x0007F}, {SR, C}}},
        CpuCase{"SxtMemoryWord", {0x1192, 0x1C00}, {}, {{0x1C00, 0x0080}}, {{SR, N | C}}, {{0x1C00, 0xFF80}}},
        CpuCase{"PushWord", {0x1205}, {{5, 0x5ABCD}}, {}, {{SP, 0x2BFE}}, {{0x2BFE, 0xABCD}}},
        CpuCase{"PushByteMovesSpByTwo", {0x1245}, {{5, 0x1CD}}, {{0x2BFE, 0x1111}}, {{SP, 0x2BFE}}, {{0x2BFE, 0x11CD}}},
        CpuCase{"PushxAddressWord", {0x1800, 0x1245}, {{5, 0x5ABCD}}, {}, {{SP, 0x2BFC}}, {{0x2BFC, 0xABCD}, {0x2BFE, 0x0005}}},
        CpuCase{"PopxAddressWord", {0x1800, 0x4176}, {{SP, 0x2BFC}}, {{0x2BFC, 0xABCD}, {0x2BFE, 0x0005}},
                {{SP, 0x2C00}, {6, 0x5ABCD}}},
        CpuCase{"CallPushesSixteenBits", {0x12B0, 0x4500}, {}, {}, {{PC, 0x4500}, {SP, 0x2BFE}}, {{0x2BFE, 0x4404}}},
        CpuCase{"Ret", {0x4130}, {{SP, 0x2BFE}}, {{0x2BFE, 0x4500}}, {{PC, 0x4500}, {SP, 0x2C00}}},
        CpuCase{"RetiTakesPcBits19to16FromSr", {0x1300}, {{SP, 0x2BFC}}, {{0x2BFC, 0x1105}, {0x2BFE, 0x2340}},
                {{PC, 0x12340}, {SR, 0x105}, {SP, 0x2C00}}}));

INSTANTIATE_TEST_SUITE_P(
    CallaReta, CpuTable,
    ::testing::Values(
        CpuCase{"CallaImmediateStacksHighWordAbove", {0x13B0, 0x4400}, {}, {},
                {{PC, 0x04400}, {SP, 0x2BFC}}, {{0x2BFC, 0x2344}, {0x2BFE, 0x0001}}, 1, 0x12340},
        CpuCase{"Reta", {0x0110}, {{SP, 0x2BFC}}, {{0x2BFC, 0x2344}, {0x2BFE, 0x0001}}, {{PC, 0x12344}, {SP, 0x2C00}}},
        CpuCase{"CallaRegister", {0x1345}, {{5, 0x12344}}, {}, {{PC, 0x12344}}, {{0x2BFC, 0x4402}}},
        CpuCase{"CallaIndexed", {0x1355, 0xFFFE}, {{5, 0x1C02}}, {{0x1C00, 0x2344}, {0x1C02, 0x0001}}, {{PC, 0x12344}}},
        CpuCase{"CallaIndirect", {0x1365}, {{5, 0x1C00}}, {{0x1C00, 0x2344}, {0x1C02, 0x0001}}, {{PC, 0x12344}, {5, 0x1C00}}},
        CpuCase{"CallaIndirectIncrementsByFour", {0x1375}, {{5, 0x1C00}}, {{0x1C00, 0x2344}, {0x1C02, 0x0001}},
                {{PC, 0x12344}, {5, 0x1C04}}},
        CpuCase{"CallaAbsolute20", {0x1381, 0x0000}, {}, {{0x10000, 0x2344}, {0x10002, 0x0001}}, {{PC, 0x12344}}},
        CpuCase{"CallaSymbolic", {0x1390, 0x0010}, {}, {{0x4412, 0x2344}, {0x4414, 0x0001}}, {{PC, 0x12344}}}));

INSTANTIATE_TEST_SUITE_P(
    PushmPopm, CpuTable,
    ::testing::Values(
        CpuCase{"PushmAPushesHighestFirst", {0x142F}, {{13, 0x10D0D}, {14, 0x20E0E}, {15, 0x30F0F}}, {}, {{SP, 0x2BF4}},
                {{0x2BF4, 0xD0D}, {0x2BF6, 1}, {0x2BF8, 0xE0E}, {0x2BFA, 2}, {0x2BFC, 0xF0F}, {0x2BFE, 3}}},
        CpuCase{"PopmANamesTheLowestRegister", {0x162D}, {{SP, 0x2BF4}},
                {{0x2BF4, 0xD0D}, {0x2BF6, 1}, {0x2BF8, 0xE0E}, {0x2BFA, 2}, {0x2BFC, 0xF0F}, {0x2BFE, 3}},
                {{SP, 0x2C00}, {13, 0x10D0D}, {14, 0x20E0E}, {15, 0x30F0F}}},
        CpuCase{"PushmWord", {0x1515}, {{4, 0x14444}, {5, 0x15555}}, {}, {{SP, 0x2BFC}}, {{0x2BFC, 0x4444}, {0x2BFE, 0x5555}}},
        CpuCase{"PopmWordClearsBits19to16", {0x1714}, {{SP, 0x2BFC}, {4, 0xFFFFF}, {5, 0xFFFFF}},
                {{0x2BFC, 0x4444}, {0x2BFE, 0x5555}}, {{4, 0x4444}, {5, 0x5555}, {SP, 0x2C00}}}));

INSTANTIATE_TEST_SUITE_P(
    Rotations, CpuTable,
    ::testing::Values(
        CpuCase{"RrcmA4", {0x0C45}, {{5, 0x0001F}, {SR, C}}, {}, {{5, 0xF0001}, {SR, N | C}}},
        CpuCase{"RrcmW4", {0x0C55}, {{5, 0xA001F}}, {}, {{5, 0x0E001}, {SR, N | C}}},
        CpuCase{"RramA2", {0x0546}, {{6, 0x80004}}, {}, {{6, 0xE0001}, {SR, N}}},
        CpuCase{"RlamW3", {0x0A57}, {{7, 0x12001}}, {}, {{7, 0x00008}, {SR, C}}},
        CpuCase{"RrumA1", {0x0348}, {{8, 0x80001}, {SR, C}}, {}, {{8, 0x40000}, {SR, C}}}));

INSTANTIATE_TEST_SUITE_P(
    AddressInstructions, CpuTable,
    ::testing::Values(
        CpuCase{"MovaImmediateLeavesFlags", {0x0185, 0x2345}, {{SR, C | Z | N | V}}, {}, {{5, 0x12345}, {SR, C | Z | N | V}}},
        CpuCase{"MovaIndirect", {0x0506}, {{5, 0x1C00}}, {{0x1C00, 0x5678}, {0x1C02, 0xFFF3}}, {{6, 0x35678}, {5, 0x1C00}}},
        CpuCase{"MovaIndirectIncrement", {0x0516}, {{5, 0x1C00}}, {{0x1C00, 0x5678}, {0x1C02, 0x0003}},
                {{6, 0x35678}, {5, 0x1C04}}},
        CpuCase{"MovaAbsolute20", {0x0126, 0x0000}, {}, {{0x10000, 0x5678}, {0x10002, 0x0003}}, {{6, 0x35678}}},
        CpuCase{"MovaNegativeIndex", {0x0536, 0xFFFE}, {{5, 0x1C02}}, {{0x1C00, 0x5678}, {0x1C02, 0x0003}}, {{6, 0x35678}}},
        CpuCase{"MovaToAbsolute20", {0x0661, 0x0000}, {{6, 0x35678}}, {{0x10002, 0xFFFF}}, {},
                {{0x10000, 0x5678}, {0x10002, 0x0003}}},
        CpuCase{"MovaToIndexed", {0x0675, 0x0004}, {{6, 0x35678}, {5, 0x1C00}}, {}, {}, {{0x1C04, 0x5678}, {0x1C06, 0x0003}}},
        CpuCase{"CmpaBorrowAndSignOnBit19", {0x0EDF}, {{14, 0x12000}, {15, 0x11000}}, {}, {{15, 0x11000}, {SR, N}}},
        CpuCase{"CmpaEqual", {0x0EDF}, {{14, 0x12000}, {15, 0x12000}}, {}, {{SR, Z | C}}},
        CpuCase{"AddaImmediateCarriesOutOfBit19", {0x00AF, 0x0004}, {{15, 0xFFFFE}}, {}, {{15, 0x00002}, {SR, C}}},
        CpuCase{"SubaImmediate", {0x01BF, 0x0000}, {{15, 0x12345}}, {}, {{15, 0x02345}, {SR, C}}},
        CpuCase{"AddaRegister", {0x06EE}, {{6, 0x10001}, {14, 0x0FFFF}}, {}, {{14, 0x20000}, {SR, 0}}},
        // R3 and R2 as the register source of the address instructions.
        CpuCase{"IncdaAddsTwo", {0x03EF}, {{15, 0x1D30}}, {}, {{15, 0x1D32}, {SR, 0}}},
        CpuCase{"DecdaSubtractsTwo", {0x03FF}, {{15, 0x10000}}, {}, {{15, 0x0FFFE}, {SR, C}}},
        CpuCase{"AddaR2AddsFour", {0x02EF}, {{15, 0x1D30}}, {}, {{15, 0x1D34}}},
        CpuCase{"SubaR2SubtractsFour", {0x02FF}, {{15, 0x1D30}}, {}, {{15, 0x1D2C}}},
        CpuCase{"Clra", {0x03C5}, {{5, 0x12345}}, {}, {{5, 0}}},
        CpuCase{"Tsta", {0x03D5}, {{5, 0x80000}}, {}, {{5, 0x80000}, {SR, N | C}}}));

INSTANTIATE_TEST_SUITE_P(
    Jumps, CpuTable,
    ::testing::Values(
        CpuCase{"JneTakenWhenNotZero", {0x2003}, {{SR, 0}}, {}, {{PC, 0x4408}}},
        CpuCase{"JneNotTakenWhenZero", {0x2003}, {{SR, Z}}, {}, {{PC, 0x4402}}},
        CpuCase{"JeqTaken", {0x2403}, {{SR, Z}}, {}, {{PC, 0x4408}}},
        CpuCase{"JncNotTakenWithCarry", {0x2BF5}, {{SR, C}}, {}, {{PC, 0x4402}}},
        CpuCase{"JncTakenBackwards", {0x2BF5}, {{SR, 0}}, {}, {{PC, 0x43EC}}},
        CpuCase{"JcTaken", {0x2C03}, {{SR, C}}, {}, {{PC, 0x4408}}},
        CpuCase{"JnTaken", {0x3003}, {{SR, N}}, {}, {{PC, 0x4408}}},
        CpuCase{"JgeTakenWhenNEqualsV", {0x3403}, {{SR, N | V}}, {}, {{PC, 0x4408}}},
        CpuCase{"JgeNotTakenWhenNDiffersFromV", {0x3403}, {{SR, N}}, {}, {{PC, 0x4402}}},
        CpuCase{"JlTakenWhenNDiffersFromV", {0x3803}, {{SR, V}}, {}, {{PC, 0x4408}}},
        CpuCase{"JmpToItself", {0x3FFF}, {}, {}, {{PC, 0x4400}}},
        CpuCase{"JmpKeeps20BitPc", {0x3C01}, {}, {}, {{PC, 0x12344}}, {}, 1, 0x12340}));

// Word sequences that are no instruction: the CPU stops and changes nothing.
TEST(Msp430xCpu, UndecodableWordsStopWithoutEffect) {
    const std::vector<std::vector<uint16_t>> sequences = {
        {0x1301},          // RETI with operand bits
        {0x10C5},          // SWPB.B
        {0x11C5},          // SXT.B
        {0x12C5},          // CALL.B
        {0x13A0, 0x0000},  // CALLA, no such form
        {0x13C5},          // CALLA, no such form
        {0x1800, 0x2000},  // extension word before a jump
        {0x1800, 0x1285},  // ... before CALL
        {0x1800, 0x1300},  // ... before RETI
        {0x1800, 0x13B0},  // ... before CALLA
        {0x1800, 0x0110},  // ... before an address instruction
        {0x1800, 0x1400},  // ... before PUSHM
        {0x1800, 0x1800},  // two extension words
        {0x1800, 0x4005},  // A/L=0, B/W=0 is reserved
        {0x1840, 0x10C5},  // SWPBX with B/W=1
        {0x14F0},          // PUSHM.A #16, R0: below R0
        {0x17F1},          // POPM.W #16, R1: beyond R15
    };
    for (const auto& words : sequences) {
        FlatBus bus;
        Msp430xCpu cpu(bus);
        for (size_t i = 0; i < words.size(); ++i) bus.write16(0x4400 + 2 * static_cast<uint32_t>(i), words[i]);
        cpu.setReg(PC, 0x4400);
        cpu.setReg(SP, 0x2C00);
        cpu.setReg(5, 0x12345);
        EXPECT_EQ(cpu.step(), Msp430xCpu::StepResult::Undecodable) << std::hex << words[0];
        EXPECT_EQ(cpu.reg(PC), 0x4400U);
        EXPECT_EQ(cpu.reg(SP), 0x2C00U);
        EXPECT_EQ(cpu.reg(5), 0x12345U);
        EXPECT_EQ(cpu.faultAdr(), 0x4400U);
        EXPECT_EQ(cpu.instructionCount(), 0U);
    }
}

TEST(Msp430xCpu, CallRunsToTheReturnOrItsBudget) {
    FlatBus bus;
    Msp430xCpu cpu(bus);
    const std::vector<uint16_t> code = {
        0x4315, 0x0110,  // 4400h: MOV #1,R5; RETA
        0x3FFF,          // 4404h: JMP $
        0x4315, 0x1303,  // 4406h: MOV #1,R5; no instruction
        0xD032, 0x0010,  // 440Ah: BIS #CPUOFF,SR
    };
    for (size_t i = 0; i < code.size(); ++i) bus.write16(0x4400 + 2 * static_cast<uint32_t>(i), code[i]);

    cpu.setReg(SP, 0x2C00);
    EXPECT_EQ(cpu.call(0x4400, 10), Msp430xCpu::CallResult::Returned);
    EXPECT_EQ(cpu.reg(5), 1U);
    EXPECT_EQ(cpu.reg(SP), 0x2C00U);
    EXPECT_EQ(cpu.instructionCount(), 2U);

    cpu.setReg(SP, 0x2C00);
    EXPECT_EQ(cpu.call(0x4404, 1000), Msp430xCpu::CallResult::OutOfBudget);
    EXPECT_EQ(cpu.instructionCount(), 1002U);

    cpu.setReg(SP, 0x2C00);
    EXPECT_EQ(cpu.call(0x4406, 1000), Msp430xCpu::CallResult::Undecodable);
    EXPECT_EQ(cpu.faultAdr(), 0x4408U);

    cpu.setReg(SP, 0x2C00);
    EXPECT_EQ(cpu.call(0x440A, 1000), Msp430xCpu::CallResult::Sleeping);
    EXPECT_EQ(cpu.step(), Msp430xCpu::StepResult::Sleeping);
}

// Whatever the words, the CPU keeps its register invariants, and a word
// sequence it cannot execute leaves PC and SP where they were.
TEST(Msp430xCpu, RandomWordsKeepRegisterInvariants) {
    std::mt19937 rng(20240611);
    FlatBus bus;
    for (auto& b : bus.mem) b = static_cast<uint8_t>(rng());
    Msp430xCpu cpu(bus);
    unsigned undecodable = 0;
    for (unsigned i = 0; i < 200000; ++i) {
        const uint32_t pc = cpu.reg(PC), sp = cpu.reg(SP);
        const auto result = cpu.step();
        if (result != Msp430xCpu::StepResult::Executed) {
            if (result == Msp430xCpu::StepResult::Undecodable) {
                ++undecodable;
                ASSERT_EQ(cpu.reg(PC), pc);
                ASSERT_EQ(cpu.reg(SP), sp);
            }
            for (unsigned r = 0; r < 16; ++r) cpu.setReg(r, static_cast<uint32_t>(rng()));
        }
        for (unsigned r = 0; r < 16; ++r) ASSERT_LE(cpu.reg(r), 0xFFFFFU);
        ASSERT_EQ(cpu.reg(PC) & 1, 0U);
        ASSERT_EQ(cpu.reg(SP) & 1, 0U);
        ASSERT_EQ(cpu.reg(3), 0U);
        ASSERT_EQ(cpu.reg(SR) & ~0x1FFU, 0U);
    }
    EXPECT_GT(undecodable, 0U);  // the random words did reach the reserved forms
}

}  // namespace
