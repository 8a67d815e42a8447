#include "sim/SimDevice.h"

#include <algorithm>
#include <stdexcept>

#include "sim/Crc16.h"

namespace kiv::sim {

namespace {

constexpr uint32_t kAdrMask = 0xFFFFF;
constexpr uint32_t kPeripheralEnd = 0x1000;

constexpr uint32_t kCrcDi = 0x0150, kCrcDirb = 0x0152, kCrcIniRes = 0x0154, kCrcResR = 0x0156, kCrcEnd = 0x0158;

constexpr uint32_t kLeaRegEnd = 0x0B00;
// The LEA code-memory port: a 32-bit data register (low half, high half), a
// control word and the LEA code byte address of the next word.
constexpr uint32_t kPortData = 0x0A98, kPortDataHi = 0x0A9A, kPortCtl = 0x0A9C, kPortAdr = 0x0A9E, kPortEnd = 0x0AA0;
constexpr uint16_t kPortEnable = 0x0001, kPortAdvance = 0x0004, kPortBusy = 0x0040;

constexpr uint32_t kRomSize = 0x3000;
constexpr uint32_t kCodeRam = 0x3C00, kCodeRamEnd = 0x4000;  // the same addresses for the CPU and the port

constexpr uint32_t kInfoFram = 0x1800, kTlv = 0x1A00, kTlvEnd = 0x1B00, kRam = 0x1C00;

bool vacant(uint32_t adr) {
    return (adr >= kPeripheralEnd && adr < kInfoFram) || (adr >= kTlvEnd && adr < kRam) || adr >= SimDevice::kFramEnd;
}

bool writable(uint32_t adr) { return (adr >= kInfoFram && adr < kTlv) || (adr >= kRam && adr < SimDevice::kFramEnd); }

}  // namespace

SimDevice::SimDevice(const DeviceOptions& options)
    : m_cpu(*this), m_mem(kFramEnd, 0), m_rom(kRomSize), m_portBusyReads(options.portBusyReads) {
    std::fill(m_mem.begin() + kInfoFram, m_mem.begin() + kTlvEnd, 0xFF);
    std::ranges::fill(fram(), 0xFF);

    // Device descriptor: info and CRC lengths (2^6 words), CRC, device ID,
    // revisions, then the die record (tag 08h, 10 bytes: lot/wafer ID, die
    // X and Y, test results 0).
    uint8_t* t = &m_mem[kTlv];
    const auto put16 = [](uint8_t* p, uint16_t v) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    };
    t[0] = 0x06;
    t[1] = 0x06;
    put16(t + 4, options.deviceId);
    t[6] = options.hwRevision;
    t[7] = options.fwRevision;
    t[8] = 0x08;
    t[9] = 0x0A;
    std::copy(options.lotId.begin(), options.lotId.end(), t + 10);
    put16(t + 14, options.dieX);
    put16(t + 16, options.dieY);
    put16(t + 18, 0);
    // The descriptor's own CRC: the CRC16 module's signature over its words from 1A04h on.
    std::vector<uint16_t> words;
    for (uint32_t a = 4; a < kTlvEnd - kTlv; a += 2) words.push_back(static_cast<uint16_t>(t[a] | (t[a + 1] << 8)));
    put16(t + 2, crcOfWords(0xFFFF, words));

    // Stand-in LEA ROM content: a fixed xorshift sequence, so that every word differs.
    uint32_t x = 0x4C454121;
    for (auto& b : m_rom) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 24);
    }
}

// ---- Bus ------------------------------------------------------------------

uint8_t SimDevice::read8(uint32_t adr) {
    adr &= kAdrMask;
    if (adr < kPeripheralEnd) return static_cast<uint8_t>(peripheralRead(adr, 1));
    if (vacant(adr)) return (adr & 1) ? 0x3F : 0xFF;
    return m_mem[adr];
}

