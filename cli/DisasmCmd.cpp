#include <cstdint>
#include <optional>
#include <ostream>

#include "cli/KivCtl.h"
#include "lea/DisLine.h"
#include "lea/ListingText.h"

namespace kiv::cli {

int disasmCmd(const Args& args, std::ostream& out, std::ostream& err) {
    bool plain = false;
    Args words;
    for (const std::string& a : args) {
        if (a == "--plain") plain = true;
        else words.push_back(a);
    }
    if (words.empty()) {
        err << "kivctl disasm: no instruction word given (8 hex digits, CtrlWord first)\n";
        return 2;
    }
    int status = 0;
    for (const std::string& w : words) {
        const auto word = w.size() == 8 ? parseHex(w, 8) : std::nullopt;
        if (!word) {
            err << "kivctl disasm: '" << w
                << "' is not an instruction word (8 hex digits, CtrlWord first)\n";
            status = 1;
            continue;
        }
        const auto d = lea::DisLine(static_cast<uint16_t>(*word >> 16), static_cast<uint16_t>(*word));
        out << (plain ? lea::renderPlain(d.ColumnText) : d.ColumnText) << '\n';
    }
    return status;
}

}  // namespace kiv::cli
