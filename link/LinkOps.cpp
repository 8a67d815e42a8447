// The composite operations: routine downloads, CRC, LEA code memory
// transfers through the routines, and the target-side memory search.
#include <algorithm>

#include "text/Hex.h"
#include "link/Link.h"
#include "link/TargetRoutines.h"

namespace kiv::link {

namespace {

constexpr size_t kPassBytes = 128;  // one pass of the LEA code read routine: 32 words

void put16(std::span<uint8_t> b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The ParamBlock of the LEA code routines: control 0, LEA code byte address,
// 20-bit transfer buffer address, number of 32-bit words.
std::array<uint8_t, 16> leaCodeParams(uint32_t codeAdr, uint16_t words) {
    std::array<uint8_t, 16> b{};
    put16(b, 2, codeAdr);
    put16(b, 4, kXferBufAdr);
    put16(b, 6, kXferBufAdr >> 16);
    put16(b, 8, words);
    return b;
}

// The ParamBlock of a CRC run: seed 0, 20-bit start address, word count.
std::array<uint8_t, 16> crcParams(uint32_t start, uint16_t words) {
    std::array<uint8_t, 16> b{};
    put16(b, 4, start);
    put16(b, 6, start >> 16);
    put16(b, 8, words);
    return b;
}

uint8_t hexDigit(char c) { return static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10); }

}  // namespace

bool Link::writeRoutine(uint32_t adr, std::string_view hex) {
    const size_t n = hex.size() / 2;
    for (size_t i = 0; i < n; ++i)
        WrBuf[i] = static_cast<uint8_t>(hexDigit(hex[2 * i]) << 4 | hexDigit(hex[2 * i + 1]));
    return wrMem(adr, static_cast<uint16_t>(n));
}

void Link::DnLdAccFkt() {
    Operation hold(*this, "DnLdAccFkt");
    if (!hold) return;
    AccBlocked = false;
    bool all = true;
    for (const TargetRoutine& r : kAccRoutines) all = writeRoutine(r.adr, r.hex) && all;
    AccFktLoaded = all;
}

void Link::DnLdCRCfkt() {
    Operation hold(*this, "DnLdCRCfkt");
    if (!hold) return;
    AccBlocked = false;
    writeRoutine(kCrc.adr, kCrc.hex);
}

void Link::RunCRC() {
    Operation hold(*this, "RunCRC");
    if (!hold) return;
    CrcText.clear();
    // The target software: 800h words from 10000h, then 90h words from 4000h.
    for (const auto& params : {crcParams(0x10000, 0x800), crcParams(0x4000, 0x90)}) {
        std::copy(params.begin(), params.end(), WrBuf.begin());
        wrMem(kParamBlockAdr, 16);
        xCode(kCrc.adr);
        // A result that did not arrive must not pass for the expected one.
        if (rdMem(kParamBlockAdr + 12, 3)) CrcText += text::hexFixed(RdBuf[1], 2) + text::hexFixed(RdBuf[0], 2);
        else CrcText += "????";
    }
}

void Link::UpLdRamCode(std::span<uint8_t, kLeaCodeImgSize> LeaCodeImg) {
    Operation hold(*this, "UpLdRamCode");
    if (hold) upLdCode(LeaCodeImg, false);
}

void Link::UpLdRomCode(std::span<uint8_t, kLeaRomImgSize> LeaRomImg) {
    Operation hold(*this, "UpLdRomCode");
    if (hold) upLdCode(LeaRomImg, true);
}

// Both images are read 128 bytes per pass through the transfer buffer. The
// ROM upload is 12 times longer, so it counts its symbol and dots down slower
// and reports its byte count on the splash window.
void Link::upLdCode(std::span<uint8_t> img, bool rom) {
    const uint32_t base = rom ? 0x0000 : 0x3C00;
    // The dots and " Aborted" go on a line of the upload's own, never on
    // whatever line the log happened to end with (a lost port's, a parser
    // error's).
    const size_t line = m_ui.logCount();
    logTimed(rom ? "Uploading Rom-Code (30sec)" : "Uploading Ram-Code");
    int symbol = rom ? 115 : 123;
    m_ui.activity(symbol);
    const size_t passes = img.size() / kPassBytes;
    for (size_t k = 0; k < passes; ++k) {
        const auto params = leaCodeParams(base + static_cast<uint32_t>(kPassBytes * k), kPassBytes / 4);
        std::copy(params.begin(), params.end(), WrBuf.begin());
        wrMem(kParamBlockAdr, 16);
        xCode(kRdLeaCode.adr);
        const bool read = rdMem(kXferBufAdr, kPassBytes);
        if (AccBlocked) break;
        // A pass whose bytes did not arrive keeps what the image held: RdBuf
        // would hold another transfer's bytes.
        if (read) std::copy_n(RdBuf.begin(), kPassBytes, img.begin() + static_cast<std::ptrdiff_t>(kPassBytes * k));
        if (!rom || (k + 1) % 9 == 0) m_ui.activity(--symbol);
        if (!rom || k % 3 == 0) m_ui.appendToLog(line, ".");
        if (rom)
            m_ui.splashDetail("Loading device's ROM-code: " + std::to_string(kPassBytes * (k + 1)) + " bytes loaded");
    }
    if (!AccBlocked) {
        m_ui.activity(kSymUploadDone);
        return;
    }
    // Cut short: the symbol must not claim an upload that did not happen; it
    // shows the target's mode again, or no line at all after a lost port.
    m_ui.appendToLog(line, " Aborted");
    m_ui.activity(portOpen() && LinkMode == 2 ? kSymDebugMode : kSymStart);
}

void Link::WrLeaCRam(uint16_t first, uint16_t& count) {
    Operation hold(*this, "WrLeaCRam");
    if (!hold) return;
    constexpr uint16_t kMaxWords = 256 / 4;
    if (count > kMaxWords)
        logTimed("WrLeaCRam: " + std::to_string(count) + " words asked, WrBuf holds " + std::to_string(kMaxWords) +
                 ", " + std::to_string(kMaxWords) + " written");
    // The parameter block goes through WrBuf too, so the words are taken from
    // a copy: chunk k is source bytes 64k..64k+63.
    const std::array<uint8_t, 256> src = WrBuf;
    uint32_t adr = uint32_t{first} * 4;
    size_t off = 0;
    uint16_t left = std::min(count, kMaxWords);
    while (left > 0 && !AccBlocked) {
        const uint16_t n = std::min<uint16_t>(left, 16);
        std::copy_n(src.begin() + static_cast<std::ptrdiff_t>(off), 4 * n, WrBuf.begin());
        wrMem(kXferBufAdr, static_cast<uint16_t>(4 * n));
        const auto params = leaCodeParams(adr, n);
        std::copy_n(params.begin(), 12, WrBuf.begin());
        wrMem(kParamBlockAdr, 12);
        xCode(kWrLeaCode.adr);
        adr += 4u * n;
        off += 4u * n;
        left = static_cast<uint16_t>(left - n);
    }
    count = 0;
}

void Link::FramSrch(uint32_t value, uint32_t mask, uint32_t start, uint32_t end, uint32_t wait,
                    uint32_t& found) {
    // Until a result has been read there is no match, even if the search is
    // held off: callers loop until the found address reaches the end.
    found = end;
    Operation hold(*this, "FramSrch");
    if (!hold) return;
    std::fill_n(WrBuf.begin(), 16, uint8_t{0});
    auto put24 = [this](size_t at, uint32_t v) {
        put16(WrBuf, at, v);
        WrBuf[at + 2] = static_cast<uint8_t>(v >> 16);
    };
    put24(0, start);
    put24(4, end);
    put16(WrBuf, 8, value & mask);
    put16(WrBuf, 12, mask);
    wrMem(kParamBlockAdr, 16);
    xCode(kSearch.adr);
    if (!AccBlocked) waitTicks(wait);
    // A result that did not arrive must not pass for a hit from stale bytes.
    if (!rdMem(kParamBlockAdr, 8)) return;
    found = RdBuf[0] + 256u * RdBuf[1] + 65536u * RdBuf[2];
    FoundWord = static_cast<uint16_t>(RdBuf[4] + 256u * RdBuf[5]);
}

}  // namespace kiv::link
