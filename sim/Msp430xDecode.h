#pragma once
// MSP430X instruction decoding: one instruction at an address becomes its
// operation, width, operands and length. The CPU executes what this returns;
// tests compare it with other disassemblers. Decoding fetches the words
// through the bus, as the CPU's instruction fetch does.

#include <cstdint>
#include <optional>

#include "sim/Bus.h"

namespace kiv::sim {

enum class Op : uint8_t {
    // double operand, in the order of opcodes 4h..Fh
    MOV, ADD, ADDC, SUBC, SUB, CMP, DADD, BIT, BIC, BIS, XOR, AND,
    // single operand
    RRC, SWPB, RRA, SXT, PUSH, CALL, RETI,
    // jumps, in the order of condition codes 0..7
    JNE, JEQ, JNC, JC, JN, JGE, JL, JMP,
    // address instructions
    MOVA, CMPA, ADDA, SUBA, RRCM, RRAM, RLAM, RRUM, CALLA, PUSHM, POPM,
};

enum class Mode : uint8_t {
    None,
    Reg,          // Rn
    Indexed,      // X(Rn)
    Symbolic,     // X(PC): `value` is the resolved address
    Absolute,     // &adr
    Indirect,     // @Rn
    IndirectInc,  // @Rn+
    Immediate,    // #N, including the constant generators
};

struct Operand {
    Mode mode = Mode::None;
    uint8_t reg = 0;
    // Indexed: the index; Symbolic, Absolute: the address; Immediate: the
    // value (20 bits; the constant -1 is FFFFFh and is cut to the width).
    uint32_t value = 0;
    // Indexed only. true: address = Rn + index in 20 bits (X instructions,
    // whose index has 20 bits, and the address instructions, whose 16-bit
    // index is stored sign-extended). false, the MSP430 rule: with Rn below
    // 10000h the sum wraps at 16 bits, above it the index is sign-extended.
    bool wide = false;
};

struct Insn {
    uint32_t adr = 0;
    uint8_t length = 0;       // bytes, 2..8
    uint8_t opcodeBytes = 2;  // extension word and opcode word: where PC points when PC is read as a source register
    Op op = Op::MOV;
    uint8_t width = 16;       // bits: 8, 16 or 20
    bool ext = false;         // an extension word precedes the opcode
    Operand src;              // PUSH, CALL, CALLA: the operand
    Operand dst;              // RRC, SWPB, RRA, SXT: the operand; PUSHM, POPM: dst.reg is the register field
    uint8_t count = 1;        // repetitions; the shift count of RRCM..RRUM; the register count of PUSHM, POPM
    int8_t countReg = -1;     // >= 0: repetitions = bits 3..0 of this register + 1
    bool zeroCarry = false;   // extension word ZC: the instruction sees the carry as 0
    uint32_t target = 0;      // jumps: the destination
};

// Decodes the instruction at `adr` (bit 0 ignored, 20 bits). nullopt for a
// word sequence that is no instruction this CPU executes; the reserved forms
// are listed in docs/simulator.md.
std::optional<Insn> decodeInsn(Bus& bus, uint32_t adr);

}  // namespace kiv::sim
