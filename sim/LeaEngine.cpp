#include "sim/LeaEngine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <span>

namespace kiv::sim {

namespace {

// LEA registers (device byte addresses).
constexpr uint32_t kHookCtl = 0x0A84;     // bit 0 set: the debug hook is released
constexpr uint32_t kStatus = 0x0A88;      // status byte
constexpr uint32_t kSpReg = 0x0A8C;       // stack pointer: LEA word address of the register file
constexpr uint32_t kCmdEnable = 0x0AC0;   // bit 0: a command word starts a command
constexpr uint32_t kDstReg = 0x0AC4;      // destination / result
constexpr uint32_t kSrc1Reg = 0x0AC8, kSrc0Reg = 0x0ACC;
constexpr uint32_t kCmdReg = 0x0AD0, kCtxReg = 0x0AD2;
constexpr uint32_t kIfg = 0x0AF8;
constexpr uint8_t kIfgDone = 0x10, kIfgOutOfRange = 0x04;
constexpr uint16_t kPulse = 0x0008;
constexpr uint16_t kCodeField = 0x0FFC;
constexpr uint16_t kResetSp = 0x0EE0;     // the register file at 3B80h

// LEA word addresses.
constexpr uint16_t kRamFirst = 0x0B00, kRamEnd = 0x0F00;  // LEA RAM 2C00h-3BFFh
constexpr uint16_t kRomEnd = 0x0C00;                      // code ROM 0000h-2FFFh
constexpr uint16_t kCodeRamFirst = 0x0F00, kCodeRamEnd = 0x1000;

// The register file: the 128-byte image starts 20 bytes below SP x 4; the
// LEA keeps its offsets 20..127, 27 words from SP on. A command's own stack
// words, (o)SP, lie above it.
constexpr unsigned kContextWords = 27;
constexpr size_t kImageBias = 20;
namespace img {
constexpr size_t kBa = 0x14, kR16 = 0x34, kLptr = 0x50, kTcnt = 0x52, kL1Ct = 0x54, kL1Sa = 0x58, kL1Ea = 0x5C,
                 kPc = 0x60, kSrc0 = 0x64, kSrc1 = 0x68, kCmd = 0x6C, kCtx = 0x6E, kCnf1 = 0x70, kCnf0 = 0x74,
                 kDst = 0x78;
}

// The 16-bit registers in their encoding order; pSR and RSH are 8 bits.
enum : unsigned { kIR0 = 0, kDAM = 3, kAR0 = 4, kCAR = 8, kCAM = 9, kAA0 = 10, kAA1 = 11, kPSR = 12, kRSH = 13 };
constexpr unsigned kRegs16 = 14;
constexpr uint16_t kCnd = 0x04, kMriMask = 0x03;

constexpr uint16_t u16(uint32_t v) { return static_cast<uint16_t>(v); }
constexpr int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }
constexpr int16_t s16(uint32_t v) { return static_cast<int16_t>(v); }
constexpr uint32_t lo(uint32_t v) { return v & 0xFFFF; }
constexpr uint32_t hi(uint32_t v) { return v >> 16; }
constexpr uint32_t pack(uint32_t h, uint32_t l) { return (h & 0xFFFF) << 16 | (l & 0xFFFF); }
constexpr unsigned bits(uint16_t w, unsigned top, unsigned low) { return (w >> low) & ((1U << (top - low + 1)) - 1U); }
constexpr bool bitOf(uint16_t w, unsigned n) { return (w >> n) & 1U; }

struct Regs {
    std::array<uint32_t, 8> ba{};
    std::array<uint16_t, kRegs16> r{};
    uint16_t lptr = 0, tcnt = 0, pc = 0;
    std::array<uint16_t, 2> ct{}, sa{}, ea{};  // loop sets L0 and L1
    uint32_t src0 = 0, src1 = 0, dst = 0, cnf0 = 0, cnf1 = 0;
    uint16_t cmd = 0, ctx = 0;

