// The simulated LEA as the controller reaches it: commands started, held,
// stepped and run through the target routines the agent calls, their results
// read back over the link.
#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>

#include "debugger/DebugRun.h"
#include "sim/LeaRom.h"
#include "sim/LeaRomAsm.h"
#include "tests/sim/LeaSupport.h"

using namespace kiv::sim::leaasm;
using kiv::simtest::LeaRig;
using kiv::simtest::Words;
namespace dbg = kiv::debugger;

namespace {

constexpr uint16_t kRamCmd = 0x01E0;  // the command at 3C00h
constexpr uint8_t kHeld = 0x11, kFinished = 0x20, kPcOutside = 0x22, kUnknown = 0x24, kOutOfRange = 0x26,
                  kRunLimit = 0x28, kAbandoned = 0x2A;

// Inputs with the edge values of 16-bit arithmetic in both lanes.
const Words kX = {0x80008000, 0x7FFF7FFF, 0x00017FFF, 0xFFFF8000, 0x12345678, 0xEDCBA988, 0x40000001, 0x7FFFFFFF,
                  0x0000C000, 0x7FFFFFFF, 0x00000003, 0xFFFFFFFD};
const Words kB = {0x80008000, 0x00010001, 0x7FFF8000, 0x0001FFFF, 0x11111111, 0x89ABCDEF, 0xC0004000, 0x00000002};
const Words kCoef = {0x00004000, 0x0000C000, 0x00008000, 0x00007FFF};

// A fresh RAM with the inputs at 0B10h (x), 0B30h (b), 0B50h (taps), the
// parameter block at 0B60h and a marked output area at 0B80h.
Words sampleRam(const Words& params) {
    Words ram(kiv::simtest::kLeaRamWords, 0);
    const auto put = [&](uint16_t at, const Words& w) { std::copy(w.begin(), w.end(), ram.begin() + (at - 0x0B00)); };
    put(0x0B10, kX);
    put(0x0B30, kB);
    put(0x0B50, kCoef);
    put(0x0B60, params);
    put(0x0B80, Words(16, 0xA5A5A5A5));
    return ram;
}

struct RomCase {
    const char* name;
    uint16_t code;
    uint16_t src0;
    Words params;
};
void PrintTo(const RomCase& c, std::ostream* os) { *os << c.name; }

const RomCase kRomCases[] = {
    {"Copy", 0x10, 0x0B10, {8, 0x0B80}},
    {"Zero", 0x14, 0x0B10, {5}},
    {"Fir", 0x18, 0x0B10, {8, 4, 0x0B50, 0x0B80}},
    {"FirWithoutTaps", 0x18, 0x0B10, {3, 0, 0x0B50, 0x0B80}},
    {"Scale", 0x3C, 0x0B10, {9, 0x0B80, 0x8000}},
    {"VectorAdd", 0x40, 0x0B10, {8, 0x0B30, 0x0B80}},
    {"VectorMultiply", 0x54, 0x0B10, {8, 0x0B30, 0x0B80}},
    {"Maximum", 0x80, 0x0B10, {12, 0x0B80}},
    {"MaximumOfNothing", 0x80, 0x0B10, {0, 0x0B80}},
    {"CopyOfNothing", 0x10, 0x0B10, {0, 0x0B80}},
};

class RomCommand : public ::testing::TestWithParam<RomCase> {};

const Words& romWords(uint16_t code) {
    for (const auto& k : kiv::sim::leaRomCommands()) {
        if (k.code == code) return k.words;
    }
    throw std::out_of_range("no ROM command with this code");
}

TEST_P(RomCommand, RunsToItsResultThroughTheRunEntry) {
    const RomCase& c = GetParam();
    LeaRig t;
    const Words before = sampleRam(c.params);
    t.setLeaRam(before);
    t.run(c.code, c.src0, 0x0B60);
    EXPECT_EQ(t.status(), kFinished);
    EXPECT_EQ(kiv::simtest::outsideRegFile(t.leaRam()),
              kiv::simtest::outsideRegFile(kiv::simtest::referenceRun(c.code, before, c.src0, 0x0B60)));
}

INSTANTIATE_TEST_SUITE_P(Samples, RomCommand, ::testing::ValuesIn(kRomCases),
                         kiv::simtest::CaseName());

// The controller's own debug run: its start, single steps until it sees the
// command's end, against its full-speed run of the same code on another
// target. The command is downloaded into code RAM as the debugger does.
struct ControllerRig {
    LeaRig t;
    std::array<uint8_t, 1024> code{};
    dbg::DebugSettings settings;
    dbg::DebugRun run{t.link, t.rig.ui, code, settings};

