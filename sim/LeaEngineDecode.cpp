#include "sim/LeaEngineDecode.h"

#include <cstddef>

namespace kiv::sim {

namespace {

// Rows of a mask test, in encoding order: the first row whose masked bits
// equal its value decides.
template <typename Op>
struct Row {
    uint16_t mask;
    uint16_t value;
    Op op;
};

using F = LeaForm;
constexpr Row<F> kForms[] = {
    {0xE000, 0x0000, F::LoadPost},
    {0xF000, 0x2000, F::AddA},
    {0xF000, 0x3000, F::StorePost},
    {0xE660, 0x4000, F::Load},
    {0xFE00, 0x4200, F::AddBr},
    {0xE600, 0x4400, F::LoadCbInc},
    {0xE600, 0x4600, F::LoadCbDec},
    {0xFFF0, 0x7FF0, F::Empty},
    {0xFFF0, 0x8000, F::MovImmReg},
    {0xFFF0, 0x8080, F::MovImmHalf},
    {0xFFF8, 0x8100, F::ClrL},
    {0xFFF0, 0x8180, F::MovImmLoopCount},
    {0xFFF0, 0x9000, F::LdStackHalf},
    {0xFFF0, 0x9080, F::StStackHalf},
    {0xFFF8, 0x9100, F::LdStackL},
    {0xFFF8, 0x9180, F::StStackL},
    {0xFFFF, 0xA000, F::AdjustSp},
    {0xFFFF, 0xA800, F::ShiftSet},
    {0xFFFF, 0xB000, F::Loop},
    {0xFFFF, 0xB080, F::Brk},
    {0xFFFF, 0xB0C0, F::BrkDstu},
    {0xFFFF, 0xB100, F::Ret},
};

using A = LeaAlu;
constexpr Row<A> kAlu[] = {
    {0x1E00, 0x0000, A::AddWW},  {0x1E00, 0x0200, A::SubWW},   {0x1E00, 0x0400, A::AhslWW},
    {0x1E00, 0x0600, A::ShalWW}, {0x1E00, 0x0800, A::AddL},    {0x1E00, 0x0A00, A::SubL},
    {0x1E00, 0x0C00, A::AdduWL}, {0x1E00, 0x0E00, A::AddsWL},  {0x1F00, 0x1000, A::MoveW},
    {0x1F80, 0x1100, A::XtndsWL}, {0x1F80, 0x1180, A::XtnduWL}, {0x1FC0, 0x1200, A::MoveL},
    {0x1FF0, 0x1240, A::ArToSrc}, {0x1FF8, 0x1250, A::SrcToAr}, {0x1FF0, 0x1260, A::BaToCmd},
    {0x1FF0, 0x1270, A::CmdToBa}, {0x1FC0, 0x1280, A::CmoveL},  {0x1F00, 0x1400, A::RegToHalf},
    {0x1F00, 0x1500, A::CmoveRegToHalf}, {0x1F00, 0x1600, A::HalfToReg}, {0x1FC0, 0x1700, A::BaToLoop},
    {0x1FC0, 0x1740, A::LoopToBa},
    // Bit 11 is not part of this row's test.
    {0x17F0, 0x1780, A::HalfToLoopCount},
    {0x1FC0, 0x1800, A::MaxsL},  {0x1FC0, 0x1840, A::MaxuL},   {0x1FC0, 0x1880, A::MinsL},
    {0x1FC0, 0x18C0, A::MinuL},  {0x1FC0, 0x1900, A::MaxsWW},  {0x1FC0, 0x1940, A::MaxuWW},
    {0x1FC0, 0x1980, A::MinsWW}, {0x1FC0, 0x19C0, A::MinuWW},  {0x1FC0, 0x1A00, A::TstsLGt},
    {0x1FC0, 0x1A40, A::TstuLGt}, {0x1FC0, 0x1A80, A::TstsLLt}, {0x1FC0, 0x1AC0, A::TstuLLt},
    {0x1FE0, 0x1B00, A::TstsWLt}, {0x1FE0, 0x1B40, A::TstuWLt}, {0x1FE0, 0x1B80, A::TstsWGt},
    {0x1FE0, 0x1BC0, A::TstuWGt}, {0x1F00, 0x1C00, A::AddW},    {0x1F00, 0x1D00, A::SubW},
    {0x1F00, 0x1E00, A::CmoveW}, {0x1FFF, 0x1FFF, A::Nop},
};

template <typename Op, size_t N>
Op firstMatch(const Row<Op> (&rows)[N], uint16_t w, Op none) {
    for (const Row<Op>& r : rows) {
        if ((w & r.mask) == r.value) return r.op;
    }
    return none;
}

LeaForm form(uint16_t h, uint16_t l) {
    const LeaForm f = firstMatch(kForms, h, F::Unknown);
    switch (f) {
        // Only the eight settings 0..7 exist; BRK and RET carry no operand.
        case F::ShiftSet: return l <= 7 ? f : F::Unknown;
        case F::Brk:
        case F::Ret: return l == 0 ? f : F::Unknown;
        case F::Unknown:
            if (h == 0xFFFF && l == 0xFFFF) return F::NopL;
            if (h == 0xFFFF && l == 0xFFFE) return F::NopE;
            return F::Unknown;
        default: return f;
    }
}

LeaMpy mpy(uint16_t h, uint16_t l) {
    switch (h & 7U) {
        case 0: return LeaMpy::SS;
        case 1: return LeaMpy::SU;
        case 2: return LeaMpy::US;
        case 3: return LeaMpy::UU;
        case 4:
        case 5: return LeaMpy::FW;
        case 7: return (l & 0xE000) == 0xE000 ? LeaMpy::Nop : LeaMpy::Unknown;
        default: return LeaMpy::Unknown;
    }
}

}  // namespace

LeaDecoded decodeLea(uint16_t ctrlWord, uint16_t operWord) {
    LeaDecoded d;
    d.form = form(ctrlWord, operWord);
    if (d.parallel()) {
        d.coefMove = (ctrlWord & 0x0008) == 0;
        d.mpy = mpy(ctrlWord, operWord);
        d.alu = firstMatch(kAlu, operWord, A::Unknown);
    }
    return d;
}

}  // namespace kiv::sim
