#pragma once
// Shared by the LEA engine tests: the controller's link over the simulated
// target, with the target routines downloaded and the LEA reached only as the
// controller reaches it (memory reads and writes, the routines at 1CE4h,
// 1CFEh and 1D0Ah); and what the ROM's sample commands must leave in LEA
// RAM, computed here from the inputs, apart from the engine.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/SimRig.h"

namespace kiv::simtest {

constexpr uint16_t kLeaRam = 0x0B00, kLeaRamWords = 0x400;  // LEA word addresses 0B00h-0EFFh
constexpr uint16_t kRegFileSp = 0x0EE0;                     // where the controller puts the register file
// The words of the register file the LEA keeps (image offsets 20..127).
constexpr uint16_t kRegFileFirst = kRegFileSp, kRegFileEnd = kRegFileSp + 27;

using Words = std::vector<uint32_t>;

// Names parameterised cases by their `name` field.
struct CaseName {
    template <typename T>
    std::string operator()(const ::testing::TestParamInfo<T>& info) const {
        return info.param.name;
    }
};

struct LeaRig {
    test::SimRig rig;
    link::Link& link = rig.link;

    LeaRig() {
        rig.debugMode();
        link.DnLdAccFkt();
        EXPECT_TRUE(link.AccFktLoaded);
    }

    void writeBytes(uint32_t adr, const std::vector<uint8_t>& bytes) {
        for (size_t at = 0; at < bytes.size(); at += 256) {
            const size_t n = std::min<size_t>(256, bytes.size() - at);
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, link.WrBuf.begin());
            ASSERT_TRUE(link.WrMem(adr + static_cast<uint32_t>(at), static_cast<uint16_t>(n)));
        }
    }
    void writeWords(uint32_t byteAdr, const Words& words) {
        std::vector<uint8_t> bytes;
        for (uint32_t w : words) {
            for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(w >> (8 * k)));
        }
        writeBytes(byteAdr, bytes);
    }
    void wr16(uint32_t adr, uint16_t v) {
        link.WrBuf[0] = static_cast<uint8_t>(v);
        link.WrBuf[1] = static_cast<uint8_t>(v >> 8);
        EXPECT_TRUE(link.WrMem(adr, 2));
    }
    std::vector<uint8_t> readBytes(uint32_t adr, size_t count) {
        std::vector<uint8_t> out;
        for (size_t at = 0; at < count; at += 256) {
            const size_t n = std::min<size_t>(256, count - at);
            EXPECT_TRUE(link.RdMem(adr + static_cast<uint32_t>(at), static_cast<uint16_t>(n)));
            out.insert(out.end(), link.RdBuf.begin(), link.RdBuf.begin() + static_cast<std::ptrdiff_t>(n));
        }
        return out;
    }
    Words readWords(uint32_t byteAdr, size_t count) {
        const auto b = readBytes(byteAdr, 4 * count);
        Words w(count);
        for (size_t i = 0; i < count; ++i)
            w[i] = static_cast<uint32_t>(b[4 * i] | b[4 * i + 1] << 8 | b[4 * i + 2] << 16) |
                   static_cast<uint32_t>(b[4 * i + 3]) << 24;
        return w;
    }
    Words leaRam() { return readWords(0x2C00, kLeaRamWords); }
    void setLeaRam(const Words& ram) { writeWords(0x2C00, ram); }
    uint8_t status() { return readBytes(0x0A88, 1)[0]; }
    uint16_t rd16(uint32_t adr) {
        const auto b = readBytes(adr, 2);
        return static_cast<uint16_t>(b[0] | b[1] << 8);
    }
    // A field of the saved register file, by its offset in the 128-byte image.
    uint16_t regFile16(size_t off) { return rd16(rd16(0x0A8C) * 4U - 20U + static_cast<uint32_t>(off)); }
    uint32_t regFile32(size_t off) { return readWords(rd16(0x0A8C) * 4U - 20U + static_cast<uint32_t>(off), 1)[0]; }

    // The controller's start registers, then the command word through the
    // entry that clears it again (the command waits at the hook) or the one
    // that leaves it standing (the command runs).
    void startRegisters(uint16_t cmd, uint16_t src0, uint16_t src1) {
        for (auto [adr, v] : {std::pair<uint32_t, uint16_t>{0x0A84, 0}, {0x0A88, 0}, {0x0A8C, kRegFileSp},
                              {0x0AC0, 1}, {0x0ACC, src0}, {0x0ACE, 0}, {0x0AC8, src1}, {0x0ACA, 0},
                              {0x0AD2, 0}, {0x1C00, cmd}})
            wr16(adr, v);
    }
    void hold(uint16_t cmd, uint16_t src0 = 0x0B00, uint16_t src1 = 0x0B00) {
        startRegisters(cmd, src0, src1);
        EXPECT_TRUE(link.XCode(0x1CFE));
    }
    void run(uint16_t cmd, uint16_t src0 = 0x0B00, uint16_t src1 = 0x0B00) {
        startRegisters(cmd, src0, src1);
        EXPECT_TRUE(link.XCode(0x1D0A));
    }
    void pulse() { EXPECT_TRUE(link.XCode(0x1CE4)); }
    // Code into code RAM at LEA word address 0F00h + at.
    void code(const Words& words, uint16_t at = 0) { writeWords(0x3C00 + 4U * at, words); }
};

