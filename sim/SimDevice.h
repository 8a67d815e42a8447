#pragma once
// The simulated MSP430FR device: memory map, peripherals and CPU. It is the
// CPU's bus and the target agent's machine. docs/simulator.md describes the
// map and the LEA code-memory port.
//
//   0000h-0FFFh  peripherals: CRC16 at 0150h-0157h, LEA registers at
//                0A80h-0AFFh (code-memory port at 0A98h-0A9Fh); the rest
//                stores what is written
//   1800h-19FFh  information FRAM
//   1A00h-1AFFh  device descriptor (read-only)
//   1C00h-2BFFh  RAM
//   2C00h-3BFFh  RAM shared with the LEA (LEA RAM)
//   3C00h-3FFFh  LEA code RAM
//   4000h-43FFFh FRAM
//   elsewhere    vacant: reads 3FFFh (JMP $), ignores writes
// The LEA code ROM (LEA byte addresses 0000h-2FFFh) is reached only through
// the code-memory port.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/Bus.h"
#include "sim/Msp430xCpu.h"
#include "sim/TargetMachine.h"

namespace kiv::sim {

struct DeviceOptions {
    uint16_t deviceId = 0x82A1;  // MSP430FR5994; 82EAh is the MSP430FR6047
    uint8_t hwRevision = 0x21;   // nibbles: 2.1
    uint8_t fwRevision = 0x10;
    std::array<uint8_t, 4> lotId{0x44, 0x33, 0x22, 0x11};  // descriptor bytes 10..13, lowest first
    uint16_t dieX = 0x0005;                                // descriptor bytes 14..15
    uint16_t dieY = 0x0007;                                // descriptor bytes 16..17
    // Word reads of the port control that still show it busy (bit 40h) after
    // a write that set that bit; 0 makes the port ready at once.
    unsigned portBusyReads = 2;
};

// The LEA engine's side of the LEA register block 0A80h-0AFFh. A CPU write is
// stored in the block before leaRegWritten is called; a CPU read is answered
// from the block after leaRegRead returns, so the engine can act on a command
// word and refresh a status register before it is read. `bytes` is 1 or 2;
// `adr` is the (even, for words) address accessed. The code-memory port
// 0A98h-0A9Fh belongs to the device and is not reported.
struct LeaPeripheral {
    virtual ~LeaPeripheral() = default;
    virtual void leaRegRead(uint32_t adr, unsigned bytes) { (void)adr, (void)bytes; }
    virtual void leaRegWritten(uint32_t adr, unsigned bytes) = 0;
};

class SimDevice final : public Bus, public TargetMachine {
public:
    static constexpr uint32_t kStackTop = 0x2C00;  // SP for routine calls: the top of RAM, far from 1C00h-1DFFh
    static constexpr uint32_t kFramStart = 0x4000, kFramEnd = 0x44000;
    static constexpr uint32_t kLeaRegBase = 0x0A80;

    explicit SimDevice(const DeviceOptions& options = {});
    SimDevice(const SimDevice&) = delete;  // its CPU works on this very bus
    SimDevice& operator=(const SimDevice&) = delete;

    // Bus: the CPU's accesses, with the peripherals' side effects.
    uint8_t read8(uint32_t adr) override;
    void write8(uint32_t adr, uint8_t value) override;
    uint16_t read16(uint32_t adr) override;
    void write16(uint32_t adr, uint16_t value) override;

    // TargetMachine: the agent's byte accesses and routine calls. A call
    // starts with SP = kStackTop and CPUOFF clear; the other registers keep
    // what the last routine left.
    uint8_t readByte(uint32_t adr) override { return read8(adr); }
    void writeByte(uint32_t adr, uint8_t value) override { write8(adr, value); }
    bool callRoutine(uint32_t adr, uint64_t maxInstructions) override;
    // Why the last callRoutine ended.
    Msp430xCpu::CallResult lastCall() const { return m_lastCall; }

    // Programs FRAM. Throws std::out_of_range, writing nothing, unless
    // adr..adr+size-1 lies in 4000h-43FFFh.
    void loadFram(uint32_t adr, std::span<const uint8_t> bytes);

    // Direct views, without side effects. The ROM holds a fixed pseudo-random
    // pattern until someone writes real LEA code into it.
    std::span<uint8_t> leaCodeRom() { return m_rom; }                             // 12288 bytes, LEA byte address 0000h = [0]
    std::span<uint8_t> leaCodeRam() { return mem(0x3C00, 0x400); }                // 1024 bytes at 3C00h
    std::span<uint8_t> leaRam() { return mem(0x2C00, 0x1000); }                   // 4096 bytes at 2C00h
    std::span<uint8_t> leaRegs() { return mem(kLeaRegBase, 0x80); }               // 128 bytes at 0A80h
    std::span<uint8_t> fram() { return mem(kFramStart, kFramEnd - kFramStart); }  // 256 KB at 4000h

    // The LEA engine hook; not owned, nullptr (the default) leaves a plain register store.
    void setLeaPeripheral(LeaPeripheral* p) { m_lea = p; }
    Msp430xCpu& cpu() { return m_cpu; }

private:
    std::span<uint8_t> mem(uint32_t adr, size_t size) { return std::span<uint8_t>(m_mem).subspan(adr, size); }
    uint16_t peripheralRead(uint32_t adr, unsigned bytes);
    void peripheralWrite(uint32_t adr, uint16_t value, unsigned bytes);
    uint16_t crcRead(uint32_t adr) const;
    void crcWrite(uint32_t adr, uint16_t value, unsigned bytes);
    uint16_t portRead(uint32_t adr);
    void portWrite(uint32_t adr, uint16_t value);
    uint32_t codeWord(uint32_t leaAdr) const;
    uint16_t word(uint32_t adr) const;
    void setWord(uint32_t adr, uint16_t value);

    Msp430xCpu m_cpu;
    std::vector<uint8_t> m_mem;  // 0000h-43FFFh as the CPU sees it
    std::vector<uint8_t> m_rom;  // LEA code ROM
    unsigned m_portBusyReads;
    unsigned m_portBusy = 0;
    uint16_t m_crcSignature = 0;
    LeaPeripheral* m_lea = nullptr;
    Msp430xCpu::CallResult m_lastCall = Msp430xCpu::CallResult::Returned;
};

}  // namespace kiv::sim
