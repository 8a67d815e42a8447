#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "lea/DisLine.h"
#include "lea/ListingText.h"

using kiv::lea::DisLine;

namespace {

struct LineCase {
    uint16_t H;  // CtrlWord
    uint16_t L;  // OperWord
    std::string text;
    bool endOfCmd = false;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << std::hex << std::uppercase << "H=" << c.H << " L=" << c.L;
}

// ---- Whole lines: the worked examples and the single-slot forms ----------

class WholeLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(WholeLine, DecodesToTheListingText) {
    const LineCase& c = GetParam();
    const auto d = DisLine(c.H, c.L);
    EXPECT_EQ(d.ColumnText, c.text);
    EXPECT_EQ(d.EndOfCmd, c.endOfCmd);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, WholeLine,
    ::testing::Values(
        LineCase{0x0000, 0x0000,
                 "MOVE.L{*AR0(IR0)++,BA0{|| MOVE.WW *CAR(AA0)++,BA7{|| MPYSS{A6,A7,BA2<<1{|| ADD.WW{BA0,BA0,BA0}"},
        LineCase{0x7FFF, 0xFFFF, "NOP{  .  .  .  .{|| NOP  .  .  .  .  .{|| NOP{ .  .  .  .{|| NOP}"},
        LineCase{0x8000, 0x1234, "MOVE.W{#0x1234,IR0}"},
        LineCase{0xA000, 0xFFF0, "SUB.A{#0x10,SP}"}));

INSTANTIATE_TEST_SUITE_P(
    SingleSlotForms, WholeLine,
    ::testing::Values(
        LineCase{0x800F, 0x0000, "MOVE.W{#0x0,yyy}"},
        LineCase{0x8009, 0xFFFF, "MOVE.W{#0xFFFF,CAM}"},
        LineCase{0x808B, 0xFFE0, "MOVE.W{#0xFFE0,B3}"},
        LineCase{0x8085, 0x0007, "MOVE.W{#0x7,A5}"},
        LineCase{0x8107, 0x1234, "CLR.L{BA7}"},
        LineCase{0x8108, 0x0000, ".unknown{ so far}"},
        LineCase{0x8180, 0x0020, "MOVE.W #0x20,LxCT[LPTR]}"},
        LineCase{0x900A, 0x00C5, "MOVE.W{(0x5)SP,B2}"},
        LineCase{0x9081, 0x003F, "MOVE.W{A1,(0x3F)SP}"},
        LineCase{0x9104, 0x0040, "MOVE.L{(0x0)SP,BA4}"},
        LineCase{0x9186, 0x0012, "MOVE.L{BA6,(0x12)SP}"},
        LineCase{0xA000, 0x8000, "SUB.A{#0x8000,SP}"},
        LineCase{0xA000, 0x7FFF, "ADD.A{#0x7FFF,SP}"},
        LineCase{0xA000, 0x0000, "ADD.A{#0x0,SP}"},
        LineCase{0xA800, 0x0000, "IR0<<1}"},
        LineCase{0xA800, 0x0001, "IR0<<2}"},
        LineCase{0xA800, 0x0002, "DAM<<1}"},
        LineCase{0xA800, 0x0003, "DAM<<2}"},
        LineCase{0xA800, 0x0004, "AA0>>1}"},
        LineCase{0xA800, 0x0007, "AA1>>2}"},
        LineCase{0xA800, 0x0008, ".unknown{ so far}"},
        LineCase{0xB000, 0x0105, "LOOP{$+2,&105}"},
        LineCase{0xB080, 0x0000, "BRK}", true},
        LineCase{0xB080, 0x0001, ".unknown{ so far}"},
        LineCase{0xB0C0, 0x1234, "BRK.DSTU}", true},
        LineCase{0xB100, 0x0000, "RET}", true},
        LineCase{0xB100, 0x0005, ".unknown{ so far}"},
        LineCase{0xFFFF, 0xFFFF, "NOP.L}"},
        LineCase{0xFFFF, 0xFFFE, "NOP.E}"},
        LineCase{0xFFFF, 0xFFFD, ".unknown{ so far}"},
        LineCase{0x6000, 0x0000, ".unknown{ so far}"},  // no parallel form: no slots follow
        LineCase{0xC000, 0x0000, ".unknown{ so far}"}));

// ---- Slot 1 of the parallel forms (the slots after it are checked below) -

class ParallelSlot1 : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParallelSlot1, StartsWithTheSlot1Columns) {
    const LineCase& c = GetParam();
    const auto d = DisLine(c.H, c.L);
    EXPECT_TRUE(d.ColumnText.starts_with(c.text + "|| ")) << d.ColumnText;
    EXPECT_FALSE(d.EndOfCmd);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ParallelSlot1,
    ::testing::Values(
        LineCase{0x0000, 0x0000, "MOVE.L{*AR0(IR0)++,BA0{"},
        LineCase{0x1BF0, 0x0000, "MOVE.L{*AR3(IR3)--,BA7>>RSH{"},
        LineCase{0x0C80, 0x0000, "MOVE.L{*AR1(IR0)+%,BA1{"},
        LineCase{0x1660, 0x0000, "MOVE.L{*AR0(IR3)+Br,BA6{"},
        LineCase{0x2A50, 0x0000, "ADD.A{AR1,AA0{"},
        LineCase{0x2FF0, 0x0000, "ADD.A{yyy,yyy{"},
        LineCase{0x3010, 0x0000, "MOVE.L{BA4,*AR0(IR0)++,MRI{"},
        LineCase{0x3200, 0x0000, "MOVE.L{BA4,*AR0(IR0)--{"},
        LineCase{0x3EA0, 0x0000, "MOVE.L{BA5,*AR1(IR1)+Br{"},
        LineCase{0x5990, 0x0000, "MOVE.L{*AR3,BA7{"},   // bit 4 not examined
        LineCase{0x43E0, 0x0000, "ADDbr.A{IR3,AR3{"},
        LineCase{0x4C20, 0x0000, "MOVE.L{*AR0(IR1)+cb,BA1{"},
        LineCase{0x5780, 0x0000, "MOVE.L{*AR3(IR0)-cb,BA6{"},
        LineCase{0x7FF0, 0x0000, "NOP{  .  .  .  .{"}));

