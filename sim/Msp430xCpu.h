#pragma once
// An instruction-level MSP430X CPU: every MSP430 and MSP430X instruction,
// addressing mode and constant generator, the extension words (20-bit
// operands, .A/.W/.B, repetition, zero carry), the address instructions,
// CALLA/RETA and PUSHM/POPM, and the status flags. It runs whatever machine
// code lies on its bus; nothing is special-cased by address. Interrupts and
// cycle counts are not modelled.
//
// Registers are 20 bits wide. PC and SP stay even; R3 reads 0 and ignores
// writes; SR keeps its nine defined bits (C, Z, N, GIE, CPUOFF, OSCOFF, SCG0,
// SCG1, V).

#include <array>
#include <cstdint>

#include "sim/Bus.h"
#include "sim/Msp430xDecode.h"

namespace kiv::sim {

class Msp430xCpu {
public:
    static constexpr unsigned kPc = 0, kSp = 1, kSr = 2;
    static constexpr uint32_t kFlagC = 0x001, kFlagZ = 0x002, kFlagN = 0x004, kFlagGie = 0x008,
                              kFlagCpuOff = 0x010, kFlagV = 0x100;
    // The return address call() pushes: vacant memory on the simulated
    // device, so no routine lands there except by returning.
    static constexpr uint32_t kReturnTrap = 0xFFFFE;

    enum class StepResult {
        Executed,
        Undecodable,  // the words at PC are no instruction: nothing changed
        Sleeping,     // CPUOFF is set: without interrupts the CPU never wakes
    };
    enum class CallResult { Returned, OutOfBudget, Undecodable, Sleeping };

    explicit Msp430xCpu(Bus& bus);

    uint32_t reg(unsigned n) const { return m_r[n & 0xF]; }
    // Stores as an instruction would: 20 bits, PC and SP even, R3 stays 0,
    // SR keeps its defined bits.
    void setReg(unsigned n, uint32_t value);

    // Executes one instruction (with all its repetitions).
    StepResult step();

    // Calls the subroutine at `adr` as CALLA would, with kReturnTrap as the
    // return address on the stack at SP, and runs until it returns there or
    // `maxInstructions` instructions have executed.
    CallResult call(uint32_t adr, uint64_t maxInstructions);

    // Instructions executed since construction (a repeated instruction counts once).
    uint64_t instructionCount() const { return m_count; }
    // Address of the words that made the last step Undecodable.
    uint32_t faultAdr() const { return m_faultAdr; }

private:
    struct Loc;  // where an operand lies: register, memory or immediate

    void execute(const Insn& in);
    void executeDouble(const Insn& in, bool carryIn);
    void executeSingle(const Insn& in, bool carryIn);
    void executeAddress(const Insn& in);
    void executeMultiple(const Insn& in);

    Loc locate(const Operand& o, unsigned width, bool source);
    uint32_t load(const Loc& loc, unsigned width);
    void store(const Loc& loc, unsigned width, uint32_t value);
    uint32_t read20(uint32_t adr);
    void write20(uint32_t adr, uint32_t value);
    void push(uint32_t value, unsigned width);
    uint32_t pop(unsigned width);
    void setFlags(uint32_t set, uint32_t mask);
    bool flag(uint32_t f) const { return (m_r[kSr] & f) != 0; }

    Bus& m_bus;
    std::array<uint32_t, 16> m_r{};
    uint32_t m_srcPc = 0;  // PC as read by the source operand: just past the opcode word
    uint64_t m_count = 0;
    uint32_t m_faultAdr = 0;
};

}  // namespace kiv::sim
