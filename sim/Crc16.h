#pragma once
// The device's CRC16 module arithmetic (polynomial x^16 + x^12 + x^5 + 1).
// CRCDI takes its data bit 0 first; CRCDIRB takes it bit-reversed, which
// equals the usual MSB-first CCITT update fed the low byte, then the high
// byte. The signature register (CRCINIRES) holds the value these return;
// CRCRESR reads it bit-reversed.

#include <cstdint>
#include <span>

namespace kiv::sim {

uint16_t crcFeedDi(uint16_t crc, uint16_t word);        // word write to CRCDI
uint16_t crcFeedDiByte(uint16_t crc, uint8_t byte);     // byte write to CRCDI_L
uint16_t crcFeedDirb(uint16_t crc, uint16_t word);      // word write to CRCDIRB
uint16_t crcFeedDirbByte(uint16_t crc, uint8_t byte);   // byte write to CRCDIRB_L
uint16_t bitReverse16(uint16_t v);

// The signature after feeding `words` to CRCDI from `seed`: what the CRC
// routine downloaded by the controller computes over target memory.
uint16_t crcOfWords(uint16_t seed, std::span<const uint16_t> words);

}  // namespace kiv::sim
