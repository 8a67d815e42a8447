/*
 * kivctl disasm: arguments of 8 hex digits are decoded as instruction words, one output line each,
 * and code files go to the file disassembler, with --lea as LEA source checked against the text
 * assembler. Options may sit anywhere among the arguments; the remaining words are handled in the
 * order given. A bad word sets the status to 1, and a file raises it to that file's own status.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>

#include "assembler/TextAsm.h"
#include "cli/KivCtl.h"
#include "lea/DisLine.h"
#include "lea/ListingText.h"

namespace kiv::cli {

int disasmCmd(const Args& args, const DataLookup& data, std::ostream& out, std::ostream& err) {
    bool plain = false, lea = false;
    std::string defPath;
    uint16_t start = 0x3C00;  // where a hex dump file is placed
    Args words;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        if (a == "--plain") {
            plain = true;
        } else if (a == "--lea") {
            lea = true;
        } else if (a == "--def" && k + 1 < args.size()) {
            defPath = args[++k];
        } else if (a == "--start") {
            // At most 4 hex digits, inside code RAM and on a word boundary: 3C80 passes, 3C82
            // fails the %4 test and 4000 fails the range.
            const auto v = k + 1 < args.size() ? parseHex(args[k + 1], 4) : std::nullopt;
            if (!v || *v < 0x3C00 || *v > 0x3FFC || *v % 4 != 0) {
                err << "kivctl disasm: --start ADDR: a word address from 3C00 to 3FFC (hex)\n";
                return 2;
            }
            start = static_cast<uint16_t>(*v);
            ++k;
        } else {
            words.push_back(a);
        }
    }
    if (words.empty()) {
        err << "kivctl disasm: no instruction word given (8 hex digits, CtrlWord first)\n";
        return 2;
    }
    // --lea: code files back as LEA source, each word checked against the
    // text assembler so that the source assembles to the same words.
    const assembler::TextAssembler* ta = nullptr;
    if (lea) {
        if (std::any_of(words.begin(), words.end(), [](const std::string& w) { return !looksLikeCodeFile(w); })) {
            err << "kivctl disasm --lea: give code files (.LHC, .LCD)\n";
            return 2;
        }
        ta = loadTextAssembler(defPath, data, err, "kivctl disasm");
        if (!ta) return 1;
    }
    int status = 0;
    for (const std::string& w : words) {
        // A code file (an existing file, or a name that is plainly one).
        if (!(w.size() == 8 && parseHex(w, 8) && !std::filesystem::is_regular_file(w)) && looksLikeCodeFile(w)) {
            status = std::max(status, disasmFileCmd(w, plain, start, out, err, ta));
            continue;
        }
        const auto word = w.size() == 8 ? parseHex(w, 8) : std::nullopt;
        if (!word) {
            err << "kivctl disasm: '" << w
                << "' is not an instruction word (8 hex digits, CtrlWord first)\n";
            status = 1;
            continue;
        }
        // The upper half is the CtrlWord, which the listing prints first: 12345678 gives CtrlWord
        // 0x1234 and second word 0x5678.
        const auto d = lea::DisLine(static_cast<uint16_t>(*word >> 16), static_cast<uint16_t>(*word));
        out << (plain ? lea::renderPlain(d.ColumnText) : d.ColumnText) << '\n';
    }
    return status;
}

}  // namespace kiv::cli
