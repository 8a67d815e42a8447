#pragma once
// The PC-side images of the LEA state: the peripheral register block and the
// saved register file as it lies in LEA RAM. Offsets are byte offsets into
// the images; multi-byte fields are little-endian, as the target stores them.

#include <array>
#include <cstdint>
#include <span>

namespace kiv::lea {

inline constexpr uint32_t kLeaPerBase = 0x0A88;  // LeaPerRegs[0] is this target byte
inline constexpr size_t kLeaPerSize = 76;        // 0x0A88..0x0AD3
inline constexpr size_t kLeaRegSize = 128;
inline constexpr size_t kRegFileRead = 20;       // offsets 0..19 are not read from the target

using LeaPerImage = std::array<uint8_t, kLeaPerSize>;
using LeaRegImage = std::array<uint8_t, kLeaRegSize>;

// LeaPerRegs offsets.
namespace per {
inline constexpr size_t kStatus = 0x00;   // high nibble 2: the command has ended
inline constexpr size_t kPSP = 0x04;      // saved register file position, LEA words
inline constexpr size_t kDstRes = 0x3C;
inline constexpr size_t kSrc1 = 0x40;
inline constexpr size_t kSrc0 = 0x44;
inline constexpr size_t kCmd = 0x48;
inline constexpr size_t kCtx = 0x4A;
}  // namespace per

// LeaRegBuf offsets.
namespace reg {
inline constexpr size_t kBA0 = 0x14;      // BAn at 0x14 + 4n: An low half, Bn high half
inline constexpr size_t kIR0 = 0x34, kIR1 = 0x36, kIR2 = 0x38, kDAM = 0x3A;
inline constexpr size_t kAR0 = 0x3C, kAR1 = 0x3E, kAR2 = 0x40, kAR3 = 0x42;
inline constexpr size_t kCAR = 0x44, kCAM = 0x46, kAA0 = 0x48, kAA1 = 0x4A;
inline constexpr size_t kPSR = 0x4C;      // bit 2 condition, bits 1..0 MRI state
inline constexpr size_t kRSH = 0x4E;
inline constexpr size_t kLPTR = 0x50, kTCNt = 0x52;
inline constexpr size_t kL1CT = 0x54, kL0CT = 0x56, kL1SA = 0x58, kL0SA = 0x5A;
inline constexpr size_t kL1EA = 0x5C, kL0EA = 0x5E;
inline constexpr size_t kPC = 0x60;       // LEA word address of the current instruction
inline constexpr size_t kPSRC0 = 0x64, kPSRC1 = 0x68;
inline constexpr size_t kCmdWord = 0x6C, kCtxWord = 0x6E;
inline constexpr size_t kPCNF1 = 0x70, kPCNF0 = 0x74, kPDstRes = 0x78;
}  // namespace reg

inline uint16_t word16(std::span<const uint8_t> img, size_t off) {
    return static_cast<uint16_t>(img[off] | img[off + 1] << 8);
}
inline uint32_t word32(std::span<const uint8_t> img, size_t off) {
    return static_cast<uint32_t>(img[off]) | static_cast<uint32_t>(img[off + 1]) << 8 |
           static_cast<uint32_t>(img[off + 2]) << 16 | static_cast<uint32_t>(img[off + 3]) << 24;
}
inline void setWord16(std::span<uint8_t> img, size_t off, uint16_t v) {
    img[off] = static_cast<uint8_t>(v);
    img[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline void setWord32(std::span<uint8_t> img, size_t off, uint32_t v) {
    for (size_t k = 0; k < 4; ++k) img[off + k] = static_cast<uint8_t>(v >> (8 * k));
}

// Target byte address of LeaRegBuf[0]: pSP × 4 − 20 (pSP from LeaPerRegs).
inline uint32_t regFileBase(const LeaPerImage& per) { return word16(per, per::kPSP) * 4U - 20U; }

}  // namespace kiv::lea
