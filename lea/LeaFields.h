#pragma once
// Bit fields of an LEA instruction word, shared by the disassembler and the
// command assembler so that both read the encoding from one place.
//
// An instruction is 32 bits, stored little-endian: OperWord (low half, bytes
// +0/+1) carries an immediate, an offset or the parallel ALU operation;
// CtrlWord (high half, bytes +2/+3) selects the operation.

#include <cstdint>

namespace kiv::lea {

// Bits hi..lo of a 16-bit half, inclusive.
struct Field {
    unsigned hi;
    unsigned lo;
    constexpr unsigned of(uint16_t word) const {
        return (word >> lo) & ((1U << (hi - lo + 1)) - 1U);
    }
    constexpr uint16_t place(unsigned value) const {
        return static_cast<uint16_t>((value & ((1U << (hi - lo + 1)) - 1U)) << lo);
    }
};

constexpr bool bit(uint16_t word, unsigned n) { return ((word >> n) & 1U) != 0; }

// CtrlWord fields of the parallel (four-slot) forms.
namespace ctrl {
inline constexpr Field kBaSelect{12, 11};   // load destination BA0/BA1/BA6/BA7
inline constexpr Field kStoreSrc{11, 11};   // store source BA4/BA5
inline constexpr Field kMode{10, 9};        // post-modify: ++ -- +% +Br
inline constexpr Field kAddrReg{8, 7};      // ARn
inline constexpr Field kIndexReg{6, 5};     // IRn
inline constexpr Field kShiftFlag{4, 4};    // load: >>RSH; store: MRI
inline constexpr Field kAddDst{11, 8};      // ADD.A destination (RegName3)
inline constexpr Field kAddSrc{7, 4};       // ADD.A source (RegName3)
inline constexpr Field kCoefNop{3, 3};      // slot 2: 0 coefficient move, 1 NOP
inline constexpr Field kMpyOp{2, 0};        // slot 3 operation
// Single-slot forms.
inline constexpr Field kReg4{3, 0};         // RegName3 index
inline constexpr Field kHalfB{3, 3};        // A/B half select
inline constexpr Field kReg3{2, 0};         // BAn / An / Bn number
}  // namespace ctrl

// OperWord fields of the parallel forms.
namespace oper {
inline constexpr Field kMpyX{15, 15};       // A6/B6
inline constexpr Field kMpyY{14, 14};       // A7/B7
inline constexpr Field kMpyZ{13, 13};       // BA2/BA3
inline constexpr Field kMpyFZ{14, 13};      // MPYF.W destination A2/A3/B2/B3
inline constexpr Field kAlu{12, 0};         // slot 4
inline constexpr Field kB{5, 3};
inline constexpr Field kC{2, 0};
inline constexpr Field kA3{8, 6};
inline constexpr Field kH{6, 4};
inline constexpr Field kQ{7, 4};
inline constexpr Field kT{4, 3};
inline constexpr Field kU{1, 0};
inline constexpr Field kSpOffset{5, 0};     // stack-relative moves
}  // namespace oper

}  // namespace kiv::lea
