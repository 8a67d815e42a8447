#include "sim/Msp430xCpu.h"

namespace kiv::sim {

namespace {

constexpr uint32_t kAdrMask = 0xFFFFF;
constexpr uint32_t kSrBits = 0x1FF;
constexpr uint32_t kArith = Msp430xCpu::kFlagC | Msp430xCpu::kFlagZ | Msp430xCpu::kFlagN | Msp430xCpu::kFlagV;

constexpr uint32_t widthMask(unsigned width) { return width == 8 ? 0xFF : width == 16 ? 0xFFFF : kAdrMask; }
constexpr uint32_t signBit(unsigned width) { return 1U << (width - 1); }
constexpr uint32_t signExtend16(uint32_t v) { return (v & 0x8000) ? (v | 0xF0000) & kAdrMask : v & 0xFFFF; }

struct AluResult {
    uint32_t value;
    uint32_t flags;  // of C, Z, N, V: those that are set
};

uint32_t zeroAndSign(uint32_t r, unsigned width) {
    uint32_t f = 0;
    if ((r & widthMask(width)) == 0) f |= Msp430xCpu::kFlagZ;
    if (r & signBit(width)) f |= Msp430xCpu::kFlagN;
    return f;
}

// d + s + carry; subtraction passes the complement of s and carry 1, so C
// means "no borrow".
AluResult add(uint32_t d, uint32_t s, uint32_t carry, unsigned width) {
    const uint32_t m = widthMask(width);
    const uint32_t r = (d & m) + (s & m) + carry;
    uint32_t f = zeroAndSign(r, width);
    if (r > m) f |= Msp430xCpu::kFlagC;
    if (~(d ^ s) & (d ^ r) & signBit(width)) f |= Msp430xCpu::kFlagV;
    return {r & m, f};
}

// BCD addition digit by digit; V is left clear (the device leaves it undefined).
AluResult decimalAdd(uint32_t d, uint32_t s, uint32_t carry, unsigned width) {
    uint32_t r = 0;
    for (unsigned shift = 0; shift < width; shift += 4) {
        uint32_t t = ((d >> shift) & 0xF) + ((s >> shift) & 0xF) + carry;
        carry = t > 9 ? 1 : 0;
        if (carry) t -= 10;
        r |= (t & 0xF) << shift;
    }
    return {r, zeroAndSign(r, width) | (carry ? Msp430xCpu::kFlagC : 0)};
}

// AND, BIT, SXT: C is "not zero", V clear.
uint32_t logicFlags(uint32_t r, unsigned width) {
    const uint32_t f = zeroAndSign(r, width);
    return (f & Msp430xCpu::kFlagZ) ? f : f | Msp430xCpu::kFlagC;
}

}  // namespace

struct Msp430xCpu::Loc {
    enum class Kind { Reg, Mem, Imm } kind;
    uint32_t where;       // register number, address or the immediate value
    bool source = false;  // a register read as the source operand (PC reads m_srcPc)
};

Msp430xCpu::Msp430xCpu(Bus& bus) : m_bus(bus) {}

void Msp430xCpu::setReg(unsigned n, uint32_t value) {
    n &= 0xF;
    value &= kAdrMask;
    if (n == 3) return;
    if (n == kPc || n == kSp) value &= ~1U;
    if (n == kSr) value &= kSrBits;
    m_r[n] = value;
}

Msp430xCpu::StepResult Msp430xCpu::step() {
    if (flag(kFlagCpuOff)) return StepResult::Sleeping;
    const auto in = decodeInsn(m_bus, m_r[kPc]);
    if (!in) {
        m_faultAdr = m_r[kPc];
        return StepResult::Undecodable;
    }
    execute(*in);
    ++m_count;
    return StepResult::Executed;
}

Msp430xCpu::CallResult Msp430xCpu::call(uint32_t adr, uint64_t maxInstructions) {
    push(kReturnTrap, 20);
    setReg(kPc, adr);
    for (uint64_t n = 0;; ++n) {
        if (m_r[kPc] == kReturnTrap) return CallResult::Returned;
        if (n >= maxInstructions) return CallResult::OutOfBudget;
        switch (step()) {
        case StepResult::Executed: break;
        case StepResult::Undecodable: return CallResult::Undecodable;
        case StepResult::Sleeping: return CallResult::Sleeping;
        }
    }
}

void Msp430xCpu::execute(const Insn& in) {
    // The source operand sees PC just past the opcode word; everything else
    // sees it past the whole instruction.
    m_srcPc = (in.adr + in.opcodeBytes) & kAdrMask;
    m_r[kPc] = (in.adr + in.length) & kAdrMask;

    const auto op = static_cast<unsigned>(in.op);
    if (op <= static_cast<unsigned>(Op::RETI)) {
        // Repetition only exists in the register-mode extension word; the
        // count register is read once, before the first pass.
        const unsigned passes = in.countReg >= 0 ? (m_r[static_cast<unsigned>(in.countReg)] & 0xF) + 1 : in.count;
        for (unsigned i = 0; i < passes; ++i) {
            const bool carryIn = !in.zeroCarry && flag(kFlagC);
            if (op <= static_cast<unsigned>(Op::AND))
                executeDouble(in, carryIn);
            else
                executeSingle(in, carryIn);
        }
    } else if (op <= static_cast<unsigned>(Op::JMP)) {
        const bool n = flag(kFlagN), z = flag(kFlagZ), c = flag(kFlagC), v = flag(kFlagV);
        static_assert(static_cast<unsigned>(Op::JMP) - static_cast<unsigned>(Op::JNE) == 7);
        const bool taken[] = {!z, z, !c, c, n, n == v, n != v, true};
        if (taken[op - static_cast<unsigned>(Op::JNE)]) setReg(kPc, in.target);
    } else if (in.op == Op::PUSHM || in.op == Op::POPM) {
        executeMultiple(in);
    } else if (in.op == Op::CALLA) {
        const uint32_t target = load(locate(in.src, 20, true), 20);
        push(m_r[kPc], 20);
        setReg(kPc, target);
    } else {
        executeAddress(in);
    }
}

void Msp430xCpu::executeDouble(const Insn& in, bool carryIn) {
    const unsigned w = in.width;
    const uint32_t s = load(locate(in.src, w, true), w);
    const Loc dst = locate(in.dst, w, false);
    if (in.op == Op::MOV) {  // MOV never reads its destination
        store(dst, w, s);
        return;
    }
    const uint32_t d = load(dst, w);
    const uint32_t cin = carryIn ? 1 : 0;
    const uint32_t notS = ~s & widthMask(w);
    AluResult r{0, 0};
    bool flags = true, write = true;
    switch (in.op) {
    case Op::ADD: r = add(d, s, 0, w); break;
    case Op::ADDC: r = add(d, s, cin, w); break;
    case Op::SUBC: r = add(d, notS, cin, w); break;
    case Op::SUB: r = add(d, notS, 1, w); break;
    case Op::CMP: r = add(d, notS, 1, w); write = false; break;
    case Op::DADD: r = decimalAdd(d, s, cin, w); break;
    case Op::BIT: r = {s & d, logicFlags(s & d, w)}; write = false; break;
    case Op::AND: r = {s & d, logicFlags(s & d, w)}; break;
    case Op::BIC: r = {d & ~s, 0}; flags = false; break;
    case Op::BIS: r = {d | s, 0}; flags = false; break;
    case Op::XOR: {
        const uint32_t x = s ^ d;
        r = {x, logicFlags(x, w) | ((s & d & signBit(w)) ? kFlagV : 0)};
        break;
    }
    default: break;
    }
    // Flags first: an instruction whose destination is SR leaves its result there.
    if (flags) setFlags(r.flags, kArith);
    if (write) store(dst, w, r.value);
}

void Msp430xCpu::executeSingle(const Insn& in, bool carryIn) {
    const unsigned w = in.width;
    switch (in.op) {
    case Op::RETI: {
        const uint32_t sr = pop(16);
        const uint32_t pc = pop(16);
        setReg(kSr, sr);
        setReg(kPc, ((sr & 0xF000) << 4) | pc);  // PC bits 19..16 ride in SR bits 15..12
        return;
    }
    case Op::PUSH: push(load(locate(in.src, w, true), w), w); return;
    case Op::CALL: {
        const uint32_t target = load(locate(in.src, 16, true), 16);
        push(m_r[kPc], 16);
        setReg(kPc, target);
        return;
    }
    default: break;
    }
    const Loc loc = locate(in.dst, w, true);
    const uint32_t d = load(loc, w);
    const uint32_t sign = signBit(w);
    switch (in.op) {
    case Op::RRC:
    case Op::RRA: {
        const uint32_t top = in.op == Op::RRC ? (carryIn ? sign : 0) : d & sign;
        const uint32_t r = (d >> 1) | top;
        setFlags(zeroAndSign(r, w) | ((d & 1) ? kFlagC : 0), kArith);
        store(loc, w, r);
        break;
    }
    case Op::SWPB: {
        const uint32_t swapped = ((d & 0xFF) << 8) | ((d >> 8) & 0xFF);
        store(loc, w, w == 20 ? (d & 0xF0000) | swapped : swapped);  // .A keeps bits 19..16
        break;
    }
    case Op::SXT: {
        // A register takes the sign into bits 19..8 whatever the width.
        const unsigned rw = loc.kind == Loc::Kind::Reg ? 20 : w;
        const uint32_t r = (d & 0x80) ? (d & 0xFF) | (widthMask(rw) & ~0xFFU) : d & 0xFF;
        setFlags(logicFlags(r, w), kArith);
        store(loc, rw, r);
        break;
    }
    default: break;
    }
}

void Msp430xCpu::executeAddress(const Insn& in) {
    const unsigned reg = in.dst.reg;
    switch (in.op) {
    case Op::MOVA: store(locate(in.dst, 20, false), 20, load(locate(in.src, 20, true), 20)); return;
    case Op::CMPA:
    case Op::ADDA:
    case Op::SUBA: {
        const uint32_t s = load(locate(in.src, 20, true), 20);
        const AluResult r = in.op == Op::ADDA ? add(m_r[reg], s, 0, 20) : add(m_r[reg], ~s & kAdrMask, 1, 20);
        setFlags(r.flags, kArith);
        if (in.op != Op::CMPA) setReg(reg, r.value);
        return;
    }
    default: break;
    }
    // RRCM, RRAM, RLAM, RRUM: 1..4 shifts of a register; C is the last bit out.
    const unsigned w = in.width;
    const uint32_t m = widthMask(w), sign = signBit(w);
    uint32_t d = m_r[reg] & m;
    bool c = flag(kFlagC);
    for (unsigned i = 0; i < in.count; ++i) {
        const bool out = in.op == Op::RLAM ? (d & sign) != 0 : (d & 1) != 0;
        switch (in.op) {
        case Op::RRCM: d = (d >> 1) | (c ? sign : 0); break;
        case Op::RRAM: d = (d >> 1) | (d & sign); break;
        case Op::RLAM: d = (d << 1) & m; break;
        default: d >>= 1; break;
        }
        c = out;
    }
    setFlags(zeroAndSign(d, w) | (c ? kFlagC : 0), kArith);
    setReg(reg, d);
}

void Msp430xCpu::executeMultiple(const Insn& in) {
    // PUSHM names the highest register and pushes downwards; POPM names the
    // lowest and pops upwards, so the pair restores what it saved.
    for (unsigned i = 0; i < in.count; ++i) {
        if (in.op == Op::PUSHM)
            push(m_r[(in.dst.reg - i) & 0xF] & widthMask(in.width), in.width);
        else
            setReg(in.dst.reg + i, pop(in.width));
    }
}

Msp430xCpu::Loc Msp430xCpu::locate(const Operand& o, unsigned width, bool source) {
    const auto base = [&](unsigned r) { return source && r == kPc ? m_srcPc : m_r[r]; };
    switch (o.mode) {
    case Mode::Reg: return {Loc::Kind::Reg, o.reg, source};
    case Mode::Absolute:
    case Mode::Symbolic: return {Loc::Kind::Mem, o.value};
    case Mode::Indirect: return {Loc::Kind::Mem, base(o.reg)};
    case Mode::Indexed: {
        const uint32_t b = base(o.reg);
        if (o.wide) return {Loc::Kind::Mem, (b + o.value) & kAdrMask};
        if (b < 0x10000) return {Loc::Kind::Mem, (b + o.value) & 0xFFFF};
        return {Loc::Kind::Mem, (b + signExtend16(o.value)) & kAdrMask};
    }
    case Mode::IndirectInc: {
        const uint32_t a = base(o.reg);
        const uint32_t inc = width == 20 ? 4 : (width == 16 || o.reg == kSp) ? 2 : 1;  // SP stays even
        setReg(o.reg, a + inc);
        return {Loc::Kind::Mem, a};
    }
    case Mode::Immediate:
    case Mode::None: break;
    }
    return {Loc::Kind::Imm, o.value};
}

uint32_t Msp430xCpu::load(const Loc& loc, unsigned width) {
    switch (loc.kind) {
    case Loc::Kind::Reg: {
        const uint32_t v = loc.source && loc.where == kPc ? m_srcPc : m_r[loc.where];
        return v & widthMask(width);
    }
    case Loc::Kind::Mem:
        if (width == 8) return m_bus.read8(loc.where);
        if (width == 16) return m_bus.read16(loc.where);
        return read20(loc.where);
    case Loc::Kind::Imm: break;
    }
    return loc.where & widthMask(width);
}

void Msp430xCpu::store(const Loc& loc, unsigned width, uint32_t value) {
    value &= widthMask(width);
    switch (loc.kind) {
    case Loc::Kind::Reg: setReg(loc.where, value); break;  // .W clears bits 19..16, .B bits 19..8
    case Loc::Kind::Mem:
        if (width == 8)
            m_bus.write8(loc.where, static_cast<uint8_t>(value));
        else if (width == 16)
            m_bus.write16(loc.where, static_cast<uint16_t>(value));
        else
            write20(loc.where, value);
        break;
    case Loc::Kind::Imm: break;  // a write to an immediate operand goes nowhere
    }
}

// An address-word in memory: bits 15..0 at adr, bits 19..16 in the low
// nibble of the word at adr + 2.
uint32_t Msp430xCpu::read20(uint32_t adr) {
    const uint32_t lo = m_bus.read16(adr);
    const uint32_t hi = m_bus.read16((adr + 2) & kAdrMask);
    return ((hi & 0xF) << 16) | lo;
}

void Msp430xCpu::write20(uint32_t adr, uint32_t value) {
    m_bus.write16(adr, static_cast<uint16_t>(value));
    m_bus.write16((adr + 2) & kAdrMask, static_cast<uint16_t>((value >> 16) & 0xF));
}

void Msp430xCpu::push(uint32_t value, unsigned width) {
    if (width == 20) {
        // High word first, as CALLA and PUSHX.A store it: it lands above the low word.
        setReg(kSp, m_r[kSp] - 2);
        m_bus.write16(m_r[kSp], static_cast<uint16_t>((value >> 16) & 0xF));
        setReg(kSp, m_r[kSp] - 2);
        m_bus.write16(m_r[kSp], static_cast<uint16_t>(value));
        return;
    }
    setReg(kSp, m_r[kSp] - 2);
    if (width == 8)
        m_bus.write8(m_r[kSp], static_cast<uint8_t>(value));
    else
        m_bus.write16(m_r[kSp], static_cast<uint16_t>(value));
}

uint32_t Msp430xCpu::pop(unsigned width) {
    const uint32_t v = width == 20 ? read20(m_r[kSp]) : m_bus.read16(m_r[kSp]);
    setReg(kSp, m_r[kSp] + (width == 20 ? 4 : 2));
    return v;
}

void Msp430xCpu::setFlags(uint32_t set, uint32_t mask) { m_r[kSr] = (m_r[kSr] & ~mask) | (set & mask); }

}  // namespace kiv::sim
