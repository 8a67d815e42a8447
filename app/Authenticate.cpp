#include "app/Authenticate.h"

#include <algorithm>
#include <array>

#include "text/Hex.h"

namespace kiv::app {

namespace {

struct Device {
    uint16_t id;
    const char* name;  // blanks as logged
};

constexpr std::array<Device, 19> kDevices{{
    {0x82A1, " MSP430FR5994 "}, {0x82A2, " MSP430FR59941"}, {0x82A3, " MSP430FR5992 "},
    {0x82A4, " MSP430FR5964 "}, {0x82A5, " MSP430FR5962 "}, {0x82EA, " MSP430FR6047 "},
    {0x82EE, " MSP430FR60471"}, {0x82EB, " MSP430FR6045 "}, {0x82EC, " MSP430FR6037 "},
    {0x82EF, " MSP430FR60371"}, {0x82ED, " MSP430FR6035 "}, {0x8312, " MSP430FR6043 "},
    {0x831A, " MSP430FR60431"}, {0x8314, " MSP430FR6041 "}, {0x8317, " MSP430FR5043 "},
    {0x830F, " MSP430FR50431 "}, {0x8318, " MSP430FR5041 "}, {0x832E, " MSP430FR6007 "},
    {0x832F, " MSP430FR6005 "},
}};

std::string nibbles(uint8_t b) { return text::hexText(b >> 4u) + "." + text::hexText(b & 0xFu); }

}  // namespace

std::string deviceName(uint16_t deviceId) {
    const auto it = std::find_if(kDevices.begin(), kDevices.end(), [&](const Device& d) { return d.id == deviceId; });
    return it != kDevices.end() ? it->name : "Generic MSP430";
}

std::string deviceLine(std::span<const uint8_t, kDescriptorLen> d) {
    const auto h2 = [&](size_t i) { return text::hexFixed(d[i], 2); };
    return deviceName(static_cast<uint16_t>(d[4] | d[5] << 8)) + ",HW:" + nibbles(d[6]) + ",FW:" + nibbles(d[7]) +
           ",Lot:" + h2(13) + h2(12) + h2(11) + h2(10) + "." + h2(14) + "." + h2(16);
}

void Authenticate(link::Link& link, UiPort& ui) {
    link::Link::Operation hold(link, "Authenticate");
    if (!hold) return;
    link.DnLdCRCfkt();
    if (!link.AccBlocked) {
        link.RunCRC();
        const std::string t = ui.timeOfDay();
        if (link.CrcText == kExpectedCrc) ui.log(t + ": Target authenticated as 'Kiv001' as of 3-Mar-21");
        else ui.log(t + ": Target CRC:0x" + link.CrcText);
        if (link.RdMem(kDescriptorAdr, kDescriptorLen))
            ui.log(deviceLine(std::span(link.RdBuf).first<kDescriptorLen>()));
        else if (!link.AccBlocked)
            ui.log(ui.timeOfDay() + ": Device descriptor at 0x1A00 not received");
    }
    link.AccBlocked = false;
}

}  // namespace kiv::app