void SimDevice::write8(uint32_t adr, uint8_t value) {
    adr &= kAdrMask;
    if (adr < kPeripheralEnd)
        peripheralWrite(adr, value, 1);
    else if (writable(adr))
        m_mem[adr] = value;
}

uint16_t SimDevice::read16(uint32_t adr) {
    adr &= kAdrMask & ~1U;
    if (adr < kPeripheralEnd) return peripheralRead(adr, 2);
    return static_cast<uint16_t>(read8(adr) | (read8(adr + 1) << 8));
}

void SimDevice::write16(uint32_t adr, uint16_t value) {
    adr &= kAdrMask & ~1U;
    if (adr < kPeripheralEnd) {
        peripheralWrite(adr, value, 2);
        return;
    }
    write8(adr, static_cast<uint8_t>(value));
    write8(adr + 1, static_cast<uint8_t>(value >> 8));
}

// ---- TargetMachine --------------------------------------------------------

bool SimDevice::callRoutine(uint32_t adr, uint64_t maxInstructions) {
    m_cpu.setReg(Msp430xCpu::kSp, kStackTop);
    m_cpu.setReg(Msp430xCpu::kSr, m_cpu.reg(Msp430xCpu::kSr) & ~Msp430xCpu::kFlagCpuOff);
    m_lastCall = m_cpu.call(adr, maxInstructions);
    return m_lastCall == Msp430xCpu::CallResult::Returned;
}

void SimDevice::loadFram(uint32_t adr, std::span<const uint8_t> bytes) {
    if (adr < kFramStart || adr > kFramEnd || bytes.size() > kFramEnd - adr)
        throw std::out_of_range("FRAM image does not fit into 4000h-43FFFh");
    std::ranges::copy(bytes, m_mem.begin() + adr);
}

// ---- Peripherals ----------------------------------------------------------

uint16_t SimDevice::word(uint32_t adr) const { return static_cast<uint16_t>(m_mem[adr] | (m_mem[adr + 1] << 8)); }

