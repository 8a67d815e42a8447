#include "sim/Msp430xDecode.h"

namespace kiv::sim {

namespace {

constexpr uint32_t kAdrMask = 0xFFFFF;
constexpr unsigned kPc = 0, kSr = 2, kCg = 3;

constexpr uint32_t signExtend16(uint32_t v) {
    return (v & 0x8000) ? (v | 0xF0000) & kAdrMask : v & 0xFFFF;
}

// Walks the words of one instruction.
class Fetcher {
public:
    Fetcher(Bus& bus, uint32_t adr) : m_bus(bus), m_pos(adr) {}
    uint16_t next() {
        const uint16_t w = m_bus.read16(m_pos);
        m_pos = (m_pos + 2) & kAdrMask;
        return w;
    }
    uint32_t pos() const { return m_pos; }

private:
    Bus& m_bus;
    uint32_t m_pos;
};

// How an index word combines with its register.
enum class Index {
    Msp430,  // 16-bit index, MSP430 rule (see Operand::wide)
    X20,     // X instruction: bits 19..16 from the extension word, 20-bit sum
    Z16,     // address instruction: signed 16-bit index, 20-bit sum
};

// X(Rn), or X(PC) resolved to its address: the base of X(PC) is the address
// of the index word itself. X(R2) is &X where As or Ad chose the mode; the
// address instructions (MOVA z16(Rs), MOVA Rs,z16(Rd)) add SR as a register.
Operand indexedOperand(Fetcher& f, unsigned reg, uint32_t high, Index rule, bool srIsAbsolute = true) {
    const uint32_t at = f.pos();
    const uint32_t raw = (high << 16) | f.next();
    if (reg == kSr && srIsAbsolute) return {Mode::Absolute, 2, raw, false};
    const uint32_t x = rule == Index::Z16 ? signExtend16(raw) : raw;
    if (reg != kPc) return {Mode::Indexed, static_cast<uint8_t>(reg), x, rule != Index::Msp430};
    uint32_t adr = (at + x) & kAdrMask;
    if (rule == Index::Msp430) adr = at < 0x10000 ? (at + x) & 0xFFFF : (at + signExtend16(x)) & kAdrMask;
    return {Mode::Symbolic, 0, adr, false};
}

// A source operand by As and register, with the constant generators. `high`
// holds bits 19..16 of an index, address or immediate (X instructions).
Operand sourceOperand(Fetcher& f, unsigned reg, unsigned as, uint32_t high, Index rule) {
    const auto r = static_cast<uint8_t>(reg);
    switch (as) {
    case 0:
        if (reg == kCg) return {Mode::Immediate, r, 0, false};
        return {Mode::Reg, r, 0, false};
    case 1:
        if (reg == kCg) return {Mode::Immediate, r, 1, false};
        return indexedOperand(f, reg, high, rule);
    case 2:
        if (reg == kSr) return {Mode::Immediate, r, 4, false};
        if (reg == kCg) return {Mode::Immediate, r, 2, false};
        return {Mode::Indirect, r, 0, false};
    default:
        if (reg == kSr) return {Mode::Immediate, r, 8, false};
        if (reg == kCg) return {Mode::Immediate, r, kAdrMask, false};
        if (reg == kPc) return {Mode::Immediate, r, (high << 16) | f.next(), false};
        return {Mode::IndirectInc, r, 0, false};
    }
}

Operand destOperand(Fetcher& f, unsigned reg, unsigned ad, uint32_t high, Index rule) {
    if (ad == 0) return {Mode::Reg, static_cast<uint8_t>(reg), 0, false};
    return indexedOperand(f, reg, high, rule);
}

// Width from the extension word's A/L and the opcode's B/W; 0 = reserved.
// SWPBX and SXTX have no byte form and take A/L=0, B/W=0 as the 20-bit one.
unsigned extWidth(unsigned al, unsigned bw, bool swpbOrSxt) {
    if (swpbOrSxt) return bw ? 0 : (al ? 16 : 20);
    if (al) return bw ? 8 : 16;
    return bw ? 20 : 0;
}

// The register-mode extension word: repetitions and zero carry.
void applyRepeat(Insn& in, uint16_t ext) {
    in.zeroCarry = (ext & 0x0100) != 0;
    if (ext & 0x0080)
        in.countReg = static_cast<int8_t>(ext & 0xF);
    else
        in.count = static_cast<uint8_t>((ext & 0xF) + 1);
}

bool decodeDoubleOperand(Insn& in, Fetcher& f, uint16_t w, bool hasExt, uint16_t ext) {
    const unsigned sreg = (w >> 8) & 0xF, ad = (w >> 7) & 1, bw = (w >> 6) & 1, as = (w >> 4) & 3, dreg = w & 0xF;
    in.op = static_cast<Op>((w >> 12) - 4);
    uint32_t srcHigh = 0, dstHigh = 0;
    if (hasExt) {
        in.width = static_cast<uint8_t>(extWidth((ext >> 6) & 1, bw, false));
        if (in.width == 0) return false;
        if (as == 0 && ad == 0) {
            applyRepeat(in, ext);
        } else {
            srcHigh = (ext >> 7) & 0xF;
            dstHigh = ext & 0xF;
        }
    } else {
        in.width = bw ? 8 : 16;
    }
    const Index rule = hasExt ? Index::X20 : Index::Msp430;
    in.src = sourceOperand(f, sreg, as, srcHigh, rule);
    in.dst = destOperand(f, dreg, ad, dstHigh, rule);
    return true;
}

bool decodeCalla(Insn& in, Fetcher& f, uint16_t w) {
    in.op = Op::CALLA;
    in.width = 20;
    const unsigned reg = w & 0xF;
    if ((w & 0x00C0) == 0x0040) {  // 134xh..137xh: the As forms on a register
        in.src = sourceOperand(f, reg, (w >> 4) & 3, 0, Index::Z16);
        return true;
    }
    const unsigned form = (w >> 4) & 0xF;
    if (form != 0x8 && form != 0x9 && form != 0xB) return false;
    const uint32_t at = f.pos();
    const uint32_t x = (static_cast<uint32_t>(reg) << 16) | f.next();
    if (form == 0x8) in.src = {Mode::Absolute, 2, x, false};
    if (form == 0x9) in.src = {Mode::Symbolic, 0, (at + x) & kAdrMask, false};
    if (form == 0xB) in.src = {Mode::Immediate, 0, x, false};
    return true;
}

bool decodeSingleOperand(Insn& in, Fetcher& f, uint16_t w, bool hasExt, uint16_t ext) {
    const unsigned sop = (w >> 7) & 7, bw = (w >> 6) & 1, as = (w >> 4) & 3, reg = w & 0xF;
    if (w >= 0x1340) return !hasExt && decodeCalla(in, f, w);
    if (sop == 6) {
        if (w != 0x1300 || hasExt) return false;
        in.op = Op::RETI;
        return true;
    }
    static constexpr Op kOps[] = {Op::RRC, Op::SWPB, Op::RRA, Op::SXT, Op::PUSH, Op::CALL};
    in.op = kOps[sop];
    const bool noByteForm = in.op == Op::SWPB || in.op == Op::SXT || in.op == Op::CALL;
    uint32_t high = 0;
    if (hasExt) {
        if (in.op == Op::CALL) return false;
        in.width = static_cast<uint8_t>(extWidth((ext >> 6) & 1, bw, noByteForm));
        if (in.width == 0) return false;
        if (as == 0)
            applyRepeat(in, ext);
        else
            high = (ext >> 7) & 0xF;  // the operand is encoded as a source
    } else {
        if (noByteForm && bw) return false;
        in.width = bw ? 8 : 16;
    }
    const Operand o = sourceOperand(f, reg, as, high, hasExt ? Index::X20 : Index::Msp430);
    if (in.op == Op::PUSH || in.op == Op::CALL)
        in.src = o;
    else
        in.dst = o;
    return true;
}

bool decodeMultiple(Insn& in, uint16_t w) {
    const bool pop = (w & 0x0200) != 0;
    in.op = pop ? Op::POPM : Op::PUSHM;
    in.width = (w & 0x0100) ? 16 : 20;
    in.count = static_cast<uint8_t>(((w >> 4) & 0xF) + 1);
    const unsigned reg = w & 0xF;
    // PUSHM names the highest register, POPM the lowest; the range must stay
    // within R0..R15.
    if (pop ? reg + in.count - 1 > 15 : reg + 1 < in.count) return false;
    in.dst = {Mode::Reg, static_cast<uint8_t>(reg), 0, false};
    return true;
}

void decodeAddress(Insn& in, Fetcher& f, uint16_t w) {
    const unsigned s = (w >> 8) & 0xF, form = (w >> 4) & 0xF, d = w & 0xF;
    const auto reg = [](unsigned r) { return Operand{Mode::Reg, static_cast<uint8_t>(r), 0, false}; };
    in.width = 20;
    in.op = Op::MOVA;
    in.dst = reg(d);
    switch (form) {
    case 0x0: in.src = {Mode::Indirect, static_cast<uint8_t>(s), 0, false}; break;
    case 0x1: in.src = {Mode::IndirectInc, static_cast<uint8_t>(s), 0, false}; break;
    case 0x2: in.src = {Mode::Absolute, 2, (static_cast<uint32_t>(s) << 16) | f.next(), false}; break;
    case 0x3: in.src = indexedOperand(f, s, 0, Index::Z16, false); break;
    case 0x4:
    case 0x5: {
        static constexpr Op kShifts[] = {Op::RRCM, Op::RRAM, Op::RLAM, Op::RRUM};
        in.op = kShifts[(w >> 8) & 3];
        in.count = static_cast<uint8_t>(((w >> 10) & 3) + 1);
        in.width = form == 0x5 ? 16 : 20;
        break;
    }
    case 0x6:
        in.src = reg(s);
        in.dst = {Mode::Absolute, 2, (static_cast<uint32_t>(d) << 16) | f.next(), false};
        break;
    case 0x7:
        in.src = reg(s);
        in.dst = indexedOperand(f, d, 0, Index::Z16, false);
        break;
    default: {
        static constexpr Op kAddrOps[] = {Op::MOVA, Op::CMPA, Op::ADDA, Op::SUBA};
        in.op = kAddrOps[form & 3];
        if (form < 0xC) {
            in.src = {Mode::Immediate, 0, (static_cast<uint32_t>(s) << 16) | f.next(), false};
        } else if (s == kCg) {
            // R3 as the register source: 0 for MOVA and CMPA (CLRA, TSTA),
            // 2 for ADDA and SUBA (INCDA, DECDA); R2 gives 4 to ADDA/SUBA.
            const bool addSub = in.op == Op::ADDA || in.op == Op::SUBA;
            in.src = {Mode::Immediate, 3, addSub ? 2U : 0U, false};
        } else if (s == kSr && (in.op == Op::ADDA || in.op == Op::SUBA)) {
            in.src = {Mode::Immediate, 2, 4, false};
        } else {
            in.src = reg(s);
        }
        break;
    }
    }
}

}  // namespace

std::optional<Insn> decodeInsn(Bus& bus, uint32_t adr) {
    Insn in;
    in.adr = adr & (kAdrMask & ~1U);
    Fetcher f(bus, in.adr);
    uint16_t w = f.next();
    uint16_t ext = 0;
    const bool hasExt = w >= 0x1800 && w <= 0x1FFF;
    if (hasExt) {
        ext = w;
        w = f.next();
    }
    in.ext = hasExt;
    in.opcodeBytes = hasExt ? 4 : 2;

    bool ok = true;
    if (w >= 0x4000) {
        ok = decodeDoubleOperand(in, f, w, hasExt, ext);
    } else if (w >= 0x2000) {
        ok = !hasExt;
        in.op = static_cast<Op>(static_cast<unsigned>(Op::JNE) + ((w >> 10) & 7));
        const int32_t offset = static_cast<int32_t>(w & 0x3FF) - ((w & 0x200) ? 0x400 : 0);
        in.target = static_cast<uint32_t>(static_cast<int32_t>(in.adr) + 2 + 2 * offset) & kAdrMask;
    } else if (w >= 0x1800) {
        ok = false;  // a second extension word
    } else if (w >= 0x1400) {
        ok = !hasExt && decodeMultiple(in, w);
    } else if (w >= 0x1000) {
        ok = decodeSingleOperand(in, f, w, hasExt, ext);
    } else {
        ok = !hasExt;
        decodeAddress(in, f, w);
    }
    if (!ok) return std::nullopt;
    in.length = static_cast<uint8_t>((f.pos() - in.adr) & kAdrMask);
    return in;
}

}  // namespace kiv::sim
