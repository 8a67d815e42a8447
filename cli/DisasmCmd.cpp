#include <cstdint>
#include <optional>
#include <ostream>

#include "cli/KivCtl.h"
#include "lea/DisLine.h"
#include "lea/ListingText.h"

namespace kiv::cli {

namespace {

// Exactly 8 hex digits, either case: CtrlWord then OperWord.
std::optional<uint32_t> parseInsnWord(const std::string& s) {
    if (s.size() != 8) return std::nullopt;
    uint32_t v = 0;
    for (char c : s) {
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else return std::nullopt;
        v = v << 4 | d;
    }
    return v;
}

}  // namespace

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
        const auto word = parseInsnWord(w);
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