void SimDevice::setWord(uint32_t adr, uint16_t value) {
    m_mem[adr] = static_cast<uint8_t>(value);
    m_mem[adr + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t SimDevice::peripheralRead(uint32_t adr, unsigned bytes) {
    if (adr >= kCrcDi && adr < kCrcEnd) {
        const uint16_t w = crcRead(adr & ~1U);
        if (bytes == 2) return w;
        return (adr & 1) ? w >> 8 : w & 0xFF;
    }
    const bool port = adr >= kPortData && adr < kPortEnd;
    if (port && bytes == 2) return portRead(adr);
    if (!port && adr >= kLeaRegBase && adr < kLeaRegEnd && m_lea) m_lea->leaRegRead(adr, bytes);
    return bytes == 2 ? word(adr) : m_mem[adr];
}

void SimDevice::peripheralWrite(uint32_t adr, uint16_t value, unsigned bytes) {
    if (adr >= kCrcDi && adr < kCrcEnd) {
        crcWrite(adr, value, bytes);
        return;
    }
    if (adr >= kPortData && adr < kPortEnd) {
        if (bytes == 2) {
            portWrite(adr, value);
        } else if ((adr & ~1U) == kPortCtl) {  // a byte of the control word acts as the whole word
            const uint16_t ctl = word(kPortCtl);
            portWrite(kPortCtl, (adr & 1) ? static_cast<uint16_t>((ctl & 0x00FF) | (value << 8))
                                          : static_cast<uint16_t>((ctl & 0xFF00) | value));
        } else {
            m_mem[adr] = static_cast<uint8_t>(value);
        }
        return;
    }
    if (bytes == 2)
        setWord(adr, value);
    else
        m_mem[adr] = static_cast<uint8_t>(value);
    if (adr >= kLeaRegBase && adr < kLeaRegEnd && m_lea) m_lea->leaRegWritten(adr, bytes);
}

// CRCDI and CRCDIRB read back the last data written; CRCINIRES the
// signature; CRCRESR the signature bit-reversed.
uint16_t SimDevice::crcRead(uint32_t adr) const {
    if (adr == kCrcIniRes) return m_crcSignature;
    if (adr == kCrcResR) return bitReverse16(m_crcSignature);
    return word(adr);
}

void SimDevice::crcWrite(uint32_t adr, uint16_t value, unsigned bytes) {
    const auto byte = static_cast<uint8_t>(value);
    if (bytes == 2) {
        switch (adr) {
        case kCrcDi: m_crcSignature = crcFeedDi(m_crcSignature, value); break;
        case kCrcDirb: m_crcSignature = crcFeedDirb(m_crcSignature, value); break;
        case kCrcIniRes: m_crcSignature = value; break;
        default: return;  // CRCRESR is read-only
        }
        if (adr != kCrcIniRes) setWord(adr, value);
        return;
    }
    // Bytes: the data registers take data through their low byte only; the
    // signature takes either half.
    switch (adr) {
    case kCrcDi: m_crcSignature = crcFeedDiByte(m_crcSignature, byte); break;
    case kCrcDirb: m_crcSignature = crcFeedDirbByte(m_crcSignature, byte); break;
    case kCrcIniRes: m_crcSignature = static_cast<uint16_t>((m_crcSignature & 0xFF00) | byte); return;
    case kCrcIniRes + 1: m_crcSignature = static_cast<uint16_t>((m_crcSignature & 0x00FF) | (byte << 8)); return;
    default: return;
    }
    m_mem[adr] = byte;
}

uint16_t SimDevice::portRead(uint32_t adr) {
    const uint16_t ctl = word(kPortCtl);
    if (adr == kPortCtl) {
        if (m_portBusy > 0 && --m_portBusy == 0) setWord(kPortCtl, ctl & ~kPortBusy);
        return ctl;
    }
    if ((adr == kPortData || adr == kPortDataHi) && (ctl & kPortEnable)) {
        // The data register shows the word at the port address; reading its
        // high half completes the word and moves on to the next.
        const uint32_t a = word(kPortAdr);
        const uint32_t w = codeWord(a);
        setWord(kPortData, static_cast<uint16_t>(w));
        setWord(kPortDataHi, static_cast<uint16_t>(w >> 16));
        if (adr == kPortDataHi && (ctl & kPortAdvance)) setWord(kPortAdr, static_cast<uint16_t>(a + 4));
    }
    return word(adr);
}

void SimDevice::portWrite(uint32_t adr, uint16_t value) {
    setWord(adr, value);
    const uint16_t ctl = word(kPortCtl);
    if (adr == kPortCtl) {
        // Setting the busy bit resynchronises the port: busy for a few reads, then ready.
        m_portBusy = (value & kPortBusy) ? m_portBusyReads : 0;
        if (m_portBusy == 0) setWord(kPortCtl, value & ~kPortBusy);
    } else if (adr == kPortDataHi && (ctl & kPortEnable)) {
        // Writing the high half stores the whole word; only code RAM takes it.
        const uint32_t a = word(kPortAdr) & 0xFFFC;
        if (a >= kCodeRam && a < kCodeRamEnd) {
            setWord(a, word(kPortData));
            setWord(a + 2, value);
        }
        if (ctl & kPortAdvance) setWord(kPortAdr, static_cast<uint16_t>(word(kPortAdr) + 4));
    }
}

// The 32-bit word at a LEA code byte address: ROM below 3000h, code RAM at
// 3C00h-3FFFh, 0 elsewhere.
uint32_t SimDevice::codeWord(uint32_t leaAdr) const {
    const uint32_t a = leaAdr & 0xFFFC;
    const uint8_t* p = nullptr;
    if (a < kRomSize)
        p = &m_rom[a];
    else if (a >= kCodeRam && a < kCodeRamEnd)
        p = &m_mem[a];
    else
        return 0;
    return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace kiv::sim