    ControllerRig(const Words& words, const Words& ram, uint16_t src0, uint16_t src1) {
        std::fill(code.begin(), code.end(), uint8_t{0xFF});
        for (size_t i = 0; i < words.size(); ++i)
            for (size_t k = 0; k < 4; ++k) code[4 * i + k] = static_cast<uint8_t>(words[i] >> (8 * k));
        run.CodeDirty = true;
        t.setLeaRam(ram);
        dbg::setWord16(run.LeaPerRegs, dbg::per::kSrc0, src0);
        dbg::setWord16(run.LeaPerRegs, dbg::per::kSrc1, src1);
        dbg::setWord16(run.LeaPerRegs, dbg::per::kCmd, kRamCmd);
    }
    int stepToEnd() {
        run.btnStart_Click();
        int steps = 0;
        while (run.DbgRunning && steps < 500) {
            run.btnStep_Click();
            ++steps;
        }
        return steps;
    }
};

TEST_P(RomCommand, SteppedToItsEndLeavesWhatARunLeaves) {
    const RomCase& c = GetParam();
    const Words ram = sampleRam(c.params);

    ControllerRig stepped(romWords(c.code), ram, c.src0, 0x0B60);
    const int steps = stepped.stepToEnd();
    ControllerRig ran(romWords(c.code), ram, c.src0, 0x0B60);
    ran.run.DnLdEnd = 128;  // as an edit of the code would leave it
    ran.run.btnRun_Click();

    EXPECT_EQ(stepped.t.status(), kFinished);
    EXPECT_EQ(ran.t.status(), kFinished);
    EXPECT_EQ(stepped.t.leaRam(), ran.t.leaRam()) << "registers and data alike";
    EXPECT_EQ(stepped.t.regFile16(dbg::reg::kTCNt), steps) << "one instruction per pulse";
    // Copied from ROM into code RAM, the command computes what it does in ROM.
    EXPECT_EQ(kiv::simtest::outsideRegFile(ran.t.leaRam()),
              kiv::simtest::outsideRegFile(kiv::simtest::referenceRun(c.code, ram, c.src0, 0x0B60)));
}

// Expanded for single-stepping as the code memory window does it (every
// word followed by NOP.E, LOOP lengths 2L + 1) and stepped with the filler
// words hidden: the debugger moves each loop's start past the filler after
// the LOOP, and the command computes what it computes compact.
TEST_P(RomCommand, ExpandedAndSteppedWithFillersHiddenComputesTheSame) {
    const RomCase& c = GetParam();
    Words expanded;
    for (uint32_t w : romWords(c.code)) {
        expanded.push_back((w >> 16) == 0xB000 ? loop(static_cast<uint16_t>(2 * (w & 0xFFFF) + 1)) : w);
        expanded.push_back(kNopE);
    }
    const Words ram = sampleRam(c.params);
    ControllerRig stepped(expanded, ram, c.src0, 0x0B60);
    stepped.run.SupprNops = true;
    stepped.run.optSiz = 1;
    stepped.stepToEnd();
    EXPECT_EQ(stepped.t.status(), kFinished);
    EXPECT_EQ(kiv::simtest::outsideRegFile(stepped.t.leaRam()),
              kiv::simtest::outsideRegFile(kiv::simtest::referenceRun(c.code, ram, c.src0, 0x0B60)));
}

}  // namespace

