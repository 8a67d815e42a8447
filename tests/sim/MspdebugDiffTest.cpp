// The decoder against Debian's mspdebug disassembler: instruction lengths,
// operation, width, operands and repetitions over the target routines, the
// synthetic target program and a large set of generated instructions. Skips where mspdebug is not installed.
//
// mspdebug is a second opinion, not the reference. Where it departs from the
// device (see docs/simulator.md) the comparison leaves that part out:
// - R3 and R2 as the source register of the address instructions (it reads
//   them as constant generators, even as address bits: 03EFh is INCDA, +2),
//   and their X(PC) (it leaves it unresolved);
// - CALLA with a constant-generator operand (it reads an index word for #1),
//   and X(PC) of CALLA (it prints the index unresolved);
// - single-operand instructions: it prints no .B, marks many .A forms "?",
//   takes the address bits of the extended forms from extension bits 3..0
//   (the toolchains use bits 10..7) and puts X(PC) 2 bytes further;
// - X(PC) of extended instructions: it drops the carry from bit 15 of the
//   sum, so only the low 16 bits are compared;
// - the zero-carry and reserved bits of a register-mode extension word: it
//   refuses them except on RRC;
// - POPM: it prints the register field, which names the lowest register.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sim/MachineSupport.h"
#include "sim/Msp430xDecode.h"
#include "sim/TargetProgram.h"

using namespace kiv::sim;
using namespace kiv::simtest;