    // xxx and yyy (14, 15) read 0 and take nothing.
    uint16_t reg(unsigned i) const { return i < kRegs16 ? r[i] : 0; }
    void setReg(unsigned i, uint32_t v) {
        if (i < kRegs16) r[i] = u16(i >= kPSR ? v & 0xFF : v);
    }
    uint16_t half(bool b, unsigned n) const { return u16(b ? hi(ba[n & 7]) : lo(ba[n & 7])); }
    void setHalf(bool b, unsigned n, uint32_t v) {
        uint32_t& w = ba[n & 7];
        w = b ? pack(v, w) : pack(hi(w), v);
    }
    bool cnd() const { return r[kPSR] & kCnd; }
    void setCnd(bool c) { r[kPSR] = u16(c ? r[kPSR] | kCnd : r[kPSR] & ~kCnd); }
    // The loop set that LxCT, LxSA and LxEA name.
    unsigned lx() const { return lptr & 1U; }
};

uint16_t get16(const uint8_t* p) { return u16(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) { return get16(p) | static_cast<uint32_t>(get16(p + 2)) << 16; }
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

// `sp` points at the register file's word at SP, image offset 20; the
// offsets below it are never touched.
const uint8_t* field(const uint8_t* sp, size_t off) { return sp + (off - kImageBias); }
uint8_t* field(uint8_t* sp, size_t off) { return sp + (off - kImageBias); }

Regs loadRegs(const uint8_t* sp) {
    Regs r;
    for (unsigned n = 0; n < 8; ++n) r.ba[n] = get32(field(sp, img::kBa + 4 * n));
    for (unsigned i = 0; i < kRegs16; ++i) r.setReg(i, get16(field(sp, img::kR16 + 2 * i)));
    r.lptr = get16(field(sp, img::kLptr));
    r.tcnt = get16(field(sp, img::kTcnt));
    // L1 lies below L0 in each pair.
    for (unsigned k = 0; k < 2; ++k) {
        r.ct[k] = get16(field(sp, img::kL1Ct + 2 * (1 - k)));
        r.sa[k] = get16(field(sp, img::kL1Sa + 2 * (1 - k)));
        r.ea[k] = get16(field(sp, img::kL1Ea + 2 * (1 - k)));
    }
    r.pc = get16(field(sp, img::kPc));
    r.src0 = get32(field(sp, img::kSrc0));
    r.src1 = get32(field(sp, img::kSrc1));
    r.cmd = get16(field(sp, img::kCmd));
    r.ctx = get16(field(sp, img::kCtx));
    r.cnf1 = get32(field(sp, img::kCnf1));
    r.cnf0 = get32(field(sp, img::kCnf0));
    r.dst = get32(field(sp, img::kDst));
    return r;
}

void storeRegs(uint8_t* sp, const Regs& r) {
    std::fill(sp, sp + 4 * kContextWords, uint8_t{0});
    for (unsigned n = 0; n < 8; ++n) put32(field(sp, img::kBa + 4 * n), r.ba[n]);
    for (unsigned i = 0; i < kRegs16; ++i) put16(field(sp, img::kR16 + 2 * i), r.r[i]);
    put16(field(sp, img::kLptr), r.lptr);
    put16(field(sp, img::kTcnt), r.tcnt);
    for (unsigned k = 0; k < 2; ++k) {
        put16(field(sp, img::kL1Ct + 2 * (1 - k)), r.ct[k]);
        put16(field(sp, img::kL1Sa + 2 * (1 - k)), r.sa[k]);
        put16(field(sp, img::kL1Ea + 2 * (1 - k)), r.ea[k]);
    }
    put16(field(sp, img::kPc), r.pc);
    put32(field(sp, img::kSrc0), r.src0);
    put32(field(sp, img::kSrc1), r.src1);
    put16(field(sp, img::kCmd), r.cmd);
    put16(field(sp, img::kCtx), r.ctx);
    put32(field(sp, img::kCnf1), r.cnf1);
    put32(field(sp, img::kCnf0), r.cnf0);
    put32(field(sp, img::kDst), r.dst);
}

bool inRam(uint32_t w) { return w >= kRamFirst && w < kRamEnd; }
bool contextFits(uint16_t sp) { return sp >= kRamFirst && sp + kContextWords <= kRamEnd; }

// ---- Address arithmetic -------------------------------------------------

// The block of the modulo and bit-reversed modes: DAM words rounded up to a
// power of two; DAM 0 is the whole 16-bit space.
uint16_t blockMask(uint16_t dam) { return dam == 0 ? 0xFFFF : u16(std::bit_ceil(static_cast<uint32_t>(dam)) - 1); }

uint16_t moduloAdd(uint16_t ar, uint16_t ir, uint16_t dam) {
    const uint16_t m = blockMask(dam);
    return u16((ar & ~m) | ((ar + ir) & m));
}

// Adds with the carry running from the top bit of the block downwards.
uint16_t bitReversedAdd(uint16_t ar, uint16_t ir, uint16_t dam) {
    const uint16_t m = blockMask(dam);
    const int n = std::popcount(m);
    const auto rev = [n](uint32_t v) {
        uint32_t out = 0;
        for (int k = 0; k < n; ++k) out |= ((v >> k) & 1U) << (n - 1 - k);
        return out;
    };
    const uint32_t sum = rev(rev(ar & m) + rev(ir & m)) & m;
    return u16((ar & ~m) | sum);
}

// A circular buffer of `len` words (CAM) that starts at a multiple of its
// length; 0 is no buffer.
uint16_t circularAdd(uint16_t ar, int step, uint16_t len) {
    if (len == 0) return u16(ar + step);
    const int base = ar - ar % len;
    int off = (ar % len + step) % len;
    if (off < 0) off += len;
    return u16(base + off);
}

uint16_t postModify(uint16_t ar, uint16_t ir, unsigned mode, const Regs& r) {
    switch (mode) {
        case 0: return u16(ar + ir);
        case 1: return u16(ar - ir);
        case 2: return moduloAdd(ar, ir, r.r[kDAM]);
        default: return bitReversedAdd(ar, ir, r.r[kDAM]);
    }
}

// ---- Arithmetic ---------------------------------------------------------

uint32_t satQ31(int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
uint16_t satQ15(int32_t v) { return u16(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

// Per 16-bit lane.
template <typename F>
uint32_t lanes(uint32_t x, uint32_t y, F f) {
    return pack(f(hi(x), hi(y)), f(lo(x), lo(y)));
}

uint32_t shiftLane(uint32_t v, uint32_t amount) {
    const int s = s16(amount);
    if (s >= 16) return 0;
    if (s >= 0) return (v << s) & 0xFFFF;
    return static_cast<uint32_t>(s16(v) >> std::min(-s, 15)) & 0xFFFF;
}

// ---- One instruction ----------------------------------------------------

using End = LeaEngine::End;

struct Outcome {
    enum Kind { Next, Jump, Ended, Fault } kind = Next;
    End why = End::Finished;
    uint16_t target = 0;  // Jump
    bool dstu = false;    // Ended by BRK.DSTU
};

// Executes one instruction on a copy of the registers and commits it only
// when it completed; a fault changes nothing. The slots of a parallel
// instruction act in order, each seeing what the slots before it wrote.
class Exec {
public:
    Exec(std::span<uint8_t> ram, Regs& r, uint16_t& sp, uint16_t entry)
        : m_ram(ram), m_in(r), m_o(r), m_sp(sp), m_newSp(sp), m_entry(entry) {}

    Outcome run(uint16_t h, uint16_t l) {
        const LeaDecoded d = decodeLea(h, l);
        if (d.unknown()) return fault(End::Unknown);
        if (d.parallel()) {
            slot1(d.form, h);
            if (d.coefMove) coefMove();
            slot3(d.mpy, h, l);
            slot4(d.alu, l);
        } else {
            single(d.form, h, l);
        }
        if (m_faulted) return fault(m_faultWhy);
        m_o.tcnt = u16(m_o.tcnt + 1);
        m_in = m_o;
        if (m_store) put32(byteAt(m_store->first), m_store->second);
        m_sp = m_newSp;
        return m_out;
    }

private:
    Outcome fault(End why) {
        if (!m_faulted) m_faultWhy = why;  // the first fault of the instruction is the one reported
        m_faulted = true;
        return {Outcome::Fault, m_faultWhy};
    }
    uint8_t* byteAt(uint32_t w) { return &m_ram[(w - kRamFirst) * 4]; }
    uint32_t read(uint32_t w) {
        if (!inRam(w)) {
            fault(End::OutOfRange);
            return 0;
        }
        if (m_store && m_store->first == w) return m_store->second;
        return get32(byteAt(w));
    }
    void write(uint32_t w, uint32_t v) {
        if (!inRam(w)) {
            fault(End::OutOfRange);
            return;
        }
        m_store = std::make_pair(w, v);
    }
    // (o)SP: the command's stack words lie above the register file.
    uint32_t stackWord(uint16_t l) const { return m_sp + kContextWords + (l & 0x3FU); }
    // IR3 has no register: it is the step of one word.
    uint16_t indexReg(unsigned i) const { return i < 3 ? m_o.r[kIR0 + i] : 1; }
    uint32_t& loadDest(unsigned s) {
        static constexpr unsigned kDest[4] = {0, 1, 6, 7};
        return m_o.ba[kDest[s]];
    }

    void slot1(LeaForm f, uint16_t h) {
        const unsigned a = bits(h, 8, 7), i = bits(h, 6, 5), m = bits(h, 10, 9), s = bits(h, 12, 11);
        uint16_t& ar = m_o.r[kAR0 + a];
        const uint16_t ir = indexReg(i);
        switch (f) {
            case LeaForm::LoadPost: {
                uint32_t v = read(ar);
                if (bitOf(h, 4)) v = static_cast<uint32_t>(s32(v) >> (m_o.r[kRSH] & 31U));
                loadDest(s) = v;
                ar = postModify(ar, ir, m, m_o);
                break;
            }
            case LeaForm::AddA:
                m_o.setReg(bits(h, 11, 8), m_o.reg(bits(h, 11, 8)) + m_o.reg(bits(h, 7, 4)));
                break;
            case LeaForm::StorePost:
                write(ar, m_o.ba[bitOf(h, 11) ? 5 : 4]);
                ar = postModify(ar, ir, m, m_o);
                // The marked stores are counted, up to the error state 3.
                if (bitOf(h, 4) && (m_o.r[kPSR] & kMriMask) != kMriMask) m_o.r[kPSR] = u16(m_o.r[kPSR] + 1);
                break;
            case LeaForm::Load: loadDest(s) = read(ar); break;
            case LeaForm::AddBr: ar = bitReversedAdd(ar, ir, m_o.r[kDAM]); break;
            case LeaForm::LoadCbInc:
            case LeaForm::LoadCbDec:
                loadDest(s) = read(ar);
                ar = circularAdd(ar, f == LeaForm::LoadCbInc ? s16(ir) : -s16(ir), m_o.r[kCAM]);
                break;
            default: break;  // the empty slot
        }
    }

    void coefMove() {
        uint16_t& car = m_o.r[kCAR];
        m_o.ba[7] = read(car);
        car = circularAdd(car, s16(m_o.r[kAA0]), m_o.r[kCAM]);
    }

    void slot3(LeaMpy op, uint16_t h, uint16_t l) {
        if (op == LeaMpy::Nop) return;
        if (op == LeaMpy::FW) {
            const int32_t p = s16(m_o.half(bitOf(h, 0), 6)) * s16(m_o.half(bitOf(l, 15), 7));
            const unsigned z = bits(l, 14, 13);
            m_o.setHalf(z >= 2, 2 + (z & 1U), satQ15(p >> 15));
            return;
        }
        const uint32_t x = m_o.half(bitOf(l, 15), 6), y = m_o.half(bitOf(l, 14), 7);
        uint32_t& z = m_o.ba[bitOf(l, 13) ? 3 : 2];
        switch (op) {
            case LeaMpy::SS: z = satQ31(2 * static_cast<int64_t>(s16(x) * s16(y))); break;
            case LeaMpy::SU: z = static_cast<uint32_t>(s16(x) * static_cast<int32_t>(y)); break;
            case LeaMpy::US: z = static_cast<uint32_t>(static_cast<int32_t>(x) * s16(y)); break;
            default: z = x * y; break;
        }
    }

    uint16_t loopReg(unsigned k) const {
        switch (k) {
            case 0: return m_o.lptr;
            case 1: return m_o.ct[m_o.lx()];
            case 2: return m_o.sa[m_o.lx()];
            case 3: return m_o.ea[m_o.lx()];
            case 4: return m_in.pc;
            default: return 0;
        }
    }
    void setLoopReg(unsigned k, uint16_t v) {
        switch (k) {
            case 0: m_o.lptr = v; break;
            case 1: m_o.ct[m_o.lx()] = v; break;
            case 2: m_o.sa[m_o.lx()] = v; break;
            case 3: m_o.ea[m_o.lx()] = v; break;
            case 4: m_out = {Outcome::Jump, End::Finished, v}; break;
            default: break;
        }
    }
    uint32_t cmdReg(unsigned k) const {
        switch (k) {
            case 0: return m_o.src0;
            case 1: return m_o.src1;
            case 2: return m_o.dst;
            case 4: return pack(m_o.ctx, m_o.cmd);
            default: return 0;
        }
    }
    void setCmdReg(unsigned k, uint32_t v) {
        switch (k) {
            case 0: m_o.src0 = v; break;
            case 1: m_o.src1 = v; break;
            case 2: m_o.dst = v; break;
            case 4:
                m_o.cmd = u16(v);
                m_o.ctx = u16(hi(v));
                break;
            default: break;
        }
    }

    // MAX/MIN: the result replaces BAc when it comes from BAb; the condition
    // flag tells whether it did (in either lane for .WW).
    template <typename Less>
    void minMax(unsigned b, unsigned c, bool wide, bool takeGreater, Less less) {
        const auto pick = [&](uint32_t x, uint32_t y, bool& took) {
            took = takeGreater ? less(y, x) : less(x, y);
            return took ? x : y;
        };
        bool tookHi = false, tookLo = false;
        if (wide) {
            m_o.ba[c] = pick(m_o.ba[b], m_o.ba[c], tookLo);
        } else {
            m_o.ba[c] = pack(pick(hi(m_o.ba[b]), hi(m_o.ba[c]), tookHi), pick(lo(m_o.ba[b]), lo(m_o.ba[c]), tookLo));
        }
        m_o.setCnd(tookHi || tookLo);
    }

    void slot4(LeaAlu op, uint16_t l) {
        const unsigned b = bits(l, 5, 3), c = bits(l, 2, 0), a3 = bits(l, 8, 6), hh = bits(l, 6, 4);
        const uint32_t vb = m_o.ba[b], va = m_o.ba[a3];
        uint32_t& vc = m_o.ba[c];
        const auto sLess32 = [](uint32_t x, uint32_t y) { return s32(x) < s32(y); };
        const auto uLess = [](uint32_t x, uint32_t y) { return x < y; };
        const auto sLess16 = [](uint32_t x, uint32_t y) { return s16(x) < s16(y); };
        const auto halfTU = [&](unsigned k) { return m_o.half(k >= 2, k & 1U); };  // A0 A1 B0 B1
        switch (op) {
            case LeaAlu::AddWW: vc = lanes(vb, va, [](uint32_t x, uint32_t y) { return x + y; }); break;
            case LeaAlu::SubWW: vc = lanes(vb, va, [](uint32_t x, uint32_t y) { return x - y; }); break;
            case LeaAlu::AhslWW: vc = lanes(vb, va, [](uint32_t x, uint32_t y) { return (x + y) << 1; }); break;
            case LeaAlu::ShalWW: vc = lanes(vb, va, shiftLane); break;
            case LeaAlu::AddL: vc = vb + va; break;
            case LeaAlu::SubL: vc = vb - va; break;
            case LeaAlu::AdduWL: vc = va + hi(vb); break;
            case LeaAlu::AddsWL: vc = va + static_cast<uint32_t>(s16(hi(vb))); break;
            case LeaAlu::MoveW: m_o.setHalf(bitOf(l, 3), c, m_o.half(bitOf(l, 7), hh)); break;
            case LeaAlu::XtndsWL: vc = static_cast<uint32_t>(static_cast<int32_t>(s16(m_o.half(bitOf(l, 6), b)))); break;
            case LeaAlu::XtnduWL: vc = m_o.half(bitOf(l, 6), b); break;
            case LeaAlu::MoveL: vc = vb; break;
            case LeaAlu::ArToSrc: {
                uint32_t& src = bitOf(l, 0) ? m_o.src1 : m_o.src0;
                src = pack(hi(src), m_o.r[kAR0 + bits(l, 3, 2)]);
                break;
            }
            case LeaAlu::SrcToAr: m_o.r[kAR0 + bits(l, 1, 0)] = u16(bitOf(l, 2) ? m_o.src1 : m_o.src0); break;
            case LeaAlu::BaToCmd: setCmdReg(c, m_o.ba[bitOf(l, 3) ? 1 : 0]); break;
            case LeaAlu::CmdToBa: m_o.ba[bitOf(l, 0) ? 5 : 4] = cmdReg(bits(l, 3, 1)); break;
            case LeaAlu::CmoveL:
                if (m_o.cnd()) vc = vb;
                break;
            case LeaAlu::RegToHalf: m_o.setHalf(bitOf(l, 3), c, m_o.reg(bits(l, 7, 4))); break;
            case LeaAlu::CmoveRegToHalf:
                if (m_o.cnd()) m_o.setHalf(bitOf(l, 3), c, m_o.reg(bits(l, 7, 4)));
                break;
            case LeaAlu::HalfToReg: m_o.setReg(bits(l, 3, 0), m_o.half(bitOf(l, 7), hh)); break;
            case LeaAlu::BaToLoop: setLoopReg(c, u16(vb)); break;
            case LeaAlu::LoopToBa: vc = loopReg(b); break;
            case LeaAlu::HalfToLoopCount: m_o.ct[m_o.lx()] = m_o.half(bitOf(l, 3), c); break;
            case LeaAlu::MaxsL: minMax(b, c, true, true, sLess32); break;
            case LeaAlu::MaxuL: minMax(b, c, true, true, uLess); break;
            case LeaAlu::MinsL: minMax(b, c, true, false, sLess32); break;
            case LeaAlu::MinuL: minMax(b, c, true, false, uLess); break;
            case LeaAlu::MaxsWW: minMax(b, c, false, true, sLess16); break;
            case LeaAlu::MaxuWW: minMax(b, c, false, true, uLess); break;
            case LeaAlu::MinsWW: minMax(b, c, false, false, sLess16); break;
            case LeaAlu::MinuWW: minMax(b, c, false, false, uLess); break;
            case LeaAlu::TstsLGt: m_o.setCnd(sLess32(vc, vb)); break;
            case LeaAlu::TstuLGt: m_o.setCnd(uLess(vc, vb)); break;
            case LeaAlu::TstsLLt: m_o.setCnd(sLess32(vb, vc)); break;
            case LeaAlu::TstuLLt: m_o.setCnd(uLess(vb, vc)); break;
            case LeaAlu::TstsWLt: m_o.setCnd(sLess16(halfTU(bits(l, 4, 3)), halfTU(bits(l, 1, 0)))); break;
            case LeaAlu::TstuWLt: m_o.setCnd(uLess(halfTU(bits(l, 4, 3)), halfTU(bits(l, 1, 0)))); break;
            case LeaAlu::TstsWGt: m_o.setCnd(sLess16(halfTU(bits(l, 1, 0)), halfTU(bits(l, 4, 3)))); break;
            case LeaAlu::TstuWGt: m_o.setCnd(uLess(halfTU(bits(l, 1, 0)), halfTU(bits(l, 4, 3)))); break;
            case LeaAlu::AddW:
                m_o.setHalf(bitOf(l, 3), c, m_o.half(bitOf(l, 3), c) + m_o.half(bitOf(l, 7), hh));
                break;
            case LeaAlu::SubW:
                m_o.setHalf(bitOf(l, 3), c, m_o.half(bitOf(l, 3), c) - m_o.half(bitOf(l, 7), hh));
                break;
            case LeaAlu::CmoveW:
                if (m_o.cnd()) m_o.setHalf(bitOf(l, 3), c, m_o.half(bitOf(l, 7), hh));
                break;
            default: break;  // NOP
        }
    }

    void single(LeaForm f, uint16_t h, uint16_t l) {
        const unsigned n = bits(h, 2, 0);
        const bool bHalf = bitOf(h, 3);
        switch (f) {
            case LeaForm::MovImmReg: m_o.setReg(bits(h, 3, 0), l); break;
            case LeaForm::MovImmHalf: m_o.setHalf(bHalf, n, l); break;
            case LeaForm::ClrL: m_o.ba[n] = 0; break;
            case LeaForm::MovImmLoopCount: m_o.ct[m_o.lx()] = l; break;
            case LeaForm::LdStackHalf: m_o.setHalf(bHalf, n, read(stackWord(l))); break;
            case LeaForm::StStackHalf: {
                // A half-word store keeps the upper half of the stack word.
                const uint32_t w = stackWord(l);
                write(w, pack(hi(read(w)), m_o.half(bHalf, n)));
                break;
            }
            case LeaForm::LdStackL: m_o.ba[n] = read(stackWord(l)); break;
            case LeaForm::StStackL: write(stackWord(l), m_o.ba[n]); break;
            case LeaForm::AdjustSp:
                m_newSp = u16(m_sp + l);
                if (!contextFits(m_newSp)) fault(End::OutOfRange);
                break;
            case LeaForm::ShiftSet: {
                const unsigned k = (l & 1U) + 1;
                switch (l >> 1) {
                    case 0: m_o.r[kIR0] = u16(m_o.r[kIR0] << k); break;
                    case 1: m_o.r[kDAM] = u16(m_o.r[kDAM] << k); break;
                    // The coefficient steps keep their sign.
                    case 2: m_o.r[kAA0] = u16(s16(m_o.r[kAA0]) >> k); break;
                    default: m_o.r[kAA1] = u16(s16(m_o.r[kAA1]) >> k); break;
                }
                break;
            }
            case LeaForm::Loop:
                // Two loop sets; the instruction after LOOP runs once
                // before the loop, whose first word is two after it.
                if (m_o.lptr >= 2) {
                    fault(End::Unknown);
                    break;
                }
                m_o.sa[m_o.lptr] = u16(m_in.pc + 2);
                m_o.ea[m_o.lptr] = u16(m_entry + l);
                ++m_o.lptr;
                break;
            case LeaForm::Brk:
            case LeaForm::Ret: m_out = {Outcome::Ended, End::Finished}; break;
            case LeaForm::BrkDstu: m_out = {Outcome::Ended, End::Finished, 0, true}; break;
            default: break;  // NOP.L, NOP.E
        }
    }

    std::span<uint8_t> m_ram;
    Regs& m_in;
    Regs m_o;
    uint16_t& m_sp;
    uint16_t m_newSp;
    uint16_t m_entry;
    std::optional<std::pair<uint32_t, uint32_t>> m_store;  // LEA word address, value
    Outcome m_out;
    bool m_faulted = false;
    End m_faultWhy = End::Finished;
};

// The PC after an instruction that went on to the next word: the innermost
// loop closes at its last word (back to its start while its count lasts,
// else it is left), and a loop entered with count 0 is skipped.
uint16_t nextPc(Regs& r, uint16_t pc) {
    uint16_t next = u16(pc + 1);
    while (r.lptr > 0 && pc == r.ea[(r.lptr - 1) & 1U]) {
        const unsigned k = (r.lptr - 1) & 1U;
        if (r.ct[k] > 1) {
            --r.ct[k];
            return r.sa[k];
        }
        r.ct[k] = 0;
        --r.lptr;
    }
    if (r.lptr > 0) {
        const unsigned k = (r.lptr - 1) & 1U;
        if (next == r.sa[k] && r.ct[k] == 0) {
            --r.lptr;
            next = u16(r.ea[k] + 1);
        }
    }
    return next;
}

// The register file in LEA RAM, from its word at SP (image offset 20).
uint8_t* context(SimDevice& dev, uint16_t sp) { return &dev.leaRam()[(sp - kRamFirst) * 4U]; }

bool saveContext(SimDevice& dev, uint16_t sp, const Regs& r) {
    if (!contextFits(sp)) return false;
    storeRegs(context(dev, sp), r);
    return true;
}

}  // namespace

// ---- LeaEngine ------------------------------------------------------------

LeaEngine::LeaEngine(SimDevice& device, uint64_t runLimit) : m_dev(device), m_runLimit(runLimit) {
    setReg16(kSpReg, kResetSp);
    m_dev.setLeaPeripheral(this);
}

LeaEngine::~LeaEngine() { m_dev.setLeaPeripheral(nullptr); }

uint16_t LeaEngine::reg16(uint32_t adr) const {
    return get16(&m_dev.leaRegs()[adr - SimDevice::kLeaRegBase]);
}
void LeaEngine::setReg16(uint32_t adr, uint16_t v) { put16(&m_dev.leaRegs()[adr - SimDevice::kLeaRegBase], v); }
uint32_t LeaEngine::reg32(uint32_t adr) const { return get32(&m_dev.leaRegs()[adr - SimDevice::kLeaRegBase]); }

void LeaEngine::leaRegRead(uint32_t, unsigned) { settle(); }

void LeaEngine::leaRegWritten(uint32_t adr, unsigned bytes) {
    if (adr == kCmdReg || adr == kCmdReg + 1) {
        // A word written byte by byte counts once its high byte is in.
        if (bytes == 1 && adr == kCmdReg) {
            m_wordPending = true;
            return;
        }
        commandWord();
        return;
    }
    if (adr == kCtxReg || adr == kCtxReg + 1) return;
    settle();
    if ((adr & ~1U) == kHookCtl && (reg16(kHookCtl) & 1) && m_state == State::Held) end(End::Abandoned);
}

void LeaEngine::commandWord() {
    m_wordPending = false;
    const uint16_t w = reg16(kCmdReg);
    const bool hookArmed = (reg16(kHookCtl) & 1) == 0;
    if (w == 0) {
        if (m_state == State::Pending && hookArmed) begin();
        return;
    }
    if (w == kPulse) {
        settle();
        if (m_state == State::Held) stepOnce();
        return;
    }
    if ((reg16(kCmdEnable) & 1) == 0) return;
    m_cmd = w;
    m_ctx = reg16(kCtxReg);
    m_src0 = reg32(kSrc0Reg);
    m_src1 = reg32(kSrc1Reg);
    m_dst = reg32(kDstReg);
    m_cnf0 = reg32(kHookCtl);
    m_cnf1 = reg32(kStatus);
    m_state = State::Pending;
}

void LeaEngine::settle() {
    if (m_wordPending) commandWord();
    if (m_state != State::Pending) return;
    begin();
    for (uint64_t n = 0; m_state == State::Held; ++n) {
        if (n == m_runLimit) {
            end(End::RunLimit);
            return;
        }
        stepOnce();
    }
}

// The command stands before its first instruction, with cleared registers.
void LeaEngine::begin() {
    Regs r;
    const uint16_t code = m_cmd & kCodeField;
    r.pc = u16(code * 8U);
    r.src0 = m_src0;
    r.src1 = m_src1;
    r.dst = m_dst;
    r.cmd = m_cmd;
    r.ctx = m_ctx;
    r.cnf0 = m_cnf0;
    r.cnf1 = m_cnf1;
    m_inRom = r.pc < kRomEnd;
    m_entry.reset();
    m_state = State::Held;
    m_dev.leaRegs()[kIfg - SimDevice::kLeaRegBase] &= static_cast<uint8_t>(~(kIfgDone | kIfgOutOfRange));
    m_dev.leaRegs()[kStatus - SimDevice::kLeaRegBase] = kStatusHeld;
    if (!saveContext(m_dev, reg16(kSpReg), r)) end(End::OutOfRange);
}

bool LeaEngine::fetch(uint16_t pc, uint32_t& word) const {
    if (m_inRom ? pc >= kRomEnd : (pc < kCodeRamFirst || pc >= kCodeRamEnd)) return false;
    const uint8_t* p = m_inRom ? &m_dev.leaCodeRom()[pc * 4U] : &m_dev.leaCodeRam()[(pc - kCodeRamFirst) * 4U];
    word = get32(p);
    return true;
}

void LeaEngine::stepOnce() {
    uint16_t sp = reg16(kSpReg);
    if (!contextFits(sp)) {
        end(End::OutOfRange);
        return;
    }
    Regs r = loadRegs(context(m_dev, sp));
    uint32_t word = 0;
    if (!fetch(r.pc, word)) {
        end(End::PcOutside);
        return;
    }
    if (!m_entry) m_entry = r.pc;
    const uint16_t pc = r.pc;
    const Outcome o = Exec(m_dev.leaRam(), r, sp, *m_entry).run(u16(word >> 16), u16(word));
    if (o.kind == Outcome::Fault) {
        end(o.why);
        return;
    }
    setReg16(kSpReg, sp);
    if (o.kind == Outcome::Next) r.pc = nextPc(r, pc);
    if (o.kind == Outcome::Jump) r.pc = o.target;
    saveContext(m_dev, sp, r);
    if (o.kind == Outcome::Ended) {
        if (o.dstu) {
            setReg16(kDstReg, u16(r.dst));
            setReg16(kDstReg + 2, u16(hi(r.dst)));
        }
        end(End::Finished);
        return;
    }
    // Leaving the code memory ends the command at once, with the PC showing where it went.
    if (!fetch(r.pc, word)) end(End::PcOutside);
}

void LeaEngine::end(End why) {
    m_state = State::Idle;
    auto regs = m_dev.leaRegs();
    regs[kStatus - SimDevice::kLeaRegBase] = static_cast<uint8_t>(kStatusEnded | static_cast<uint8_t>(why));
    uint8_t ifg = kIfgDone;
    if (why == End::OutOfRange || why == End::PcOutside) ifg |= kIfgOutOfRange;
    regs[kIfg - SimDevice::kLeaRegBase] |= ifg;
}

}  // namespace kiv::sim