namespace {

// ---- LOOP ----

struct LoopCase {
    const char* name;
    uint16_t outer, inner;
};
void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class Loops : public ::testing::TestWithParam<LoopCase> {};

// Counts inner passes in A4 and outer passes in B4, then stores BA4 at SRC0.
TEST_P(Loops, BodyRunsItsCount) {
    const LoopCase& c = GetParam();
    Program p;
    p << movImm(IR0, 1) << alu(srcToAr(0, 0)) << movImm(A(3), 1) << movLoopCount(c.outer);
    const size_t outer = p.beginLoop();
    p << kNop << movLoopCount(c.inner);
    const size_t inner = p.beginLoop();
    p << alu(addW(A(3), B(5)));  // the word after LOOP runs once per LOOP, before the loop
    p << alu(addW(A(3), A(4)));
    p.endLoop(inner);
    p << alu(addW(A(3), B(4)));
    p.endLoop(outer);
    p << par(store(4, 0, 0, Post::Inc)) << par(store(5, 0, 0, Post::Inc)) << kBrk;
    LeaRig t;
    t.code(p.words());
    t.run(kRamCmd, 0x0B00);
    EXPECT_EQ(t.status(), kFinished);
    EXPECT_EQ(t.readWords(0x2C00, 2), (Words{static_cast<uint32_t>(c.outer) << 16 | (c.outer * c.inner),
                                            static_cast<uint32_t>(c.outer) << 16}));
    EXPECT_EQ(t.regFile16(kiv::lea::reg::kLPTR), 0) << "both loops left";
}

INSTANTIATE_TEST_SUITE_P(Counts, Loops,
                         ::testing::Values(LoopCase{"OnceOnce", 1, 1}, LoopCase{"ThreeTimesFour", 3, 4},
                                           LoopCase{"InnerNever", 5, 0}, LoopCase{"OuterNever", 0, 7}),
                         kiv::simtest::CaseName());

// ---- The debug hook ----

TEST(DebugHook, ClearedCommandWordWaitsBeforeTheFirstInstruction) {
    LeaRig t;
    t.hold(kRamCmd);
    EXPECT_EQ(t.status(), kHeld);
    EXPECT_EQ(t.regFile16(dbg::reg::kPC), 0x0F00);
    EXPECT_EQ(t.regFile16(dbg::reg::kCmdWord), kRamCmd);
    EXPECT_EQ(t.readWords(0x2C00, 1)[0], 0U) << "nothing ran";
    for (int k = 0; k < 3; ++k) t.pulse();
    EXPECT_EQ(t.regFile16(dbg::reg::kTCNt), 3);
    EXPECT_EQ(t.regFile16(dbg::reg::kPC), 0x0F03);
    EXPECT_EQ(t.regFile16(dbg::reg::kAR0), 0x0B00) << "SRC0 reached AR0";
    EXPECT_EQ(t.status(), kHeld);
}

TEST(DebugHook, StandingCommandWordRunsTheCommand) {
    LeaRig t;
    t.run(kRamCmd);
    EXPECT_EQ(t.status(), kFinished);
    EXPECT_EQ(t.readWords(0x2C00, 9), (Words{1, 2, 3, 4, 5, 6, 7, 8, 36}));
    EXPECT_EQ(t.readBytes(0x0AF8, 1)[0] & 0x10, 0x10) << "LEAIFG: command done";
    t.pulse();
    EXPECT_EQ(t.regFile16(dbg::reg::kTCNt), 6 + 8 * 2 + 2) << "a pulse after the end executes nothing";
}

TEST(DebugHook, CommandWordWrittenOverTheLinkRunsBeforeTheNextRequest) {
    LeaRig t;
    t.startRegisters(0, 0x0B00, 0x0B00);
    t.wr16(0x0AD0, kRamCmd);
    EXPECT_EQ(t.status(), kFinished);
    EXPECT_EQ(t.readWords(0x2C20, 1)[0], 36U);
}

TEST(DebugHook, NothingStartsWithCommandsDisabled) {
    LeaRig t;
    t.startRegisters(kRamCmd, 0x0B00, 0x0B00);
    t.wr16(0x0AC0, 0);
    EXPECT_TRUE(t.link.XCode(0x1D0A));
    EXPECT_EQ(t.status(), 0x00);
    EXPECT_EQ(t.readWords(0x2C00, 1)[0], 0U);
}

TEST(DebugHook, ReleasingTheHookAbandonsAHeldCommand) {
    LeaRig t;
    t.hold(kRamCmd);
    t.pulse();
    t.pulse();
    t.wr16(0x0A84, 1);
    EXPECT_EQ(t.status(), kAbandoned);
    t.pulse();
    EXPECT_EQ(t.regFile16(dbg::reg::kTCNt), 2);
    EXPECT_EQ(t.readWords(0x2C00, 1)[0], 0U) << "the rest never ran";
}

// The debugger's register file image, edited between two steps and written
// back by the next step, moves the rest of the RAM sample's ramp.
TEST(DebugHook, RegisterWrittenBetweenStepsTakesEffect) {
    ControllerRig c(kiv::sim::leaRamSample(), Words(kiv::simtest::kLeaRamWords, 0), 0x0B00, 0x0B00);
    c.run.btnStart_Click();
    for (int k = 0; k < 8; ++k) c.run.btnStep_Click();  // up to the first store of the ramp
    ASSERT_EQ(c.t.readWords(0x2C00, 2), (Words{1, 0}));
    dbg::setWord16(c.run.LeaRegBuf, dbg::reg::kAR0, 0x0C00);
    while (c.run.DbgRunning) c.run.btnStep_Click();
    EXPECT_EQ(c.t.readWords(0x2C00, 2), (Words{1, 0}));
    EXPECT_EQ(c.t.readWords(0x3000, 8), (Words{2, 3, 4, 5, 6, 7, 8, 36}));
}

TEST(DebugHook, TargetSoftwareWaitsForItsCommandsAndGoesOn) {
    LeaRig t;
    // The application function starts command 0011h through the invoke
    // function, which waits for LEAIFG; its pointers lie outside LEA RAM.
    // Its address-word write of 0AD0h clears the context word after it: the
    // command keeps the context it was started with.
    t.wr16(0x0AD2, 0x1234);
    EXPECT_TRUE(t.link.XCode(0x5A00));
    EXPECT_EQ(t.status() & 0xF0, 0x20);
    EXPECT_EQ(t.regFile16(dbg::reg::kCmdWord), 0x0011);
    EXPECT_EQ(t.regFile16(dbg::reg::kCtxWord), 0x1234);
    EXPECT_EQ(t.rd16(0x0AD2), 0x0000);
}

// ---- How a command ends ----

struct EndCase {
    const char* name;
    Words code;
    uint16_t cmd;
    uint8_t status;
    uint16_t pc;  // the PC the register file shows at the end
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class Ends : public ::testing::TestWithParam<EndCase> {};

TEST_P(Ends, StatusAndPc) {
    const EndCase& c = GetParam();
    LeaRig t;
    if (!c.code.empty()) t.code(c.code);
    const Words ramBefore = t.leaRam();
    t.run(c.cmd);
    EXPECT_EQ(t.status(), c.status);
    EXPECT_EQ(t.regFile16(dbg::reg::kPC), c.pc);
    EXPECT_EQ(t.readBytes(0x0AF8, 1)[0] & 0x10, 0x10);
    if (c.status != kFinished) {
        EXPECT_EQ(kiv::simtest::outsideRegFile(t.leaRam()), kiv::simtest::outsideRegFile(ramBefore));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ends,
    ::testing::Values(EndCase{"Brk", {kBrk}, kRamCmd, kFinished, 0x0F00},
                      EndCase{"Ret", {kNop, kRet}, kRamCmd, kFinished, 0x0F01},
                      // Code RAM past the sample holds NOP.L up to its end.
                      EndCase{"RunsOffTheEndOfCodeRam", {}, 0x01FC, kPcOutside, 0x1000},
                      EndCase{"JumpsIntoRom", {movImm(A(0), 0x0100), alu(baToLoop(0, PC))}, kRamCmd, kPcOutside,
                              0x0100},
                      // ROM past its last command holds NOP.L up to its end.
                      EndCase{"RunsOffTheEndOfRom", {}, 0x0084, kPcOutside, 0x0C00},
                      EndCase{"UnknownInstruction", {kNop, word(0xB080, 1)}, kRamCmd, kUnknown, 0x0F01},
                      EndCase{"ThirdLoopLevel",
                              {movLoopCount(2), loop(9), movLoopCount(2), loop(9), movLoopCount(2), loop(9)},
                              kRamCmd, kUnknown, 0x0F05},
                      EndCase{"RunLimit", {movImm(A(0), 0x0F00), alu(baToLoop(0, PC))}, kRamCmd, kRunLimit, 0x0F00},
                      EndCase{"LoadOutsideLeaRam", {movImm(AR0, 0x0A00), par(loadAt(ToBA0, 0))}, kRamCmd,
                              kOutOfRange, 0x0F01},
                      EndCase{"StoreIntoCodeRam", {movImm(AR0, 0x0F10), par(store(4, 0, 0, Post::Inc))}, kRamCmd,
                              kOutOfRange, 0x0F01},
                      EndCase{"StackBelowLeaRam", {addSp(-0x0400)}, kRamCmd, kOutOfRange, 0x0F00}),
    kiv::simtest::CaseName());

// The register file is kept in LEA RAM only: a stack pointer that would put
// it elsewhere ends the command before anything is written.
TEST(Ends, RegisterFileMustLieInLeaRam) {
    for (uint16_t sp : std::initializer_list<uint16_t>{0x0000, 0x0AFF, 0x0EE6, 0x0F00, 0xFFFF}) {
        LeaRig t;
        const auto codeRam = t.readBytes(0x3C00, 0x400);
        t.startRegisters(kRamCmd, 0x0B00, 0x0B00);
        t.wr16(0x0A8C, sp);
        EXPECT_TRUE(t.link.XCode(0x1D0A));
        EXPECT_EQ(t.status(), kOutOfRange) << std::hex << sp;
        EXPECT_EQ(t.readBytes(0x3C00, 0x400), codeRam) << std::hex << sp;
        EXPECT_EQ(t.readWords(0x2C00, 1)[0], 0U) << std::hex << sp;
    }
    for (uint16_t sp : std::initializer_list<uint16_t>{0x0B00, 0x0EE5}) {  // the lowest and the highest that fit
        LeaRig t;
        t.startRegisters(kRamCmd, 0x0C00, 0x0C00);
        t.wr16(0x0A8C, sp);
        EXPECT_TRUE(t.link.XCode(0x1D0A));
        EXPECT_EQ(t.status(), kFinished) << std::hex << sp;
        EXPECT_EQ(t.regFile16(dbg::reg::kPC), 0x0F09) << std::hex << sp;
    }
}

TEST(Ends, BrkDstuHandsTheResultToTheCpu) {
    LeaRig t;
    t.run(0x0001);  // the ROM's first command, code 0 with a flag
    EXPECT_EQ(t.status(), kFinished);
    EXPECT_EQ(t.rd16(0x0AC4), 0x0100);
    EXPECT_EQ(t.rd16(0x0AC6), 0x0000);
}

}  // namespace

namespace {

// ---- What each form does ----

struct Expect {
    enum Where { File16, File32, Ram, Reg16 } where;
    uint32_t at;  // register file offset, LEA word address or register address
    uint32_t value;
};
Expect ba(unsigned n, uint32_t v) { return {Expect::File32, 0x14 + 4 * n, v}; }
Expect f16(size_t off, uint32_t v) { return {Expect::File16, static_cast<uint32_t>(off), v}; }
Expect f32(size_t off, uint32_t v) { return {Expect::File32, static_cast<uint32_t>(off), v}; }
Expect ram(uint16_t w, uint32_t v) { return {Expect::Ram, w, v}; }
Expect per16(uint32_t adr, uint32_t v) { return {Expect::Reg16, adr, v}; }

struct FormCase {
    const char* name;
    Words code;  // BRK follows
    std::vector<std::pair<uint16_t, uint32_t>> ramBefore;
    std::vector<Expect> expect;
};
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

Words operator+(Words a, const Words& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Words setBa(unsigned n, uint32_t v) {
    return {movImm(A(n), static_cast<uint16_t>(v)), movImm(B(n), static_cast<uint16_t>(v >> 16))};
}

using namespace kiv::debugger::reg;

const FormCase kForms[] = {
    {"ModuloPostIncrementWrapsInItsBlock",
     {movImm(DAM, 4), movImm(AR0, 0x0B02), movImm(IR0, 1), par(load(ToBA0, 0, 0, Post::Mod)),
      par(load(ToBA0, 0, 0, Post::Mod)), par(load(ToBA0, 0, 0, Post::Mod))},
     {},
     {f16(kAR0, 0x0B01)}},
    {"BitReversedAddVisitsInReversedOrder",
     {movImm(DAM, 8), movImm(AR0, 0x0B00), movImm(IR0, 4), par(addBr(0, 0)), par(addBr(0, 0)), par(addBr(0, 0))},
     {},
     {f16(kAR0, 0x0B06)}},
    {"CircularLoadsWrapInCam",
     {movImm(CAM, 4), movImm(AR1, 0x0B01), movImm(IR1, 1), par(loadCb(ToBA0, 1, 1, true)),
      par(loadCb(ToBA1, 1, 1, true)), movImm(CAM, 3), movImm(AR2, 0x0B01), movImm(IR2, 2),
      par(loadCb(ToBA6, 2, 2, false)), par(loadCb(ToBA7, 2, 2, false))},
     {{0x0B00, 0xB00}, {0x0B01, 0xB01}, {0x0B03, 0xB03}},
     {f16(kAR1, 0x0B03), ba(0, 0xB01), ba(1, 0xB00), f16(kAR2, 0x0B02), ba(6, 0xB01), ba(7, 0xB03)}},
    {"CoefficientMoveStepsByAa0InCam",
     {movImm(CAM, 2), movImm(CAR, 0x0B10), movImm(AA0, 1), par(kNoSlot1, true), par(kNoSlot1, true),
      par(kNoSlot1, true)},
     {{0x0B10, 0x11}, {0x0B11, 0x22}},
     {ba(7, 0x11), f16(kCAR, 0x0B11)}},
    {"LoadShiftedRightByRsh",
     {movImm(RSH, 4), movImm(AR0, 0x0B00), par(load(ToBA1, 0, 3, Post::Inc, true))},
     {{0x0B00, 0x80000010}},
     {ba(1, 0xF8000001), f16(kAR0, 0x0B01)}},  // IR3 steps one word
    {"MarkedStoresCountUpToTheErrorState",
     setBa(4, 0xCAFE0001) + Words{movImm(AR2, 0x0B00), movImm(IR0, 1)} +
         Words{par(store(4, 2, 0, Post::Inc, true)), par(store(4, 2, 0, Post::Inc, true)),
               par(store(5, 2, 0, Post::Dec, true)), par(store(4, 2, 0, Post::Inc, true))},
     {},
     {f16(kPSR, 0x03), ram(0x0B00, 0xCAFE0001), ram(0x0B01, 0xCAFE0001), ram(0x0B02, 0), f16(kAR2, 0x0B02)}},
    {"StackWordsLieAboveTheRegisterFile",
     setBa(4, 0x12345678) + Words{movImm(A(0), 0xBEEF), addSp(-2), stStackL(4, 0), stStackL(4, 1),
                                  stStack(A(0), 1), ldStack(0, B(6)), ldStackL(1, 7)},
     {},
     {per16(0x0A8C, 0x0EDE), ram(0x0EF9, 0x12345678), ram(0x0EFA, 0x1234BEEF), ba(6, 0x56780000),
      ba(7, 0x1234BEEF)}},
    {"ShiftSettings",
     {movImm(IR0, 3), movImm(DAM, 1), movImm(AA0, 0xFFF8), movImm(AA1, 8), shiftIr0(2), shiftDam(1), shiftAa0(1),
      shiftAa1(2)},
     {},
     {f16(kIR0, 12), f16(kDAM, 2), f16(kAA0, 0xFFFC), f16(kAA1, 2)}},
    {"LaneArithmetic",
     setBa(0, 0x7FFF0001) + setBa(1, 0x00018000) + setBa(4, 0x8001C000) + setBa(5, 0x0002FFFF) +
         Words{alu(subWW(0, 1, 2)), alu(ahslWW(0, 1, 3)), alu(shalWW(4, 5, 6)), alu(subL(1, 0, 7))},
     {},
     {ba(2, 0x7FFE8001), ba(3, 0x00000002), ba(6, 0x0004E000), ba(7, 0x80027FFF)}},
    {"WordToLong",
     setBa(0, 0xFFFE0000) + setBa(1, 0x00000010) +
         Words{alu(adduWL(0, 1, 2)), alu(addsWL(0, 1, 3)), alu(xtnd(true, B(0), 4)), alu(xtnd(false, B(0), 5))},
     {},
     {ba(2, 0x0001000E), ba(3, 0x0000000E), ba(4, 0xFFFFFFFE), ba(5, 0x0000FFFE)}},
    {"Multiplies",
     setBa(6, 0x8000FFFF) + setBa(7, 0xFFFF0002) +
         Words{par(kNoSlot1, false, mpy(Mpy::SU, A(6), B(7), 2)),
               par(kNoSlot1, false, mpy(Mpy::US, A(6), A(7), 3), moveL(2, 4)),
               par(kNoSlot1, false, mpy(Mpy::UU, B(6), B(7), 2), moveL(3, 5)),
               par(kNoSlot1, false, mpy(Mpy::SS, B(6), A(7), 3)), par(kNoSlot1, false, mpyF(B(6), B(7), B(2)))},
     {},
     {ba(4, 0xFFFF0001), ba(5, 0x0001FFFE), ba(2, 0x00018000), ba(3, 0xFFFE0000)}},
    {"MinMaxSetTheConditionForConditionalMoves",
     setBa(0, 0x00050002) + setBa(1, 0x00030007) +
         Words{alu(minMaxWW(MinMax::MinS, 0, 1)), alu(cmoveL(0, 2)), alu(minMaxL(MinMax::MaxU, 1, 0)),
               movImm(IR1, 0x77), alu(cmoveRegToHalf(IR1, A(3)))},
     {},
     {ba(1, 0x00030002), ba(2, 0x00050002), ba(0, 0x00050002), ba(3, 0), f16(kPSR, 0)}},
    {"TestsSetTheCondition",
     setBa(0, 0xFFFFFFFF) + setBa(1, 0x00000001) +
         Words{movImm(A(7), 1), alu(tstL(true, true, 0, 1)), alu(cmoveW(A(7), A(2))), alu(tstL(false, true, 0, 1)),
               alu(cmoveW(A(7), B(2))), alu(tstW(true, false, 0, 1)), alu(cmoveW(A(7), A(3))),
               alu(tstW(false, false, 0, 1)), alu(cmoveW(A(7), B(3)))},
     {},
     {ba(2, 0x00010000), ba(3, 0x00000001), f16(kPSR, 0)}},
    {"LoopCommandAndAddressRegisterMoves",
     {movImm(A(0), 5), alu(baToLoop(0, LxEA)), alu(loopToBa(LxEA, 2)), alu(cmdToBa(CmdC, 4)), movImm(AR3, 0x0C00),
      alu(arToSrc(3, 1)), alu(loopToBa(PC, 5)), alu(halfToReg(A(0), AR2)), par(addA(AR2, AR3))},
     {},
     {f16(kL0EA, 5), ba(2, 5), ba(4, 0x01E0), f32(kPSRC1, 0x0C00), ba(5, 0x0F06), f16(kAR3, 0x0C05)}},
};

class Forms : public ::testing::TestWithParam<FormCase> {};

TEST_P(Forms, LeaveTheirResults) {
    const FormCase& c = GetParam();
    LeaRig t;
    t.code(c.code + Words{kBrk});
    for (auto [w, v] : c.ramBefore) t.writeWords(w * 4U, {v});
    t.run(kRamCmd);
    ASSERT_EQ(t.status(), kFinished);
    for (const Expect& e : c.expect) {
        uint32_t got = 0;
        switch (e.where) {
            case Expect::File16: got = t.regFile16(e.at); break;
            case Expect::File32: got = t.regFile32(e.at); break;
            case Expect::Ram: got = t.readWords(e.at * 4U, 1)[0]; break;
            case Expect::Reg16: got = t.rd16(e.at); break;
        }
        EXPECT_EQ(got, e.value) << std::hex << "at " << e.at;
    }
}

INSTANTIATE_TEST_SUITE_P(Each, Forms, ::testing::ValuesIn(kForms), kiv::simtest::CaseName());

}  // namespace