// ---- What the sample commands compute ----

inline uint16_t lo(uint32_t v) { return static_cast<uint16_t>(v); }
inline uint16_t hi(uint32_t v) { return static_cast<uint16_t>(v >> 16); }
inline int32_t q31Product(int16_t x, int16_t y) {
    const int64_t p = 2 * static_cast<int64_t>(x) * y;
    return static_cast<int32_t>(std::min<int64_t>(p, INT32_MAX));
}
inline uint16_t q15Product(uint16_t x, uint16_t y) {
    const int32_t p = static_cast<int16_t>(x) * static_cast<int16_t>(y);
    // Floor division by 2^15, the one overflow (-1 x -1) saturated.
    int32_t q = p / 32768;
    if (p % 32768 != 0 && p < 0) --q;
    return static_cast<uint16_t>(std::min(q, 32767));
}

// LEA RAM (words 0B00h-0EFFh) after the sample command `code` ran with these
// source pointers, from the RAM before; the parameter block at SRC1 holds
// 32-bit words, of which the commands use the low halves.
inline Words referenceRun(uint16_t code, Words ram, uint16_t src0, uint16_t src1) {
    auto at = [&](uint32_t w) -> uint32_t& { return ram.at(w - kLeaRam); };
    auto p = [&](unsigned k) { return lo(at(src1 + k)); };
    const unsigned n = p(0);
    switch (code) {
        case 0x10:  // copy
            for (unsigned i = 0; i < n; ++i) at(p(1) + i) = at(src0 + i);
            break;
        case 0x14:  // zero
            for (unsigned i = 0; i < n; ++i) at(src0 + i) = 0;
            break;
        case 0x18: {  // FIR
            const unsigned m = p(1);
            for (unsigned i = 0; i < n; ++i) {
                uint32_t sum = 0;
                for (unsigned k = 0; k < m; ++k)
                    sum += static_cast<uint32_t>(q31Product(static_cast<int16_t>(lo(at(src0 + i + k))),
                                                            static_cast<int16_t>(lo(at(p(2) + k)))));
                at(p(3) + i) = sum;
            }
            break;
        }
        case 0x3C:  // scale
            for (unsigned i = 0; i < n; ++i) {
                const uint32_t x = at(src0 + i);
                at(p(1) + i) = static_cast<uint32_t>(q15Product(hi(x), p(2))) << 16 | q15Product(lo(x), p(2));
            }
            break;
        case 0x40:  // add, 16-bit lanes
            for (unsigned i = 0; i < n; ++i) {
                const uint32_t x = at(src0 + i), y = at(p(1) + i);
                at(p(2) + i) = static_cast<uint32_t>(static_cast<uint16_t>(hi(x) + hi(y))) << 16 |
                               static_cast<uint16_t>(lo(x) + lo(y));
            }
            break;
        case 0x54:  // multiply into Q31
            for (unsigned i = 0; i < n; ++i)
                at(p(2) + i) = static_cast<uint32_t>(
                    q31Product(static_cast<int16_t>(lo(at(src0 + i))), static_cast<int16_t>(lo(at(p(1) + i)))));
            break;
        case 0x80: {  // maximum and its first index
            int32_t best = INT32_MIN;
            uint32_t index = 0;
            for (unsigned i = 0; i < n; ++i) {
                const auto v = static_cast<int32_t>(at(src0 + i));
                if (v > best) best = v, index = i;
            }
            at(p(1)) = static_cast<uint32_t>(best);
            at(p(1) + 1) = index;
            break;
        }
        case 0x1E0: {  // the code RAM sample: the ramp 1..8 and its sum
            uint32_t sum = 0;
            for (uint32_t i = 0; i < 8; ++i) at(src0 + i) = i + 1, sum += i + 1;
            at(src0 + 8) = sum;
            break;
        }
        default: ADD_FAILURE() << "no reference for command code " << code;
    }
    return ram;
}

// LEA RAM outside the words of the register file, which a command leaves
// behind wherever the stack pointer says.
inline Words outsideRegFile(Words ram) {
    ram.erase(ram.begin() + (kRegFileFirst - kLeaRam), ram.begin() + (kRegFileEnd - kLeaRam));
    return ram;
}

}  // namespace kiv::simtest
