/*
 * Gathers candidate command starts from the selected address, the block starts and a scan of the
 * code image, then sorts and deduplicates them and turns each into a hex caption with an optional
 * label.
 */
#include "debugger/CommandList.h"

#include <algorithm>

#include "text/Hex.h"

namespace kiv::debugger {

std::vector<CommandItem> commandList(std::span<const uint8_t, 1024> code, const link::LeaCmdTable& labels,
                                     uint16_t selected) {
    std::vector<uint16_t> starts;
    if (selected >= 0x3C00 && selected < 0x4000 && selected % 4 == 0) starts.push_back(selected);
    for (uint16_t a = 0x3C00; a < 0x4000; a = static_cast<uint16_t>(a + 128)) starts.push_back(a);
    bool afterEnd = false;
    // Each 4-byte word holds the operand in its low two bytes and the control in its high two.
    for (size_t i = 0; i + 4 <= code.size(); i += 4) {
        const auto ctrl = static_cast<uint16_t>(code[i + 2] | code[i + 3] << 8);
        const auto oper = static_cast<uint16_t>(code[i] | code[i + 1] << 8);
        const bool filler = (ctrl & 0xFF00) == 0xFF00;
        // If an end sits at offset 10h, fillers fill 14h and 18h, and real code starts at 1Ch, the
        // start recorded is 3C1Ch.
        if (afterEnd && !filler) {
            starts.push_back(static_cast<uint16_t>(0x3C00 + i));
            afterEnd = false;
        }
        if ((ctrl == 0xB080 && oper == 0) || ctrl == 0xB0C0 || (ctrl == 0xB100 && oper == 0)) afterEnd = true;
    }
    // Duplicates occur when a scanned start or the selection equals a block start such as 3C80h.
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

    std::vector<CommandItem> items;
    for (uint16_t a : starts) {
        std::string text = text::hexFixed(a, 4);
        // Labels exist only on 32-byte boundaries: 3C80h looks up entry 1E4h.
        const std::string label = a % 32 == 0 ? labels.GetCName(static_cast<uint16_t>(a / 32)) : std::string();
        if (!label.empty()) text += " " + label;
        items.push_back({a, text});
    }
    return items;
}

}  // namespace kiv::debugger
