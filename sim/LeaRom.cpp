#include "sim/LeaRom.h"

#include "sim/LeaRomAsm.h"

namespace kiv::sim {

namespace {

using namespace leaasm;

// Every command starts alike: IR0 = 1, AR0 = SRC0 (the input), AR1 = SRC1
// (the parameter block, read with *AR1(IR0)++).
void prologue(Program& p) {
    p << movImm(IR0, 1) << alu(srcToAr(0, 0)) << alu(srcToAr(1, 1));
}
// The next parameter into BA0 and, in the same instruction, on into `to`.
uint32_t param(uint16_t to) { return par(load(ToBA0, 1, 0, Post::Inc), false, kNoMpy, to); }

std::vector<uint32_t> romVersion() {
    Program p;
    p << movImm(A(0), 0x0100) << alu(baToCmd(0, DSTR)) << kBrkDstu;
    return p.words();
}

std::vector<uint32_t> copy() {
    Program p;
    prologue(p);
    p << param(halfToLoopCount(A(0))) << param(halfToReg(A(0), AR2));
    const size_t l = p.beginLoop();
    p << kNop;
    p << par(load(ToBA6, 0, 0, Post::Inc), false, kNoMpy, moveL(6, 4)) << par(store(4, 2, 0, Post::Inc));
    p.endLoop(l);
    p << kBrk;
    return p.words();
}

std::vector<uint32_t> zero() {
    Program p;
    prologue(p);
    p << param(halfToLoopCount(A(0)));
    const size_t l = p.beginLoop();
    p << clrL(4);  // runs once, before the loop
    p << par(store(4, 0, 0, Post::Inc));
    p.endLoop(l);
    p << kBrk;
    return p.words();
}

// y[i] = sum over k < m of x[i+k] * c[k], Q15 x Q15 products as Q31.
std::vector<uint32_t> fir() {
    Program p;
    p << movImm(IR0, 1) << movImm(AA0, 1) << alu(srcToAr(0, 0)) << alu(srcToAr(1, 1));
    p << param(halfToLoopCount(A(0)))                     // outer count: n outputs
      << par(load(ToBA1, 1, 0, Post::Inc))                // A1 = m taps
      << param(moveL(0, 5))                               // A5 = coefficients
      << param(halfToReg(A(0), AR2))                      // AR2 = output
      << movImm(A(3), 1) << alu(subW(A(1), A(3)));        // A3 = 1 - m
    const size_t outer = p.beginLoop();
    p << alu(halfToReg(A(3), IR1));                       // once: the rewind of AR0 by m - 1
    p << alu(halfToReg(A(5), CAR)) << alu(halfToLoopCount(A(1)));
    const size_t inner = p.beginLoop();
    p << clrL(4);                                         // once per output: the sum
    p << par(load(ToBA6, 0, 0, Post::Inc), true, mpy(Mpy::SS, A(6), A(7), 2), addL(2, 4, 4));
    p.endLoop(inner);
    p << par(store(4, 2, 0, Post::Inc)) << par(addA(IR1, AR0));
    p.endLoop(outer);
    p << kBrk;
    return p.words();
}

std::vector<uint32_t> scale() {
    Program p;
    prologue(p);
    p << param(halfToLoopCount(A(0))) << param(halfToReg(A(0), AR2)) << par(load(ToBA7, 1, 0, Post::Inc));
    const size_t l = p.beginLoop();
    p << kNop;
    p << par(load(ToBA6, 0, 0, Post::Inc), false, mpyF(A(6), A(7), A(2)))
      << par(kNoSlot1, false, mpyF(B(6), A(7), B(2)), moveL(2, 4)) << par(store(4, 2, 0, Post::Inc));
    p.endLoop(l);
    p << kBrk;
    return p.words();
}

// Two input vectors: SRC0 and b; `combine` makes BA4 from BA6 (SRC0) and BA7 (b).
std::vector<uint32_t> twoInputs(Slot3 mpyOp, uint16_t combine) {
    Program p;
    prologue(p);
    p << param(halfToLoopCount(A(0))) << param(halfToReg(A(0), AR3)) << param(halfToReg(A(0), AR2));
    const size_t l = p.beginLoop();
    p << kNop;
    p << par(load(ToBA6, 0, 0, Post::Inc)) << par(load(ToBA7, 3, 0, Post::Inc), false, mpyOp, combine)
      << par(store(4, 2, 0, Post::Inc));
    p.endLoop(l);
    p << kBrk;
    return p.words();
}

// The largest signed long and the index of its first occurrence.
std::vector<uint32_t> vmax() {
    Program p;
    prologue(p);
    p << param(halfToLoopCount(A(0))) << param(halfToReg(A(0), AR2));
    p << clrL(4) << movImm(B(4), 0x8000) << clrL(5) << clrL(1);  // max = 80000000h, A5 its index, A1 the index
    const size_t l = p.beginLoop();
    p << movImm(A(3), 1);
    p << par(load(ToBA6, 0, 0, Post::Inc), false, kNoMpy, minMaxL(MinMax::MaxS, 6, 4))
      << alu(cmoveW(A(1), A(5))) << alu(addW(A(3), A(1)));
    p.endLoop(l);
    p << par(store(4, 2, 0, Post::Inc), false, kNoMpy, moveL(4, 0))
      << par(store(5, 2, 0, Post::Inc), false, kNoMpy, baToCmd(0, DSTR)) << kBrkDstu;
    return p.words();
}

void place(std::vector<uint8_t>& bytes, uint32_t at, const std::vector<uint32_t>& words) {
    for (uint32_t w : words) {
        for (int k = 0; k < 4; ++k) bytes.at(at++) = static_cast<uint8_t>(w >> (8 * k));
    }
}

}  // namespace

const std::vector<LeaRomCommand>& leaRomCommands() {
    static const std::vector<LeaRomCommand> commands = {
        {"LEA_ROMVER", 0x0000, "ROM version 0100h (1.00) into Dst/Res", romVersion()},
        {"LEA_COPY", 0x0010, "Copy n longs from SRC0; SRC1: n, dst", copy()},
        {"LEA_ZERO", 0x0014, "Clear n longs at SRC0; SRC1: n", zero()},
        {"LEA_FIR", 0x0018, "FIR, Q15 samples and taps, Q31 sums; SRC1: n, taps, coef, dst", fir()},
        {"LEA_SCALE", 0x003C, "Scale Q15 pairs by k; SRC1: n, dst, k", scale()},
        {"LEA_VADD", 0x0040, "Add vectors of 16-bit pairs; SRC1: n, b, dst", twoInputs(kNoMpy, addWW(6, 7, 4))},
        {"LEA_VMPY", 0x0054, "Multiply Q15 vectors into Q31; SRC1: n, b, dst",
         twoInputs(mpy(Mpy::SS, A(6), A(7), 2), moveL(2, 4))},
        {"LEA_VMAX", 0x0080, "Largest signed long and its index; SRC1: n, dst", vmax()},
    };
    return commands;
}

std::vector<uint8_t> buildLeaRom() {
    std::vector<uint8_t> rom(kLeaRomSize, 0xFF);  // NOP.L
    for (const LeaRomCommand& c : leaRomCommands()) place(rom, c.code * 32U, c.words);
    return rom;
}

// Writes the ramp 1..8 at SRC0 and its sum after it: something to watch
// change on the first step, with no data loaded.
const std::vector<uint32_t>& leaRamSample() {
    static const std::vector<uint32_t> words = [] {
        Program p;
        p << movImm(IR0, 1) << alu(srcToAr(0, 0)) << movLoopCount(8) << movImm(A(3), 1);
        const size_t l = p.beginLoop();
        p << clrL(5);
        p << alu(addW(A(3), A(4))) << par(store(4, 0, 0, Post::Inc), false, kNoMpy, addL(4, 5, 5));
        p.endLoop(l);
        p << par(store(5, 0, 0, Post::Inc)) << kBrk;
        return p.words();
    }();
    return words;
}

std::vector<uint8_t> buildLeaCodeRam() {
    std::vector<uint8_t> ram(kLeaCodeRamSize, 0xFF);
    place(ram, 0, leaRamSample());
    return ram;
}

}  // namespace kiv::sim
