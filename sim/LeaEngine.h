#pragma once
// The simulated LEA: a behavioural model of the accelerator behind the LEA
// register block 0A80h-0AFFh of the simulated device. docs/lea-model.md
// describes the instruction semantics, the debug hook and the limits.
//
// Starting a command: with commands enabled (bit 0 of 0AC0h), a command
// word written to 0AD0h starts the command whose code begins at LEA word
// address (word AND 0FFCh) x 8; its two low bits are flags. The source
// pointers (0ACCh, 0AC8h), the destination (0AC4h) and the context word
// (0AD2h) are taken as they stand at that write.
//
// The debug hook: while bit 0 of 0A84h is clear, a command word that is
// cleared again before the writer moves on (before its routine returns)
// holds the command before its first instruction; each 8 then written to
// 0AD0h executes one instruction. A command word left standing runs its
// command to the end as soon as anything else happens: a routine returns,
// the agent makes its next access, or the CPU touches another LEA
// register. Setting bit 0 of 0A84h abandons a held command.
//
// The register file lives in LEA RAM at the stack pointer (the LEA word
// address in 0A8Ch): offset 20 of its 128-byte image is at that word x 4.
// Every instruction loads it from there and saves it back, so whatever is
// written there between two instructions takes effect, and a command that
// runs to its end leaves the same state as one stepped to its end.
//
// The status byte at 0A88h: 00h no command, 11h held at the hook, 2xh
// ended (x: the cause, LeaEngine::End). Every end sets bit 4 of LEAIFG
// (0AF8h), the flag target software waits for.

#include <cstdint>
#include <optional>

#include "sim/LeaEngineDecode.h"
#include "sim/SimDevice.h"

namespace kiv::sim {

class LeaEngine final : public LeaPeripheral {
public:
    // Why a command ended: the low nibble of the status byte.
    enum class End : uint8_t {
        Finished = 0x0,      // BRK, BRK.DSTU or RET
        PcOutside = 0x2,     // the PC left the code memory the command started in
        Unknown = 0x4,       // an instruction the LEA cannot execute
        OutOfRange = 0x6,    // a data access, the stack or the register file outside LEA RAM
        RunLimit = 0x8,      // ran kRunLimit instructions without ending
        Abandoned = 0xA,     // held, and the hook was released (bit 0 of 0A84h set)
    };
    static constexpr uint8_t kStatusIdle = 0x00, kStatusHeld = 0x11, kStatusEnded = 0x20;
    static constexpr uint64_t kRunLimit = 1'000'000;

    // Attaches itself to `device`, which must outlive it, and gives the LEA
    // registers their power-up values.
    explicit LeaEngine(SimDevice& device, uint64_t runLimit = kRunLimit);
    ~LeaEngine() override;
    LeaEngine(const LeaEngine&) = delete;
    LeaEngine& operator=(const LeaEngine&) = delete;

    void leaRegRead(uint32_t adr, unsigned bytes) override;
    void leaRegWritten(uint32_t adr, unsigned bytes) override;

    // The writer of a command word has moved on: a command word still
    // standing runs its command to the end. The machine calls this before
    // each access of the agent (except writes of the command register
    // itself) and after each routine returns.
    void settle();

    bool holding() const { return m_state == State::Held; }

private:
    enum class State { Idle, Pending, Held };

    uint16_t reg16(uint32_t adr) const;
    void setReg16(uint32_t adr, uint16_t v);
    uint32_t reg32(uint32_t adr) const;
    void commandWord();
    void begin();
    void stepOnce();
    void end(End why);
    bool fetch(uint16_t pc, uint32_t& word) const;

    SimDevice& m_dev;
    uint64_t m_runLimit;
    State m_state = State::Idle;
    bool m_wordPending = false;     // a byte of the command word was written; the word is not read yet
    // Latched when the command word was written.
    uint16_t m_cmd = 0, m_ctx = 0;
    uint32_t m_src0 = 0, m_src1 = 0, m_dst = 0, m_cnf0 = 0, m_cnf1 = 0;
    bool m_inRom = false;                 // the command's code memory: ROM, else code RAM
    std::optional<uint16_t> m_entry;      // the PC of its first instruction, once executed
};

}  // namespace kiv::sim
