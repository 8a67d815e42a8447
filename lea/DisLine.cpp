#include "lea/DisLine.h"

#include <array>

#include "text/Hex.h"
#include "lea/LeaFields.h"

namespace kiv::lea {

namespace {

struct Insn {
    uint16_t H;  // CtrlWord
    uint16_t L;  // OperWord
};

void hex(std::string& out, unsigned v) { text::appendHex(out, v); }

std::string_view letter(uint16_t L, unsigned n) { return bit(L, n) ? "B" : "A"; }

std::string_view modeSuffix(unsigned m) {
    static constexpr std::array<std::string_view, 4> kModes{")++", ")--", ")+%", ")+Br"};
    return kModes[m];
}

// A row of a decoding table: the first row whose mask test matches and whose
// emitter does not decline decides. `text` and `sep` are the row's literals.
struct Row;
using Emit = bool (*)(const Row&, Insn, std::string&);
struct Row {
    uint16_t mask;
    uint16_t value;
    Emit emit;
    std::string_view text = {};
    std::string_view sep = {};
    bool parallel = false;  // stage 1: the four-slot forms go on to stage 2
    bool endsCmd = false;   // stage 1: BRK, BRK.DSTU, RET
};

bool fixedText(const Row& r, Insn, std::string& out) {
    out += r.text;
    return true;
}

// ---- Stage 1: slot 1 and the single-slot forms -------------------------

bool loadPostModify(const Row&, Insn i, std::string& out) {
    out += "MOVE.L{*AR";
    hex(out, ctrl::kAddrReg.of(i.H));
    out += "(IR";
    hex(out, ctrl::kIndexReg.of(i.H));
    out += modeSuffix(ctrl::kMode.of(i.H));
    out += tableName(LoadDestName, 4, ctrl::kBaSelect.of(i.H));
    out += bit(i.H, 4) ? ">>RSH{" : "{";
    return true;
}

bool addAddress(const Row&, Insn i, std::string& out) {
    out += "ADD.A{";
    out += tableName(RegName3, 3, ctrl::kAddSrc.of(i.H));
    out += ",";
    out += tableName(RegName3, 3, ctrl::kAddDst.of(i.H));
    out += "{";
    return true;
}

bool storePostModify(const Row&, Insn i, std::string& out) {
    out += bit(i.H, 11) ? "MOVE.L{BA5,*AR" : "MOVE.L{BA4,*AR";
    hex(out, ctrl::kAddrReg.of(i.H));
    out += "(IR";
    hex(out, ctrl::kIndexReg.of(i.H));
    out += modeSuffix(ctrl::kMode.of(i.H));
    out += bit(i.H, 4) ? ",MRI{" : "{";
    return true;
}

bool loadNoModify(const Row&, Insn i, std::string& out) {
    out += "MOVE.L{*AR";
    hex(out, ctrl::kAddrReg.of(i.H));
    out += tableName(LoadDestName, 4, ctrl::kBaSelect.of(i.H));
    out += "{";
    return true;
}

bool addBitReversed(const Row&, Insn i, std::string& out) {
    out += "ADDbr.A{IR";
    hex(out, ctrl::kIndexReg.of(i.H));
    out += ",AR";
    hex(out, ctrl::kAddrReg.of(i.H));
    out += "{";
    return true;
}

// Circular-buffer loads; `text` is ")+cb" or ")-cb".
bool loadCircular(const Row& r, Insn i, std::string& out) {
    out += "MOVE.L{*AR";
    hex(out, ctrl::kAddrReg.of(i.H));
    out += "(IR";
    hex(out, ctrl::kIndexReg.of(i.H));
    out += r.text;
    out += tableName(LoadDestName, 4, ctrl::kBaSelect.of(i.H));
    out += "{";
    return true;
}

bool immToAddrReg(const Row&, Insn i, std::string& out) {
    out += "MOVE.W{#0x";
    hex(out, i.L);
    out += ",";
    out += tableName(RegName3, 3, ctrl::kReg4.of(i.H));
    out += "}";
    return true;
}

bool immToHalf(const Row&, Insn i, std::string& out) {
    out += "MOVE.W{#0x";
    hex(out, i.L);
    out += bit(i.H, 3) ? ",B" : ",A";
    hex(out, ctrl::kReg3.of(i.H));
    out += "}";
    return true;
}

bool clearBa(const Row&, Insn i, std::string& out) {
    out += "CLR.L{BA";
    hex(out, ctrl::kReg3.of(i.H));
    out += "}";
    return true;
}

// Mnemonic and operand share one column here: a blank, not "{".
bool loopCountLoad(const Row&, Insn i, std::string& out) {
    out += "MOVE.W #0x";
    hex(out, i.L);
    out += ",LxCT[LPTR]}";
    return true;
}

bool stackToHalf(const Row&, Insn i, std::string& out) {
    out += "MOVE.W{(0x";
    hex(out, oper::kSpOffset.of(i.L));
    out += bit(i.H, 3) ? ")SP,B" : ")SP,A";
    hex(out, ctrl::kReg3.of(i.H));
    out += "}";
    return true;
}

bool halfToStack(const Row&, Insn i, std::string& out) {
    out += bit(i.H, 3) ? "MOVE.W{B" : "MOVE.W{A";
    hex(out, ctrl::kReg3.of(i.H));
    out += ",(0x";
    hex(out, oper::kSpOffset.of(i.L));
    out += ")SP}";
    return true;
}

bool stackToBa(const Row&, Insn i, std::string& out) {
    out += "MOVE.L{(0x";
    hex(out, oper::kSpOffset.of(i.L));
    out += ")SP,BA";
    hex(out, ctrl::kReg3.of(i.H));
    out += "}";
    return true;
}

bool baToStack(const Row&, Insn i, std::string& out) {
    out += "MOVE.L{BA";
    hex(out, ctrl::kReg3.of(i.H));
    out += ",(0x";
    hex(out, oper::kSpOffset.of(i.L));
    out += ")SP}";
    return true;
}

// OperWord is a two's-complement offset.
bool adjustSp(const Row&, Insn i, std::string& out) {
    if (i.L < 0x8000) {
        out += "ADD.A{#0x";
        hex(out, i.L);
    } else {
        out += "SUB.A{#0x";
        hex(out, 0x10000U - i.L);
    }
    out += ",SP}";
    return true;
}

bool shiftSetting(const Row&, Insn i, std::string& out) {
    const unsigned k = (i.L & 1U) + 1U;
    switch (i.L & 0xFFFC) {
        case 0: out += bit(i.L, 1) ? "DAM<<" : "IR0<<"; break;
        case 4: out += bit(i.L, 1) ? "AA1>>" : "AA0>>"; break;
        default: return false;
    }
    hex(out, k);
    out += "}";
    return true;
}

bool loop(const Row&, Insn i, std::string& out) {
    out += "LOOP{$+2,&";
    hex(out, i.L);
    out += "}";
    return true;
}

// BRK and RET take no operand: any other OperWord is no such instruction.
bool noOperand(const Row& r, Insn i, std::string& out) {
    if (i.L != 0) return false;
    out += r.text;
    return true;
}

bool filler(const Row&, Insn i, std::string& out) {
    if (i.L == 0xFFFF) out += "NOP.L}";
    else if (i.L == 0xFFFE) out += "NOP.E}";
    else return false;
    return true;
}

constexpr std::array kStage1{
    Row{0xE000, 0x0000, loadPostModify, {}, {}, true},
    Row{0xF000, 0x2000, addAddress, {}, {}, true},
    Row{0xF000, 0x3000, storePostModify, {}, {}, true},
    Row{0xE660, 0x4000, loadNoModify, {}, {}, true},
    Row{0xFE00, 0x4200, addBitReversed, {}, {}, true},
    Row{0xE600, 0x4400, loadCircular, ")+cb", {}, true},
    Row{0xE600, 0x4600, loadCircular, ")-cb", {}, true},
    Row{0xFFF0, 0x7FF0, fixedText, "NOP{  .  .  .  .{", {}, true},
    Row{0xFFF0, 0x8000, immToAddrReg},
    Row{0xFFF0, 0x8080, immToHalf},
    Row{0xFFF8, 0x8100, clearBa},
    Row{0xFFF0, 0x8180, loopCountLoad},
    Row{0xFFF0, 0x9000, stackToHalf},
    Row{0xFFF0, 0x9080, halfToStack},
    Row{0xFFF8, 0x9100, stackToBa},
    Row{0xFFF8, 0x9180, baToStack},
    Row{0xFFFF, 0xA000, adjustSp},
    Row{0xFFFF, 0xA800, shiftSetting},
    Row{0xFFFF, 0xB000, loop},
    Row{0xFFFF, 0xB080, noOperand, "BRK}", {}, false, true},
    Row{0xFFFF, 0xB0C0, fixedText, "BRK.DSTU}", {}, false, true},
    Row{0xFFFF, 0xB100, noOperand, "RET}", {}, false, true},
    Row{0xFFFF, 0xFFFF, filler},
    Row{0x0000, 0x0000, fixedText, ".unknown{ so far}"},
};

// ---- Stage 2, slot 3: the multiplier ------------------------------------

// Selector of the first source register: OperWord bit 15, or for MPYF.W
// CtrlWord bit 0.
enum class FirstSel : uint8_t { OperBit15, CtrlBit0 };
enum class Dest : uint8_t { BaShifted, Ba, Half };

struct MpyRow {
    std::string_view mnem;  // empty: no multiplier operation of that number
    FirstSel first;
    Dest dest;
};

constexpr std::array<MpyRow, 8> kMultiplier{{
    {"|| MPYSS{", FirstSel::OperBit15, Dest::BaShifted},
    {"|| MPYSU{", FirstSel::OperBit15, Dest::Ba},
    {"|| MPYUS{", FirstSel::OperBit15, Dest::Ba},
    {"|| MPYUU{", FirstSel::OperBit15, Dest::Ba},
    {"|| MPYF.W{", FirstSel::CtrlBit0, Dest::Half},
    {"|| MPYF.W{", FirstSel::CtrlBit0, Dest::Half},
    {{}, FirstSel::OperBit15, Dest::Ba},
    {{}, FirstSel::OperBit15, Dest::Ba},  // op 7: NOP when OperWord bits 15..13 are set
}};

void multiplierSlot(Insn i, std::string& out) {
    const unsigned op = ctrl::kMpyOp.of(i.H);
    const MpyRow& r = kMultiplier[op];
    if (r.mnem.empty()) {
        out += (op == 7 && (i.L & 0xE000) == 0xE000) ? "|| NOP{ .  .  .  .{" : "||.unknown{ so far{";
        return;
    }
    out += r.mnem;
    if (r.first == FirstSel::CtrlBit0) {
        out += bit(i.H, 0) ? "B6," : "A6,";
        out += bit(i.L, 15) ? "B7," : "A7,";
    } else {
        out += bit(i.L, 15) ? "B6," : "A6,";
        out += bit(i.L, 14) ? "B7," : "A7,";
    }
    switch (r.dest) {
        case Dest::BaShifted: out += bit(i.L, 13) ? "BA3<<1{" : "BA2<<1{"; break;
        case Dest::Ba: out += bit(i.L, 13) ? "BA3{" : "BA2{"; break;
        case Dest::Half: {
            static constexpr std::array<std::string_view, 4> kHalf{"A2{", "A3{", "B2{", "B3{"};
            out += kHalf[oper::kMpyFZ.of(i.L)];
            break;
        }
    }
}

// ---- Stage 2, slot 4: the ALU --------------------------------------------

unsigned fb(Insn i) { return oper::kB.of(i.L); }
unsigned fc(Insn i) { return oper::kC.of(i.L); }

// text BAb,BAa3,BAc
bool aluThreeBa(const Row& r, Insn i, std::string& out) {
    out += r.text;
    hex(out, fb(i));
    out += ",BA";
    hex(out, oper::kA3.of(i.L));
    out += ",BA";
    hex(out, fc(i));
    out += "}";
    return true;
}

// text Bb>>,BAa3,BAc (text ends in "B")
bool aluAddWl(const Row& r, Insn i, std::string& out) {
    out += r.text;
    hex(out, fb(i));
    out += ">>,BA";
    hex(out, oper::kA3.of(i.L));
    out += ",BA";
    hex(out, fc(i));
    out += "}";
    return true;
}

// text <A|B by bit 7>h,<A|B by bit 3>c
bool aluHalfHalf(const Row& r, Insn i, std::string& out) {
    out += r.text;
    out += letter(i.L, 7);
    hex(out, oper::kH.of(i.L));
    out += ",";
    out += letter(i.L, 3);
    hex(out, fc(i));
    out += "}";
    return true;
}

bool aluExtend(const Row& r, Insn i, std::string& out) {
    out += r.text;
    out += letter(i.L, 6);
    hex(out, fb(i));
    out += ",BA";
    hex(out, fc(i));
    out += "}";
    return true;
}

// text b<sep>c, where text ends in "BA" and sep is ",BA", ">BA" or "<BA"
bool aluTwoBa(const Row& r, Insn i, std::string& out) {
    out += r.text;
    hex(out, fb(i));
    out += r.sep.empty() ? std::string_view{",BA"} : r.sep;
    hex(out, fc(i));
    out += "}";
    return true;
}

bool aluArToSrc(const Row&, Insn i, std::string& out) {
    out += "|| MOVE.A{AR";
    hex(out, Field{3, 2}.of(i.L));
    out += bit(i.L, 0) ? ",SRC1_L}" : ",SRC0_L}";
    return true;
}

bool aluSrcToAr(const Row&, Insn i, std::string& out) {
    out += "|| MOVE.A{";
    out += bit(i.L, 2) ? "SRC1_L," : "SRC0_L,";
    out += "AR";
    hex(out, oper::kU.of(i.L));
    out += "}";
    return true;
}

bool aluBaToCmd(const Row&, Insn i, std::string& out) {
    out += "|| MOVE.L{";
    out += bit(i.L, 3) ? "BA1," : "BA0,";
    out += tableName(CmdRegName4, 4, fc(i));
    out += "}";
    return true;
}

bool aluCmdToBa(const Row&, Insn i, std::string& out) {
    out += "|| MOVE.L{";
    out += tableName(CmdRegName4, 4, Field{3, 1}.of(i.L));
    out += bit(i.L, 0) ? ",BA5}" : ",BA4}";
    return true;
}

bool aluRegToHalf(const Row& r, Insn i, std::string& out) {
    out += r.text;
    out += tableName(RegName3, 3, oper::kQ.of(i.L));
    out += ",";
    out += letter(i.L, 3);
    hex(out, fc(i));
    out += "}";
    return true;
}

bool aluHalfToReg(const Row&, Insn i, std::string& out) {
    out += "|| MOVE.A{";
    out += letter(i.L, 7);
    hex(out, oper::kH.of(i.L));
    out += ",";
    out += tableName(RegName3, 3, Field{3, 0}.of(i.L));
    out += "}";
    return true;
}

bool aluBaToLoop(const Row&, Insn i, std::string& out) {
    out += "|| MOVE.L{BA";
    hex(out, fb(i));
    out += ",";
    out += tableName(LoopRegName4, 4, fc(i));
    out += "}";
    return true;
}

bool aluLoopToBa(const Row&, Insn i, std::string& out) {
    out += "|| MOVE.L{";
    out += tableName(LoopRegName4, 4, fb(i));
    out += ",BA";
    hex(out, fc(i));
    out += "}";
    return true;
}

bool aluHalfToLoopCount(const Row&, Insn i, std::string& out) {
    out += "|| MOVE.W{";
    out += letter(i.L, 3);
    hex(out, fc(i));
    out += ",LxCT[LPTR]}";
    return true;
}

bool aluTestHalf(const Row& r, Insn i, std::string& out) {
    out += r.text;
    out += tableName(HalfRegName2, 2, oper::kT.of(i.L));
    out += r.sep;
    out += tableName(HalfRegName2, 2, oper::kU.of(i.L));
    out += "}";
    return true;
}

// The order is the decoding order; do not re-sort. The LxCT[LPTR] row masks
// with 0x17F0, so OperWords with bits 12..4 = 1F8h print that form as well.
constexpr std::array kAlu{
    Row{0x1E00, 0x0000, aluThreeBa, "|| ADD.WW{BA"},
    Row{0x1E00, 0x0200, aluThreeBa, "|| SUB.WW{BA"},
    Row{0x1E00, 0x0400, aluThreeBa, "|| AHSL.WW{BA"},
    Row{0x1E00, 0x0600, aluThreeBa, "|| SHAL.WW{BA"},
    Row{0x1E00, 0x0800, aluThreeBa, "|| ADD.L{BA"},
    Row{0x1E00, 0x0A00, aluThreeBa, "|| SUB.L{BA"},
    Row{0x1E00, 0x0C00, aluAddWl, "|| ADDU.WL{B"},
    Row{0x1E00, 0x0E00, aluAddWl, "|| ADDS.WL{B"},
    Row{0x1F00, 0x1000, aluHalfHalf, "|| MOVE.W{"},
    Row{0x1F80, 0x1100, aluExtend, "|| XTNDs.WL{"},
    Row{0x1F80, 0x1180, aluExtend, "|| XTNDU.WL{"},
    Row{0x1FC0, 0x1200, aluTwoBa, "|| MOVE.L{BA"},
    Row{0x1FF0, 0x1240, aluArToSrc},
    Row{0x1FF8, 0x1250, aluSrcToAr},
    Row{0x1FF0, 0x1260, aluBaToCmd},
    Row{0x1FF0, 0x1270, aluCmdToBa},
    Row{0x1FC0, 0x1280, aluTwoBa, "|| CMOVE.L{BA"},
    Row{0x1F00, 0x1400, aluRegToHalf, "|| MOVE.A{"},
    Row{0x1F00, 0x1500, aluRegToHalf, "|| CMOVE.A{"},
    Row{0x1F00, 0x1600, aluHalfToReg},
    Row{0x1FC0, 0x1700, aluBaToLoop},
    Row{0x1FC0, 0x1740, aluLoopToBa},
    Row{0x17F0, 0x1780, aluHalfToLoopCount},
    Row{0x1FC0, 0x1800, aluTwoBa, "|| MAXs.L{BA"},
    Row{0x1FC0, 0x1840, aluTwoBa, "|| MAXU.L{BA"},
    Row{0x1FC0, 0x1880, aluTwoBa, "|| MINs.L{BA"},
    Row{0x1FC0, 0x18C0, aluTwoBa, "|| MINU.L{BA"},
    Row{0x1FC0, 0x1900, aluTwoBa, "|| MAXs.WW{BA"},
    Row{0x1FC0, 0x1940, aluTwoBa, "|| MAXU.WW{BA"},
    Row{0x1FC0, 0x1980, aluTwoBa, "|| MINs.WW{BA"},
    Row{0x1FC0, 0x19C0, aluTwoBa, "|| MINU.WW{BA"},
    Row{0x1FC0, 0x1A00, aluTwoBa, "|| TSTs.L{BA", ">BA"},
    Row{0x1FC0, 0x1A40, aluTwoBa, "|| TSTU.L{BA", ">BA"},
    Row{0x1FC0, 0x1A80, aluTwoBa, "|| TSTs.L{BA", "<BA"},
    Row{0x1FC0, 0x1AC0, aluTwoBa, "|| TSTU.L{BA", "<BA"},
    Row{0x1FE0, 0x1B00, aluTestHalf, "|| TSTs.W{", "<"},
    Row{0x1FE0, 0x1B40, aluTestHalf, "|| TSTU.W{", "<"},
    Row{0x1FE0, 0x1B80, aluTestHalf, "|| TSTs.W{", ">"},
    Row{0x1FE0, 0x1BC0, aluTestHalf, "|| TSTU.W{", ">"},
    Row{0x1F00, 0x1C00, aluHalfHalf, "|| ADD.W{"},
    Row{0x1F00, 0x1D00, aluHalfHalf, "|| SUB.W{"},
    Row{0x1F00, 0x1E00, aluHalfHalf, "|| CMOVE.W{"},
    Row{0x1FFF, 0x1FFF, fixedText, "|| NOP}"},
    Row{0x0000, 0x0000, fixedText, "||.unknown{ so far}"},
};

// First row that matches and does not decline. The tables end in a row that
// matches everything and never declines, so a row is always found.
template <size_t N>
const Row& decode(const std::array<Row, N>& table, uint16_t word, Insn i, std::string& out) {
    for (const Row& r : table) {
        if ((word & r.mask) == r.value && r.emit(r, i, out)) return r;
    }
    return table.back();  // unreachable: the last row matches and emits
}

}  // namespace

DisText DisLine(uint16_t CtrlWord, uint16_t OperWord) {
    const Insn i{CtrlWord, OperWord};
    DisText d;
    d.ColumnText.reserve(96);
    const Row& slot1 = decode(kStage1, i.H, i, d.ColumnText);
    d.EndOfCmd = slot1.endsCmd;
    if (slot1.parallel) {
        d.ColumnText += bit(i.H, 3) ? "|| NOP  .  .  .  .  .{" : "|| MOVE.WW *CAR(AA0)++,BA7{";
        multiplierSlot(i, d.ColumnText);
        decode(kAlu, i.L, i, d.ColumnText);
    }
    return d;
}

}  // namespace kiv::lea