// ---- Slot 2 and slot 3: after an empty first slot -------------------------

class MultiplierSlot : public ::testing::TestWithParam<LineCase> {};

TEST_P(MultiplierSlot, FollowsTheCoefficientMove) {
    const LineCase& c = GetParam();
    const std::string slot2 = (c.H & 8) ? "|| NOP  .  .  .  .  .{" : "|| MOVE.WW *CAR(AA0)++,BA7{";
    EXPECT_EQ(DisLine(c.H, c.L).ColumnText, "NOP{  .  .  .  .{" + slot2 + c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Ops, MultiplierSlot,
    ::testing::Values(
        LineCase{0x7FF0, 0x0000, "|| MPYSS{A6,A7,BA2<<1{|| ADD.WW{BA0,BA0,BA0}"},
        LineCase{0x7FF8, 0xE000, "|| MPYSS{B6,B7,BA3<<1{|| ADD.WW{BA0,BA0,BA0}"},
        LineCase{0x7FF1, 0x8000, "|| MPYSU{B6,A7,BA2{|| ADD.WW{BA0,BA0,BA0}"},
        LineCase{0x7FF2, 0x4000, "|| MPYUS{A6,B7,BA2{|| ADD.WW{BA0,BA0,BA0}"},
        LineCase{0x7FFB, 0x2000, "|| MPYUU{A6,A7,BA3{|| ADD.WW{BA0,BA0,BA0}"},
        // MPYF.W: first source by CtrlWord bit 0, second by OperWord bit 15.
        LineCase{0x7FF4, 0x8000, "|| MPYF.W{A6,B7,A2{|| ADD.WW{BA0,BA0,BA0}"},
        LineCase{0x7FF5, 0x6000, "|| MPYF.W{B6,A7,B3{|| ADD.WW{BA0,BA0,BA0}"},
        LineCase{0x7FF5, 0x2000, "|| MPYF.W{B6,A7,A3{|| ADD.WW{BA0,BA0,BA0}"},
        LineCase{0x7FFC, 0x4000, "|| MPYF.W{A6,A7,B2{|| ADD.WW{BA0,BA0,BA0}"},
        // Op 6, and op 7 without its NOP pattern, decode on with slot 4.
        LineCase{0x7FF6, 0x0000, "||.unknown{ so far{|| ADD.WW{BA0,BA0,BA0}"},
        LineCase{0x7FF7, 0xE000, "|| NOP{ .  .  .  .{|| ADD.WW{BA0,BA0,BA0}"},
        LineCase{0x7FF7, 0xC000, "||.unknown{ so far{|| ADD.WW{BA0,BA0,BA0}"},
        LineCase{0x7FFF, 0xFFFF, "|| NOP{ .  .  .  .{|| NOP}"}));

// ---- Slot 4, the ALU, from OperWord bits 12..0 ----------------------------

struct AluCase {
    uint16_t L;
    std::string text;
};

void PrintTo(const AluCase& c, std::ostream* os) { *os << std::hex << std::uppercase << "L=" << c.L; }

class AluSlot : public ::testing::TestWithParam<AluCase> {};

TEST_P(AluSlot, EndsTheLine) {
    const AluCase& c = GetParam();
    // Op 6 keeps slot 3 out of the way; OperWord bits 15..13 must not matter.
    const std::string head = "NOP{  .  .  .  .{|| NOP  .  .  .  .  .{||.unknown{ so far{";
    EXPECT_EQ(DisLine(0x7FFE, c.L).ColumnText, head + c.text);
    EXPECT_EQ(DisLine(0x7FFE, static_cast<uint16_t>(c.L | 0xE000)).ColumnText, head + c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AluSlot,
    ::testing::Values(
        AluCase{0x0000, "|| ADD.WW{BA0,BA0,BA0}"},
        AluCase{0x01FF, "|| ADD.WW{BA7,BA7,BA7}"},
        AluCase{0x0253, "|| SUB.WW{BA2,BA1,BA3}"},
        AluCase{0x0400, "|| AHSL.WW{BA0,BA0,BA0}"},
        AluCase{0x0600, "|| SHAL.WW{BA0,BA0,BA0}"},
        AluCase{0x0800, "|| ADD.L{BA0,BA0,BA0}"},
        AluCase{0x0A00, "|| SUB.L{BA0,BA0,BA0}"},
        AluCase{0x0C0A, "|| ADDU.WL{B1>>,BA0,BA2}"},
        AluCase{0x0E00, "|| ADDS.WL{B0>>,BA0,BA0}"},
        AluCase{0x10F9, "|| MOVE.W{B7,B1}"},
        AluCase{0x1148, "|| XTNDs.WL{B1,BA0}"},
        AluCase{0x1180, "|| XTNDU.WL{A0,BA0}"},
        AluCase{0x121A, "|| MOVE.L{BA3,BA2}"},
        AluCase{0x124D, "|| MOVE.A{AR3,SRC1_L}"},
        AluCase{0x1240, "|| MOVE.A{AR0,SRC0_L}"},
        AluCase{0x1256, "|| MOVE.A{SRC1_L,AR2}"},
        AluCase{0x1251, "|| MOVE.A{SRC0_L,AR1}"},
        AluCase{0x1258, "||.unknown{ so far}"},
        AluCase{0x126C, "|| MOVE.L{BA1,CmdC}"},
        AluCase{0x1263, "|| MOVE.L{BA0,!!??}"},
        AluCase{0x127F, "|| MOVE.L{??!!,BA5}"},
        AluCase{0x1272, "|| MOVE.L{SRC1,BA4}"},
        AluCase{0x1291, "|| CMOVE.L{BA2,BA1}"},
        AluCase{0x14CD, "|| MOVE.A{pSR,B5}"},
        AluCase{0x1530, "|| CMOVE.A{DAM,A0}"},
        AluCase{0x16A9, "|| MOVE.A{B2,CAM}"},
        AluCase{0x1714, "|| MOVE.L{BA2,PC  }"},
        AluCase{0x177B, "|| MOVE.L{zzzz,BA3}"},
        AluCase{0x178E, "|| MOVE.W{B6,LxCT[LPTR]}"},
        AluCase{0x1F85, "|| MOVE.W{A5,LxCT[LPTR]}"},  // the 0x17F0 mask lets 1F8x through
        AluCase{0x1809, "|| MAXs.L{BA1,BA1}"},
        AluCase{0x1840, "|| MAXU.L{BA0,BA0}"},
        AluCase{0x1880, "|| MINs.L{BA0,BA0}"},
        AluCase{0x18C0, "|| MINU.L{BA0,BA0}"},
        AluCase{0x1900, "|| MAXs.WW{BA0,BA0}"},
        AluCase{0x1940, "|| MAXU.WW{BA0,BA0}"},
        AluCase{0x1980, "|| MINs.WW{BA0,BA0}"},
        AluCase{0x19FF, "|| MINU.WW{BA7,BA7}"},
        AluCase{0x1A0A, "|| TSTs.L{BA1>BA2}"},
        AluCase{0x1A40, "|| TSTU.L{BA0>BA0}"},
        AluCase{0x1A80, "|| TSTs.L{BA0<BA0}"},
        AluCase{0x1AC0, "|| TSTU.L{BA0<BA0}"},
        AluCase{0x1B1B, "|| TSTs.W{B1<B1}"},
        AluCase{0x1B49, "|| TSTU.W{A1<A1}"},
        AluCase{0x1B92, "|| TSTs.W{B0>B0}"},
        AluCase{0x1BC1, "|| TSTU.W{A0>A1}"},
        AluCase{0x1B20, "||.unknown{ so far}"},  // between the TST.W rows
        AluCase{0x1C8F, "|| ADD.W{B0,B7}"},
        AluCase{0x1D00, "|| SUB.W{A0,A0}"},
        AluCase{0x1E70, "|| CMOVE.W{A7,A0}"},
        AluCase{0x1FFF, "|| NOP}"},
        AluCase{0x1FFE, "||.unknown{ so far}"},
        AluCase{0x1300, "||.unknown{ so far}"}));

// ---- Every CtrlWord with a spread of OperWords ----------------------------

TEST(DisLineSweep, EveryWordGivesOneWellFormedLine) {
    const uint16_t opers[] = {0x0000, 0x0001, 0x0002, 0x0004, 0x0007, 0x1234, 0x1780, 0x1B20, 0x1FFF,
                              0x2000, 0x5A5A, 0x7FFF, 0x8000, 0xA5A5, 0xE000, 0xFFFE, 0xFFFF};
    std::set<std::string> slot1;  // first decoded column of each form reached
    size_t lines = 0;
    for (uint32_t h = 0; h <= 0xFFFF; ++h) {
        for (uint16_t l : opers) {
            const auto row = kiv::lea::listingRowText(0x3C00, static_cast<uint16_t>(h), l);
            const std::string& t = row.ColumnText;
            ASSERT_FALSE(t.empty());
            ASSERT_EQ(t.back(), '}') << std::hex << h << ' ' << l;
            ASSERT_EQ(std::count(t.begin(), t.end(), '}'), 1) << t;
            const auto cols = kiv::lea::splitColumns(t);
            ASSERT_LE(cols.size(), 10U) << t;
            const bool ends = t.ends_with("{BRK}") || t.ends_with("{BRK.DSTU}") || t.ends_with("{RET}");
            ASSERT_EQ(row.EndOfCmd, ends) << t;
            slot1.insert(std::string(cols[3]));
            ++lines;
        }
    }
    EXPECT_EQ(lines, 65536U * std::size(opers));
    // Every mnemonic column of stage 1 is reached by some word.
    for (const char* m : {"MOVE.L", "ADD.A", "ADDbr.A", "NOP", "MOVE.W", "CLR.L", "SUB.A", "LOOP",
                          "BRK", "BRK.DSTU", "RET", "NOP.L", "NOP.E", ".unknown", "IR0<<1",
                          "IR0<<2", "DAM<<1", "AA0>>1", "AA1>>2", "MOVE.W #0x1234,LxCT[LPTR]"}) {
        EXPECT_TRUE(slot1.count(m)) << m;
    }
}

TEST(DisLineSweep, EveryAluValueReachesItsRow) {
    // All 8192 ALU encodings: the set of slot-4 mnemonics is exactly the
    // table's, so no row is shadowed by an earlier one.
    std::set<std::string> mnems;
    for (uint16_t l = 0; l < 0x2000; ++l) {
        const auto line = DisLine(0x7FFE, l);  // the columns view into its text
        mnems.insert(std::string(kiv::lea::splitColumns(line.ColumnText)[5]));
    }
    const std::set<std::string> expected{
        "|| ADD.WW", "|| SUB.WW", "|| AHSL.WW", "|| SHAL.WW", "|| ADD.L", "|| SUB.L",
        "|| ADDU.WL", "|| ADDS.WL", "|| MOVE.W", "|| XTNDs.WL", "|| XTNDU.WL", "|| MOVE.L",
        "|| MOVE.A", "|| CMOVE.L", "|| CMOVE.A", "|| MAXs.L", "|| MAXU.L", "|| MINs.L",
        "|| MINU.L", "|| MAXs.WW", "|| MAXU.WW", "|| MINs.WW", "|| MINU.WW", "|| TSTs.L",
        "|| TSTU.L", "|| TSTs.W", "|| TSTU.W", "|| ADD.W", "|| SUB.W", "|| CMOVE.W",
        "|| NOP", "||.unknown"};
    EXPECT_EQ(mnems, expected);
}

}  // namespace
