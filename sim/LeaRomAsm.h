#pragma once
// LEA instruction words built from their fields, for the simulated LEA ROM's
// sample commands and for tests that hand the engine small programs. The
// field positions are the shared ones of lea/LeaFields.h.
//
// A word is CtrlWord << 16 | OperWord. A parallel instruction is made of
// its four slots: par(slot 1, coefficient move?, multiplier, ALU); the
// slots left out are NOPs.

#include <cstdint>
#include <vector>

#include "lea/LeaFields.h"

namespace kiv::sim::leaasm {

namespace ctrl = kiv::lea::ctrl;
namespace oper = kiv::lea::oper;

constexpr uint32_t word(uint16_t ctrlWord, uint16_t operWord) {
    return static_cast<uint32_t>(ctrlWord) << 16 | operWord;
}

// The 16-bit registers in their encoding order (the ADD.A, MOVE.A and
// MOVE.W #imm register field).
enum Reg : unsigned { IR0, IR1, IR2, DAM, AR0, AR1, AR2, AR3, CAR, CAM, AA0, AA1, PSR, RSH };
// Load destinations of the parallel loads.
enum LoadDest : unsigned { ToBA0, ToBA1, ToBA6, ToBA7 };
// Post-modify of the parallel loads and stores: ++, --, +%, +Br.
enum class Post : unsigned { Inc, Dec, Mod, BitRev };
// The command registers of the MOVE.L BA0/BA1 <-> command register forms.
enum CmdReg : unsigned { SRC0, SRC1, DSTR, CmdC = 4 };
// The loop registers of the MOVE.L BA <-> loop register forms.
enum LoopReg : unsigned { LPTR, LxCT, LxSA, LxEA, PC };

// A 16-bit half register: An (low half of BAn) or Bn (high half).
struct Half {
    bool b;
    unsigned n;
};
constexpr Half A(unsigned n) { return {false, n}; }
constexpr Half B(unsigned n) { return {true, n}; }

// ---- Slot 1 of the parallel forms: CtrlWord bits 15..4 ----

struct Slot1 {
    uint16_t h;
};
constexpr uint16_t u16(unsigned v) { return static_cast<uint16_t>(v); }

constexpr Slot1 load(LoadDest d, unsigned ar, unsigned ir, Post m, bool shiftByRsh = false) {
    return {u16(ctrl::kBaSelect.place(d) | ctrl::kMode.place(static_cast<unsigned>(m)) | ctrl::kAddrReg.place(ar) |
                ctrl::kIndexReg.place(ir) | ctrl::kShiftFlag.place(shiftByRsh))};
}
constexpr Slot1 addA(Reg src, Reg dst) { return {u16(0x2000 | ctrl::kAddDst.place(dst) | ctrl::kAddSrc.place(src))}; }
// baSrc is 4 or 5.
constexpr Slot1 store(unsigned baSrc, unsigned ar, unsigned ir, Post m, bool mri = false) {
    return {u16(0x3000 | ctrl::kStoreSrc.place(baSrc == 5) | ctrl::kMode.place(static_cast<unsigned>(m)) |
                ctrl::kAddrReg.place(ar) | ctrl::kIndexReg.place(ir) | ctrl::kShiftFlag.place(mri))};
}
constexpr Slot1 loadAt(LoadDest d, unsigned ar) {
    return {u16(0x4000 | ctrl::kBaSelect.place(d) | ctrl::kAddrReg.place(ar))};
}
constexpr Slot1 addBr(unsigned ir, unsigned ar) {
    return {u16(0x4200 | ctrl::kAddrReg.place(ar) | ctrl::kIndexReg.place(ir))};
}
constexpr Slot1 loadCb(LoadDest d, unsigned ar, unsigned ir, bool decrement) {
    return {u16((decrement ? 0x4600 : 0x4400) | ctrl::kBaSelect.place(d) | ctrl::kAddrReg.place(ar) |
                ctrl::kIndexReg.place(ir))};
}
inline constexpr Slot1 kNoSlot1{0x7FF0};

// ---- Slot 3, the multiplier: CtrlWord bits 2..0 and OperWord bits 15..13 ----

struct Slot3 {
    unsigned op;
    uint16_t l;
};
enum class Mpy : unsigned { SS, SU, US, UU };
// x: A6/B6, y: A7/B7, product into BA2 or BA3 (MPYSS shifts it left by one).
constexpr Slot3 mpy(Mpy kind, Half x, Half y, unsigned toBa) {
    return {static_cast<unsigned>(kind),
            u16(oper::kMpyX.place(x.b) | oper::kMpyY.place(y.b) | oper::kMpyZ.place(toBa == 3))};
}
// Fractional 16-bit product of A6/B6 and A7/B7 into A2, A3, B2 or B3.
constexpr Slot3 mpyF(Half x, Half y, Half to) {
    return {x.b ? 5U : 4U, u16(oper::kMpyX.place(y.b) | oper::kMpyFZ.place((to.b ? 2U : 0U) + (to.n == 3 ? 1U : 0U)))};
}
inline constexpr Slot3 kNoMpy{7, 0xE000};

// ---- Slot 4, the ALU: OperWord bits 12..0 ----

constexpr uint16_t abc(unsigned base, unsigned b, unsigned a3, unsigned c) {
    return u16(base | oper::kA3.place(a3) | oper::kB.place(b) | oper::kC.place(c));
}
constexpr uint16_t bc(unsigned base, unsigned b, unsigned c) { return u16(base | oper::kB.place(b) | oper::kC.place(c)); }
// BAc = BAb op BAa3
constexpr uint16_t addWW(unsigned b, unsigned a3, unsigned c) { return abc(0x0000, b, a3, c); }
constexpr uint16_t subWW(unsigned b, unsigned a3, unsigned c) { return abc(0x0200, b, a3, c); }
constexpr uint16_t ahslWW(unsigned b, unsigned a3, unsigned c) { return abc(0x0400, b, a3, c); }
constexpr uint16_t shalWW(unsigned b, unsigned a3, unsigned c) { return abc(0x0600, b, a3, c); }
constexpr uint16_t addL(unsigned b, unsigned a3, unsigned c) { return abc(0x0800, b, a3, c); }
constexpr uint16_t subL(unsigned b, unsigned a3, unsigned c) { return abc(0x0A00, b, a3, c); }
constexpr uint16_t adduWL(unsigned b, unsigned a3, unsigned c) { return abc(0x0C00, b, a3, c); }
constexpr uint16_t addsWL(unsigned b, unsigned a3, unsigned c) { return abc(0x0E00, b, a3, c); }
// Half to half: MOVE.W, ADD.W, SUB.W, CMOVE.W.
constexpr uint16_t halfOp(unsigned base, Half from, Half to) {
    return u16(base | (from.b ? 0x80U : 0U) | (from.n & 7U) << 4 | (to.b ? 0x08U : 0U) | (to.n & 7U));
}
constexpr uint16_t moveW(Half from, Half to) { return halfOp(0x1000, from, to); }
constexpr uint16_t addW(Half from, Half to) { return halfOp(0x1C00, from, to); }
constexpr uint16_t subW(Half from, Half to) { return halfOp(0x1D00, from, to); }
constexpr uint16_t cmoveW(Half from, Half to) { return halfOp(0x1E00, from, to); }
constexpr uint16_t xtnd(bool isSigned, Half from, unsigned toBa) {
    return u16((isSigned ? 0x1100 : 0x1180) | (from.b ? 0x40U : 0U) | oper::kB.place(from.n) | oper::kC.place(toBa));
}
constexpr uint16_t moveL(unsigned b, unsigned c) { return bc(0x1200, b, c); }
constexpr uint16_t cmoveL(unsigned b, unsigned c) { return bc(0x1280, b, c); }
constexpr uint16_t arToSrc(unsigned ar, unsigned src) { return u16(0x1240 | (ar & 3U) << 2 | (src & 1U)); }
constexpr uint16_t srcToAr(unsigned src, unsigned ar) { return u16(0x1250 | (src & 1U) << 2 | (ar & 3U)); }
// fromBa is 0 or 1; toBa is 4 or 5.
constexpr uint16_t baToCmd(unsigned fromBa, CmdReg r) { return u16(0x1260 | (fromBa & 1U) << 3 | r); }
constexpr uint16_t cmdToBa(CmdReg r, unsigned toBa) { return u16(0x1270 | r << 1 | (toBa == 5)); }
constexpr uint16_t regToHalf(Reg r, Half to) { return u16(0x1400 | r << 4 | (to.b ? 0x08U : 0U) | to.n); }
constexpr uint16_t cmoveRegToHalf(Reg r, Half to) { return u16(0x1500 | r << 4 | (to.b ? 0x08U : 0U) | to.n); }
constexpr uint16_t halfToReg(Half from, Reg r) { return u16(0x1600 | (from.b ? 0x80U : 0U) | (from.n & 7U) << 4 | r); }
constexpr uint16_t baToLoop(unsigned b, LoopReg r) { return bc(0x1700, b, r); }
constexpr uint16_t loopToBa(LoopReg r, unsigned c) { return bc(0x1740, r, c); }
constexpr uint16_t halfToLoopCount(Half from) { return u16(0x1780 | (from.b ? 0x08U : 0U) | from.n); }
enum class MinMax : unsigned { MaxS, MaxU, MinS, MinU };
constexpr uint16_t minMaxL(MinMax k, unsigned b, unsigned c) { return bc(0x1800 + 0x40 * static_cast<unsigned>(k), b, c); }
constexpr uint16_t minMaxWW(MinMax k, unsigned b, unsigned c) { return bc(0x1900 + 0x40 * static_cast<unsigned>(k), b, c); }
// Condition: BAb > BAc (greater) or BAb < BAc.
constexpr uint16_t tstL(bool isSigned, bool greater, unsigned b, unsigned c) {
    return bc((greater ? 0x1A00 : 0x1A80) + (isSigned ? 0 : 0x40), b, c);
}
// Halves numbered 0 A0, 1 A1, 2 B0, 3 B1. Condition: t < u or t > u.
constexpr uint16_t tstW(bool isSigned, bool greater, unsigned t, unsigned u) {
    return u16(((greater ? 0x1B80 : 0x1B00) + (isSigned ? 0 : 0x40)) | (t & 3U) << 3 | (u & 3U));
}
inline constexpr uint16_t kNoAlu = 0x1FFF;

// A parallel instruction; coef adds the coefficient move *CAR(AA0)++ -> BA7.
constexpr uint32_t par(Slot1 s1, bool coef = false, Slot3 s3 = kNoMpy, uint16_t alu = kNoAlu) {
    return word(u16(s1.h | ctrl::kCoefNop.place(!coef) | ctrl::kMpyOp.place(s3.op)),
                u16(s3.l | oper::kAlu.place(alu)));
}
// Only the ALU slot: NOP || NOP || NOP || alu.
constexpr uint32_t alu(uint16_t op) { return par(kNoSlot1, false, kNoMpy, op); }

// ---- Single-slot forms ----

constexpr uint32_t movImm(Reg r, uint16_t v) { return word(u16(0x8000 | ctrl::kReg4.place(r)), v); }
constexpr uint32_t movImm(Half h, uint16_t v) {
    return word(u16(0x8080 | ctrl::kHalfB.place(h.b) | ctrl::kReg3.place(h.n)), v);
}
constexpr uint32_t clrL(unsigned ba) { return word(u16(0x8100 | ctrl::kReg3.place(ba)), 0); }
constexpr uint32_t movLoopCount(uint16_t count) { return word(0x8180, count); }
constexpr uint32_t ldStack(unsigned offset, Half to) {
    return word(u16(0x9000 | ctrl::kHalfB.place(to.b) | ctrl::kReg3.place(to.n)), oper::kSpOffset.place(offset));
}
constexpr uint32_t stStack(Half from, unsigned offset) {
    return word(u16(0x9080 | ctrl::kHalfB.place(from.b) | ctrl::kReg3.place(from.n)), oper::kSpOffset.place(offset));
}
constexpr uint32_t ldStackL(unsigned offset, unsigned ba) {
    return word(u16(0x9100 | ctrl::kReg3.place(ba)), oper::kSpOffset.place(offset));
}
constexpr uint32_t stStackL(unsigned ba, unsigned offset) {
    return word(u16(0x9180 | ctrl::kReg3.place(ba)), oper::kSpOffset.place(offset));
}
constexpr uint32_t addSp(int16_t words) { return word(0xA000, static_cast<uint16_t>(words)); }
// IR0<<k, DAM<<k, AA0>>k, AA1>>k with k = 1 or 2.
constexpr uint32_t shiftIr0(unsigned k) { return word(0xA800, u16(k - 1)); }
constexpr uint32_t shiftDam(unsigned k) { return word(0xA800, u16(2 + k - 1)); }
constexpr uint32_t shiftAa0(unsigned k) { return word(0xA800, u16(4 + k - 1)); }
constexpr uint32_t shiftAa1(unsigned k) { return word(0xA800, u16(6 + k - 1)); }
// The loop's last word, counted in words from the command's first instruction.
constexpr uint32_t loop(uint16_t end) { return word(0xB000, end); }
inline constexpr uint32_t kBrk = word(0xB080, 0);
inline constexpr uint32_t kBrkDstu = word(0xB0C0, 0);
inline constexpr uint32_t kRet = word(0xB100, 0);
inline constexpr uint32_t kNopL = word(0xFFFF, 0xFFFF);
inline constexpr uint32_t kNopE = word(0xFFFF, 0xFFFE);
inline constexpr uint32_t kNop = alu(kNoAlu);

// A command under construction; loops are closed by label so that no
// operand is counted by hand.
class Program {
public:
    Program& operator<<(uint32_t w) {
        m_words.push_back(w);
        return *this;
    }
    // Emits a LOOP and returns its position for endLoop.
    size_t beginLoop() {
        m_words.push_back(loop(0));
        return m_words.size() - 1;
    }
    // The word emitted last is the loop's last word.
    void endLoop(size_t at) { m_words[at] = loop(static_cast<uint16_t>(m_words.size() - 1)); }
    const std::vector<uint32_t>& words() const { return m_words; }

private:
    std::vector<uint32_t> m_words;
};

}  // namespace kiv::sim::leaasm
