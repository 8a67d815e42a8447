#pragma once
// The port settings string of the serial line, "baud,parity,data,stop" as in
// "115200,n,8,1". Parsed here, without Qt, so that the rules are tested with
// the core; the QSerialPort transport applies the result.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kiv::link {

inline constexpr std::string_view kSettings115k = "115200,n,8,1";
inline constexpr std::string_view kSettings256k = "256000,n,8,1";

struct SerialSettings {
    enum class Parity { None, Even, Odd, Mark, Space };
    enum class StopBits { One, OneAndHalf, Two };
    uint32_t baud = 115200;
    Parity parity = Parity::None;
    int dataBits = 8;  // 5..8
    StopBits stopBits = StopBits::One;
};

// Baud a positive decimal number; parity one of n e o m s (either case); data
// bits 5 to 8; stop bits 1, 1.5 or 2. No blanks. Anything else: std::nullopt.
std::optional<SerialSettings> parseSerialSettings(std::string_view text);

}  // namespace kiv::link