namespace {

struct Blob {
    uint32_t adr;
    std::vector<uint8_t> bytes;
};

struct Listed {
    uint32_t section;  // the address the listing was asked for
    uint32_t adr;
    unsigned length;
    std::string mnemonic;  // without the width suffix
    std::string suffix;    // "", "B", "W", "A" or "?"
    std::vector<std::string> operands;
    std::string repeat;  // "" or the text after "repeat "
};

// Each blob is followed by padding (JMP $), so that its last instructions are
// listed whole; later blobs may overwrite an earlier one's padding.
std::vector<uint8_t> padded(const Blob& b) {
    std::vector<uint8_t> out = b.bytes;
    out.insert(out.end(), {0xFF, 0x3F, 0xFF, 0x3F, 0xFF, 0x3F, 0xFF, 0x3F});
    return out;
}

// Runs mspdebug's simulator: writes all blobs, then disassembles each.
std::string runMspdebug(const std::vector<Blob>& blobs) {
    std::ostringstream cmd;
    cmd << "mspdebug -q sim";
    for (const Blob& b : blobs) {
        const auto bytes = padded(b);
        for (size_t off = 0; off < bytes.size(); off += 200) {  // its command lines are short
            char head[32];
            std::snprintf(head, sizeof head, " \"mw 0x%x", b.adr + static_cast<unsigned>(off));
            cmd << head;
            for (size_t i = off; i < std::min(bytes.size(), off + 200); ++i) {
                char byte[4];
                std::snprintf(byte, sizeof byte, " %02x", bytes[i]);
                cmd << byte;
            }
            cmd << '"';
        }
    }
    for (const Blob& b : blobs) cmd << " \"dis 0x" << std::hex << b.adr << ' ' << std::dec << b.bytes.size() + 8 << '"';
    cmd << " 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.str().c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::vector<Listed> parseListing(const std::string& text) {
    static const std::regex line(R"(^\s+([0-9a-f]{5}):\s((?:[0-9a-f]{2} )+)\s*(\S*)\s*(.*)$)");
    static const std::regex repeat(R"(\s*\[repeat (\S+)\]\s*$)");
    static const std::regex header(R"(^0x([0-9a-f]+):\s*$)");
    std::vector<Listed> out;
    std::istringstream in(text);
    uint32_t section = 0;
    for (std::string s; std::getline(in, s);) {
        std::smatch m;
        if (std::regex_match(s, m, header)) section = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
        if (!std::regex_match(s, m, line)) continue;
        Listed l;
        l.section = section;
        l.adr = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
        l.length = static_cast<unsigned>(m[2].length() / 3);
        l.mnemonic = m[3];
        if (const auto dot = l.mnemonic.find('.'); dot != std::string::npos) {
            l.suffix = l.mnemonic.substr(dot + 1);
            l.mnemonic.resize(dot);
        }
        std::string ops = m[4];
        std::smatch r;
        if (std::regex_search(ops, r, repeat)) {
            l.repeat = r[1];
            ops = r.prefix();
        }
        std::istringstream os(ops);
        for (std::string o; std::getline(os, o, ',');) {
            o.erase(0, o.find_first_not_of(' '));
            o.erase(o.find_last_not_of(' ') + 1);
            if (!o.empty()) l.operands.push_back(o);
        }
        out.push_back(l);
    }
    return out;
}

std::optional<Op> opOfMnemonic(std::string name) {
    static const std::map<std::string, Op> kNames = {
        {"MOV", Op::MOV},     {"ADD", Op::ADD},     {"ADDC", Op::ADDC},   {"SUBC", Op::SUBC},   {"SUB", Op::SUB},
        {"CMP", Op::CMP},     {"DADD", Op::DADD},   {"BIT", Op::BIT},     {"BIC", Op::BIC},     {"BIS", Op::BIS},
        {"XOR", Op::XOR},     {"AND", Op::AND},     {"RRC", Op::RRC},     {"SWPB", Op::SWPB},   {"RRA", Op::RRA},
        {"SXT", Op::SXT},     {"PUSH", Op::PUSH},   {"CALL", Op::CALL},   {"RETI", Op::RETI},   {"JNZ", Op::JNE},
        {"JZ", Op::JEQ},      {"JNC", Op::JNC},     {"JC", Op::JC},       {"JN", Op::JN},       {"JGE", Op::JGE},
        {"JL", Op::JL},       {"JMP", Op::JMP},     {"MOVA", Op::MOVA},   {"CMPA", Op::CMPA},   {"ADDA", Op::ADDA},
        {"SUBA", Op::SUBA},   {"RRCM", Op::RRCM},   {"RRAM", Op::RRAM},   {"RLAM", Op::RLAM},   {"RRUM", Op::RRUM},
        {"CALLA", Op::CALLA}, {"PUSHM", Op::PUSHM}, {"POPM", Op::POPM},
        // emulated forms, by the instruction they stand for
        {"ADC", Op::ADDC},    {"DADC", Op::DADD},   {"SBC", Op::SUBC},    {"CLR", Op::MOV},     {"CLRC", Op::BIC},
        {"CLRN", Op::BIC},    {"CLRZ", Op::BIC},    {"DINT", Op::BIC},    {"SETC", Op::BIS},    {"SETN", Op::BIS},
        {"SETZ", Op::BIS},    {"EINT", Op::BIS},    {"DEC", Op::SUB},     {"DECD", Op::SUB},    {"INC", Op::ADD},
        {"INCD", Op::ADD},    {"INV", Op::XOR},     {"NOP", Op::MOV},     {"POP", Op::MOV},     {"RET", Op::MOV},
        {"BR", Op::MOV},      {"RLA", Op::ADD},     {"RLC", Op::ADDC},    {"TST", Op::CMP},     {"BRA", Op::MOVA},
        {"RETA", Op::MOVA},   {"CLRA", Op::MOVA},   {"TSTA", Op::CMPA},   {"INCDA", Op::ADDA},  {"DECDA", Op::SUBA},
        {"RRUX", Op::RRC},
    };
    if (auto it = kNames.find(name); it != kNames.end()) return it->second;
    if (!name.empty() && name.back() == 'X') return opOfMnemonic(name.substr(0, name.size() - 1));
    return std::nullopt;
}

// An operand as both sides can state it: kind, register, value.
struct Opnd {
    char kind;  // R register, # immediate, & absolute, x indexed, @ indirect, + autoincrement, a address
    unsigned reg = 0;
    uint32_t value = 0;
    bool operator==(const Opnd&) const = default;
};

std::optional<Opnd> parseOperand(const std::string& s) {
    static const std::map<std::string, unsigned> kRegs = {{"PC", 0}, {"SP", 1}, {"SR", 2}};
    const auto reg = [&](const std::string& r) -> std::optional<unsigned> {
        if (auto it = kRegs.find(r); it != kRegs.end()) return it->second;
        if (r.size() >= 2 && r[0] == 'R') return static_cast<unsigned>(std::stoul(r.substr(1)));
        return std::nullopt;
    };
    const auto num = [](const std::string& t) { return static_cast<uint32_t>(std::stoul(t, nullptr, 16)); };
    if (s[0] == '#') return Opnd{'#', 0, num(s.substr(1))};
    if (s[0] == '&') return Opnd{'&', 0, num(s.substr(1))};
    if (s[0] == '@') {
        const bool inc = s.back() == '+';
        const auto r = reg(s.substr(1, s.size() - (inc ? 2 : 1)));
        if (!r) return std::nullopt;
        return Opnd{inc ? '+' : '@', *r, 0};
    }
    if (const auto paren = s.find('('); paren != std::string::npos) {
        const auto r = reg(s.substr(paren + 1, s.size() - paren - 2));
        if (!r) return std::nullopt;
        return Opnd{'x', *r, num(s.substr(0, paren))};
    }
    if (s.rfind("0x", 0) == 0) return Opnd{'a', 0, num(s)};
    if (const auto r = reg(s)) return Opnd{'R', *r, 0};
    return std::nullopt;
}

uint32_t widthMask(unsigned width) { return width == 8 ? 0xFF : width == 16 ? 0xFFFF : 0xFFFFF; }

std::optional<Opnd> ours(const Operand& o, const Insn& in) {
    switch (o.mode) {
    case Mode::None: return std::nullopt;
    case Mode::Reg: return Opnd{'R', o.reg, 0};
    case Mode::Immediate: return Opnd{'#', 0, o.value};
    case Mode::Absolute: return Opnd{'&', 0, o.value};
    case Mode::Symbolic: return Opnd{'a', 0, o.value};
    case Mode::Indexed: return Opnd{'x', o.reg, in.ext ? o.value : o.value & 0xFFFF};
    case Mode::Indirect: return Opnd{'@', o.reg, 0};
    case Mode::IndirectInc: return Opnd{'+', o.reg, 0};
    }
    return std::nullopt;
}

std::vector<Opnd> ourOperands(const Insn& in) {
    std::vector<Opnd> out;
    if (in.op >= Op::JNE && in.op <= Op::JMP) return {{'a', 0, in.target}};
    if (in.op == Op::PUSHM || in.op == Op::POPM || (in.op >= Op::RRCM && in.op <= Op::RRUM))
        return {{'#', 0, in.count}, {'R', in.dst.reg, 0}};
    for (const Operand* o : {&in.src, &in.dst})
        if (auto v = ours(*o, in)) out.push_back(*v);
    return out;
}

bool isSubsequence(const std::vector<Opnd>& part, const std::vector<Opnd>& whole) {
    size_t i = 0;
    for (const Opnd& w : whole)
        if (i < part.size() && part[i] == w) ++i;
    return i == part.size();
}

// The words where this decoder is stricter than mspdebug: forms with no
// defined meaning on the device.
bool reservedHere(FlatBus& bus, uint32_t adr) {
    const uint16_t w = bus.read16(adr), next = bus.read16(adr + 2);
    if (w >= 0x1301 && w <= 0x133F) return true;                               // RETI with operand bits
    const uint16_t noByte = w & 0xFFC0;
    if (noByte == 0x10C0 || noByte == 0x11C0 || noByte == 0x12C0) return true;  // SWPB.B, SXT.B, CALL.B
    if (w >= 0x1400 && w < 0x1800) return true;                                // PUSHM/POPM past R0/R15
    if (w >= 0x1800 && w < 0x2000) {
        if (next < 0x1000 || (next >= 0x1280 && next < 0x4000)) return true;  // nothing it may extend
        const bool al = (w & 0x40) != 0, bw = (next & 0x40) != 0;
        const unsigned singleOp = (next >> 7) & 7;
        const bool swpbSxt = next < 0x1400 && (singleOp == 1 || singleOp == 3);
        return swpbSxt ? bw : (!al && !bw);  // reserved A/L, B/W
    }
    return false;
}

bool isSingleOperand(Op op) { return op >= Op::RRC && op <= Op::RETI; }

// The zero-carry or reserved bits of a register-mode extension word.
bool extraRegisterModeBits(const Insn& in, FlatBus& bus) {
    if (!in.ext) return false;
    const uint16_t w = bus.read16(in.adr + 2);
    const bool registerMode = (w & 0x30) == 0 && (w < 0x4000 || (w & 0x80) == 0);  // As = 0, and Ad = 0
    return registerMode && (bus.read16(in.adr) & 0x0700) != 0;
}

// Address instructions and their MSP430 counterparts form one family.
Op family(Op op) {
    switch (op) {
    case Op::MOVA: return Op::MOV;
    case Op::CMPA: return Op::CMP;
    case Op::ADDA: return Op::ADD;
    case Op::SUBA: return Op::SUB;
    default: return op;
    }
}

// Where mspdebug departs from the device, the operands are not compared.
bool operandsComparable(const Insn& in, FlatBus& bus) {
    const uint16_t w = bus.read16(in.adr + (in.ext ? 2 : 0));
    if (w < 0x1000) {  // address instructions: R2/R3 as a source register, X(PC)
        const unsigned form = (w >> 4) & 0xF, s = (w >> 8) & 0xF;
        const bool sourceReg = form != 4 && form != 5 && (form < 8 || form > 0xB);
        if ((sourceReg && (s == 2 || s == 3)) || in.src.mode == Mode::Symbolic || in.dst.mode == Mode::Symbolic)
            return false;
    }
    if (in.op == Op::CALLA && (in.src.mode == Mode::Symbolic || in.src.reg == 2 || in.src.reg == 3)) return false;
    if (in.op == Op::POPM) return false;
    if (isSingleOperand(in.op)) {
        const Operand& o = in.op == Op::PUSH || in.op == Op::CALL ? in.src : in.dst;
        const uint16_t ext = bus.read16(in.adr);
        if (o.mode == Mode::Symbolic || (in.ext && ((ext >> 7) & 0xF) != (ext & 0xF))) return false;
    }
    return true;
}

void normalize(Opnd& o, const Insn& in) {
    if (o.kind == 'a' && in.ext) o.value &= 0xFFFF;
    if (o.kind == '#') o.value &= widthMask(in.op <= Op::RETI ? in.width : 20);
}

void compare(FlatBus& bus, const Listed& l, int& compared) {
    const auto in = decodeInsn(bus, l.adr);
    const bool theyDecode = !l.mnemonic.empty() && l.mnemonic != "???";
    SCOPED_TRACE(testing::Message() << std::hex << std::uppercase << l.adr << "h: " << bus.read16(l.adr) << ' '
                                    << bus.read16(l.adr + 2) << ' ' << bus.read16(l.adr + 4) << " = " << l.mnemonic << '.'
                                    << l.suffix << ' ' << testing::PrintToString(l.operands));
    if (!in) {
        EXPECT_TRUE(!theyDecode || l.suffix == "?" || reservedHere(bus, l.adr)) << "mspdebug decodes what this decoder refuses";
        return;
    }
    if (!theyDecode) {
        EXPECT_TRUE(in->op == Op::CALLA || extraRegisterModeBits(*in, bus)) << "this decoder accepts what mspdebug refuses";
        return;
    }
    if (l.suffix == "?" && !isSingleOperand(in->op)) {
        ADD_FAILURE() << "mspdebug finds the width reserved";
        return;
    }
    if (in->op == Op::CALLA && in->src.mode == Mode::Immediate && in->src.reg == 3) return;  // its length differs, see top
    ++compared;
    const auto op = opOfMnemonic(l.mnemonic);
    ASSERT_TRUE(op.has_value()) << "unknown mnemonic";
    EXPECT_EQ(in->length, l.length);
    EXPECT_EQ(static_cast<int>(family(in->op)), static_cast<int>(family(*op)));

    const bool sized = in->op <= Op::AND || in->op == Op::PUSHM || in->op == Op::POPM ||
                       (in->op >= Op::RRCM && in->op <= Op::RRUM);
    if (sized) {
        const unsigned theirs = l.suffix == "B" ? 8 : l.suffix == "A" ? 20 : 16;
        EXPECT_EQ(in->width, theirs);
    }

    if (l.repeat.empty()) {
        EXPECT_TRUE(in->countReg < 0 && (in->count == 1 || !in->ext)) << "repetitions";
    } else if (l.repeat[0] >= '0' && l.repeat[0] <= '9') {
        EXPECT_EQ(std::to_string(in->count), l.repeat);
    } else {
        EXPECT_EQ(parseOperand(l.repeat).value_or(Opnd{'?'}), (Opnd{'R', static_cast<unsigned>(in->countReg), 0}));
    }

    if (!operandsComparable(*in, bus)) return;
    std::vector<Opnd> theirs;
    for (const auto& s : l.operands) {
        auto o = parseOperand(s);
        ASSERT_TRUE(o.has_value()) << "operand " << s;
        normalize(*o, *in);
        theirs.push_back(*o);
    }
    auto mine = ourOperands(*in);
    for (Opnd& o : mine) normalize(o, *in);
    EXPECT_TRUE(isSubsequence(theirs, mine)) << "operands";
}

void PrintTo(const Opnd& o, std::ostream* os) { *os << o.kind << o.reg << ':' << std::hex << o.value; }

// Instruction-like words: extension words, address instructions and
// single-operand forms come far more often than in uniform noise.
std::vector<uint8_t> generated(std::mt19937& rng, size_t words) {
    std::vector<uint8_t> out;
    const auto put = [&](uint64_t w) {
        out.push_back(static_cast<uint8_t>(w));
        out.push_back(static_cast<uint8_t>(w >> 8));
    };
    while (out.size() < 2 * words) {
        const auto r = static_cast<uint32_t>(rng());
        switch (r % 5) {
        case 0: put(0x1800 | (rng() & 0x7FF)); put(0x4000 | (rng() & 0xBFFF)); break;  // X instruction
        case 1: put(0x1800 | (rng() & 0x7FF)); put(0x1000 | (rng() & 0x3FF)); break;   // single operand X
        case 2: put(rng() & 0x0FFF); break;                                             // address instruction
        case 3: put(0x1000 | (rng() & 0x7FF)); break;                                   // single, CALLA, PUSHM
        default: put(rng()); break;
        }
        put(rng());  // operand words, or the next instruction
    }
    return out;
}

TEST(MspdebugDiff, LengthsAndOperandsAgree) {
    if (std::system("command -v mspdebug >/dev/null 2>&1") != 0) GTEST_SKIP() << "mspdebug is not installed";

    std::vector<Blob> blobs;
    for (const auto& r : {kCrcRoutine, kReadRoutine, kWriteRoutine, kPulseRoutine, kCmdEntries, kSearchRoutine})
        blobs.push_back({r.adr, hexBytes(r.hex)});
    // The synthetic target program: its code below 64K in place, its invoke
    // function from 10C40h moved to C000h (mspdebug's simulator has 64K).
    const auto program = buildTargetProgram();
    const auto at = [&](uint32_t adr) { return program.begin() + static_cast<std::ptrdiff_t>(adr - kFramStart); };
    blobs.push_back({0x4000, {at(0x4000), at(0x5B00)}});
    blobs.push_back({0xC000, {at(0x10C40), at(0x10E04)}});
    std::mt19937 rng(430);
    for (uint32_t adr = 0x6000; adr < 0xC000; adr += 0x800) blobs.push_back({adr, generated(rng, 0x3F0)});

    FlatBus bus;
    std::fill(bus.mem.begin(), bus.mem.end(), 0xFF);  // as mspdebug's simulator starts
    for (const Blob& b : blobs) std::ranges::copy(padded(b), bus.mem.begin() + b.adr);

    const auto listing = parseListing(runMspdebug(blobs));
    ASSERT_FALSE(listing.empty()) << "mspdebug printed no listing";
    int compared = 0, inBlobs = 0;
    for (const Listed& l : listing) {
        const bool inside = std::any_of(blobs.begin(), blobs.end(), [&](const Blob& b) {
            return b.adr == l.section && l.adr < b.adr + b.bytes.size();
        });
        if (!inside) continue;
        ++inBlobs;
        compare(bus, l, compared);
    }
    EXPECT_GT(compared, inBlobs * 3 / 4) << "most instructions were compared";
}

}  // namespace
