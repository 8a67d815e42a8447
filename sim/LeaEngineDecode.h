#pragma once
// The simulated LEA's own instruction decoder. It classifies an instruction
// into its form and, for the four-slot forms, the operation of each slot;
// the engine reads the operand fields itself. Written from the encoding,
// apart from the listing's decoder, so that a mistake in one shows against
// the other.

#include <cstdint>

namespace kiv::sim {

// Slot 1 of a parallel instruction, or the single-slot form.
enum class LeaForm : uint8_t {
    // parallel (four slots)
    LoadPost,       // MOVE.L *ARa(IRi)++|--|+%|+Br,BAx [>>RSH]
    AddA,           // ADD.A reg,reg
    StorePost,      // MOVE.L BA4|BA5,*ARa(IRi)++|--|+%|+Br [,MRI]
    Load,           // MOVE.L *ARa,BAx
    AddBr,          // ADDbr.A IRi,ARa
    LoadCbInc,      // MOVE.L *ARa(IRi)+cb,BAx
    LoadCbDec,      // MOVE.L *ARa(IRi)-cb,BAx
    Empty,          // NOP
    // single slot
    MovImmReg,      // MOVE.W #imm,reg
    MovImmHalf,     // MOVE.W #imm,An|Bn
    ClrL,           // CLR.L BAn
    MovImmLoopCount,// MOVE.W #imm,LxCT[LPTR]
    LdStackHalf,    // MOVE.W (o)SP,An|Bn
    StStackHalf,    // MOVE.W An|Bn,(o)SP
    LdStackL,       // MOVE.L (o)SP,BAn
    StStackL,       // MOVE.L BAn,(o)SP
    AdjustSp,       // ADD.A|SUB.A #imm,SP
    ShiftSet,       // IR0<<k, DAM<<k, AA0>>k, AA1>>k
    Loop,           // LOOP $+2,&end
    Brk,            // BRK
    BrkDstu,        // BRK.DSTU
    Ret,            // RET
    NopL,           // NOP.L (filler)
    NopE,           // NOP.E (filler)
    Unknown,
};

enum class LeaMpy : uint8_t { SS, SU, US, UU, FW, Nop, Unknown };

enum class LeaAlu : uint8_t {
    AddWW, SubWW, AhslWW, ShalWW, AddL, SubL, AdduWL, AddsWL,
    MoveW, XtndsWL, XtnduWL, MoveL, ArToSrc, SrcToAr, BaToCmd, CmdToBa, CmoveL,
    RegToHalf, CmoveRegToHalf, HalfToReg, BaToLoop, LoopToBa, HalfToLoopCount,
    MaxsL, MaxuL, MinsL, MinuL, MaxsWW, MaxuWW, MinsWW, MinuWW,
    TstsLGt, TstuLGt, TstsLLt, TstuLLt, TstsWLt, TstuWLt, TstsWGt, TstuWGt,
    AddW, SubW, CmoveW, Nop, Unknown,
};

struct LeaDecoded {
    LeaForm form = LeaForm::Unknown;
    bool coefMove = false;              // slot 2: MOVE.WW *CAR(AA0)++,BA7
    LeaMpy mpy = LeaMpy::Nop;           // slot 3
    LeaAlu alu = LeaAlu::Nop;           // slot 4
    bool parallel() const { return form <= LeaForm::Empty; }
    // An instruction the LEA cannot execute: an unknown form or slot.
    bool unknown() const {
        return form == LeaForm::Unknown || (parallel() && (mpy == LeaMpy::Unknown || alu == LeaAlu::Unknown));
    }
    bool endsCommand() const { return form == LeaForm::Brk || form == LeaForm::BrkDstu || form == LeaForm::Ret; }
};

LeaDecoded decodeLea(uint16_t ctrlWord, uint16_t operWord);

}  // namespace kiv::sim
