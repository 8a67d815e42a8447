#include "sim/Crc16.h"

namespace kiv::sim {

namespace {

// One data bit into the LFSR, bit by bit as the hardware shifts it.
uint16_t shiftBit(uint16_t crc, unsigned bit) {
    const unsigned feedback = ((crc >> 15) ^ bit) & 1U;
    crc = static_cast<uint16_t>(crc << 1);
    return feedback ? static_cast<uint16_t>(crc ^ 0x1021) : crc;
}

}  // namespace

uint16_t crcFeedDi(uint16_t crc, uint16_t word) {
    for (unsigned i = 0; i < 16; ++i) crc = shiftBit(crc, (word >> i) & 1U);
    return crc;
}

uint16_t crcFeedDiByte(uint16_t crc, uint8_t byte) {
    for (unsigned i = 0; i < 8; ++i) crc = shiftBit(crc, (byte >> i) & 1U);
    return crc;
}

uint16_t crcFeedDirbByte(uint16_t crc, uint8_t byte) {
    for (int i = 7; i >= 0; --i) crc = shiftBit(crc, (byte >> i) & 1U);
    return crc;
}

uint16_t crcFeedDirb(uint16_t crc, uint16_t word) {
    crc = crcFeedDirbByte(crc, static_cast<uint8_t>(word & 0xFF));
    return crcFeedDirbByte(crc, static_cast<uint8_t>(word >> 8));
}

uint16_t bitReverse16(uint16_t v) {
    uint16_t r = 0;
    for (unsigned i = 0; i < 16; ++i) r = static_cast<uint16_t>(r | (((v >> i) & 1U) << (15 - i)));
    return r;
}

uint16_t crcOfWords(uint16_t seed, std::span<const uint16_t> words) {
    uint16_t crc = seed;
    for (uint16_t w : words) crc = crcFeedDi(crc, w);
    return crc;
}

}  // namespace kiv::sim
