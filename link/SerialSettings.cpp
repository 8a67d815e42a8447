#include "link/SerialSettings.h"

#include <charconv>

namespace kiv::link {

std::optional<SerialSettings> parseSerialSettings(std::string_view text) {
    std::string_view fields[4];
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(',');
        if ((comma == std::string_view::npos) != (i == 3)) return std::nullopt;
        fields[i] = text.substr(0, comma);
        if (comma != std::string_view::npos) text.remove_prefix(comma + 1);
    }
    SerialSettings s;
    const auto [end, ec] = std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), s.baud);
    if (ec != std::errc() || end != fields[0].data() + fields[0].size() || s.baud == 0) return std::nullopt;

    if (fields[1].size() != 1) return std::nullopt;
    switch (fields[1][0] | 0x20) {  // either case
    case 'n': s.parity = SerialSettings::Parity::None; break;
    case 'e': s.parity = SerialSettings::Parity::Even; break;
    case 'o': s.parity = SerialSettings::Parity::Odd; break;
    case 'm': s.parity = SerialSettings::Parity::Mark; break;
    case 's': s.parity = SerialSettings::Parity::Space; break;
    default: return std::nullopt;
    }

    if (fields[2].size() != 1 || fields[2][0] < '5' || fields[2][0] > '8') return std::nullopt;
    s.dataBits = fields[2][0] - '0';

    if (fields[3] == "1") s.stopBits = SerialSettings::StopBits::One;
    else if (fields[3] == "1.5") s.stopBits = SerialSettings::StopBits::OneAndHalf;
    else if (fields[3] == "2") s.stopBits = SerialSettings::StopBits::Two;
    else return std::nullopt;
    return s;
}

}  // namespace kiv::link
