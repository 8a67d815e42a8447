#pragma once
// Target identification: checks by CRC that the target runs the expected
// target software, then reads the MSP430 device descriptor at 1A00h and logs
// part name, hardware and firmware revisions and lot data. Only the event log
// hears of the outcome.

#include <cstdint>
#include <span>
#include <string>

#include "link/Link.h"
#include "link/UiPort.h"

namespace kiv::app {

inline constexpr uint32_t kDescriptorAdr = 0x1A00;
inline constexpr uint16_t kDescriptorLen = 20;
inline constexpr const char* kExpectedCrc = "1E131C8C";

// Part name of a device ID as the log shows it: a leading blank and padded
// to 14 characters (" MSP430FR50431 " has 15); "Generic MSP430" for an ID
// not in the table.
std::string deviceName(uint16_t deviceId);

// The device line of the log from the 20 descriptor bytes:
// name ",HW:" h.l ",FW:" h.l ",Lot:" bytes 13..10 "." byte 14 "." byte 16.
std::string deviceLine(std::span<const uint8_t, kDescriptorLen> descriptor);

// Downloads and runs the CRC routine, logs the verdict, reads and logs the
// descriptor; clears AccBlocked at the end. A refused download (no port,
// Run-Mode) logs nothing. A descriptor that did not arrive is reported as
// such instead of being printed from stale buffer bytes.
void Authenticate(link::Link& link, UiPort& ui);

}  // namespace kiv::app
