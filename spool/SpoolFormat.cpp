#include "spool/SpoolFormat.h"

#include "text/Hex.h"

namespace kiv::spool {

std::string decText(long long v) {
    return v < 0 ? std::to_string(v) : " " + std::to_string(v);
}

std::string hex2(unsigned v) { return text::hexFixed(v, 2); }
std::string hex4(unsigned v) { return text::hexFixed(v, 4); }

std::string spoolFileName(bool withDateTime, std::string_view date, std::string_view time) {
    if (!withDateTime) return "KIV_Spool.spl";
    std::string stamp = std::string(date) + "_" + std::string(time);
    for (char& c : stamp) {
        if (static_cast<unsigned char>(c) < 65 && !(c >= '0' && c <= '9')) c = '_';
    }
    return "KIV_Spl" + stamp + ".spl";
}

}  // namespace kiv::spool
