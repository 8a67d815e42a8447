/*
 * Assembles instructions for the kivctl asm command. asmCmd reads the options, checks that either
 * argument text or one source file is given, and loads the text assembler through
 * loadTextAssembler. A source file becomes a hex dump, written to the output or saved as a file,
 * plus an optional line map. Argument text becomes one hex word per line. Usage faults return 2,
 * failures 1 and success 0, with every message going to err.
 */
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <utility>

#include "assembler/LeaSource.h"
#include "assembler/TextAsm.h"
#include "cli/KivCtl.h"
#include "text/FileRead.h"
#include "text/Hex.h"
#include "text/SaveBeside.h"
#include "text/Trim.h"

namespace kiv::cli {

// --def names CasmDef.def itself; otherwise the data lookup finds it.
const assembler::TextAssembler* loadTextAssembler(const std::string& defPath, const DataLookup& data, std::ostream& err,
                                                  const std::string& who) {
    // A --def path is used as given; only without it is CasmDef.def searched for through the data
    // lookup.
    const std::optional<std::string> found = defPath.empty() ? data.find("CasmDef.def", err) : defPath;
    if (!found) {
        err << who << ": without CasmDef.def nothing can be assembled\n";
        return nullptr;
    }
    const std::string& defFile = *found;
    std::vector<std::string> problems;
    const assembler::CasmDef defs = assembler::loadCasmDefFile(defFile, problems);
    for (const std::string& p : problems) err << who << ": " << p << '\n';
    // An empty list here counts as a definition file with no mnemonics, so loading fails with its
    // own message instead of every instruction failing later.
    if (defs.list(1, 0).empty()) {
        err << who << ": " << defFile << " offers no mnemonics; nothing can be assembled\n";
        return nullptr;
    }
    const assembler::TextAssembler& ta = assembler::TextAssembler::forDefinitions(defs);
    // Mnemonics the assembler left out are only reported; assembling goes on without them.
    for (const std::string& m : ta.skipped())
        err << who << ": " << defFile << ": the operand lists of '" << m << "' offer too many choices; it is left out\n";
    return &ta;
}

namespace {

constexpr uint32_t kCodeRam = 0x3C00, kCodeRamEnd = 0x4000;

// The hex dump of the words from `start` on: four words a line, each " 0x",
// 8 digits and ",", as the debugger loads it (lines end CR LF).
void writeDump(std::ostream& os, const std::string& name, uint32_t start, const std::vector<uint32_t>& words) {
    os << "//KIV_Debugger 0.78 LEA Hex Code Dump\r\n"
       << "//Filename: " << name << "\r\n"
       << "//Created : " << localTimeText("%m-%d-%Y %H:%M:%S") << "\r\n"
       << "//Address : 0x" << text::hexFixed(start, 4) << "\r\n";
    // Words are printed four to a line, each line opening with two spaces; six words give one line
    // of four and one of two.
    for (size_t k = 0; k < words.size(); k += 4) {
        os << "  ";
        for (size_t n = k; n < words.size() && n < k + 4; ++n) os << " 0x" << text::hexFixed(words[n], 8) << ",";
        os << "\r\n";
    }
}

int assembleFile(const assembler::TextAssembler& ta, const std::string& src, const std::string& outPath,
                 const std::string& mapPath, std::ostream& out, std::ostream& err) {
    // A source for 256 code words, however commented, stays below 1 MiB.
    std::string error;
    // Reading fails with an error instead of loading a larger file whole.
    const auto bytes = text::readTextFile(src, 1 << 20, error);
    if (!bytes) {
        err << "kivctl asm: " << error << '\n';
        return 1;
    }
    const assembler::AssembledSource as = assembler::assembleSource(ta, *bytes);
    // Every error is printed as file:line:column before returning, so no dump or map is written
    // when any error occurs.
    for (const assembler::SourceError& e : as.errors) err << src << ":" << e.line << ":" << e.column << ": " << e.text << '\n';
    if (!as.errors.empty()) return 1;
    if (as.words.empty()) {
        err << "kivctl asm: " << src << " holds no instruction\n";
        return 1;
    }
    const std::vector<uint32_t> words = assembler::dumpWords(as);
    // The dump's address line takes the address of the first assembled word.
    const uint32_t start = as.words.front().adr;
    // The map is saved before the dump, so a failed map save returns 1 and no dump is written.
    if (!mapPath.empty() &&
        !text::saveBytesBeside(mapPath, assembler::lineMapText(as, std::filesystem::absolute(src).string()), error)) {
        err << "kivctl asm: " << error << '\n';
        return 1;
    }
    // Without -o the dump goes to the output stream and its header names the file "-".
    if (outPath.empty()) {
        writeDump(out, "-", start, words);
        return 0;
    }
    std::ostringstream text;
    writeDump(text, std::filesystem::absolute(outPath).string(), start, words);
    if (text::saveBytesBeside(outPath, text.str(), error)) return 0;
    err << "kivctl asm: " << error << '\n';
    return 1;
}

}  // namespace

int asmCmd(const Args& args, const DataLookup& data, std::ostream& out, std::ostream& err) {
    bool plain = false;
    std::string file, outPath, defPath, mapPath;
    Args texts;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        auto value = [&](std::string& into) {
            if (k + 1 >= args.size()) return false;
            into = args[++k];
            return true;
        };
        if (a == "--plain") plain = true;
        else if (a == "--file") { if (!value(file)) { err << "kivctl asm: --file needs a file\n"; return 2; } }
        else if (a == "-o") { if (!value(outPath)) { err << "kivctl asm: -o needs a file\n"; return 2; } }
        else if (a == "--def") { if (!value(defPath)) { err << "kivctl asm: --def needs a file\n"; return 2; } }
        else if (a == "-m") { if (!value(mapPath)) { err << "kivctl asm: -m needs a file\n"; return 2; } }
        else texts.push_back(a);
    }
    // Exactly one of --file and instruction text must be given, and -o or -m only with --file;
    // "kivctl asm -o x nop" returns 2.
    if (file.empty() == texts.empty() || ((!outPath.empty() || !mapPath.empty()) && file.empty())) {
        err << "kivctl asm: give instruction text or --file SRC (with -o and -m only after --file)\n";
        return 2;
    }
    const auto ta = loadTextAssembler(defPath, data, err, "kivctl asm");
    if (!ta) return 1;
    if (!file.empty()) return assembleFile(*ta, file, outPath, mapPath, out, err);

    // Plain text: one instruction per argument. Listing text: the arguments
    // joined, each instruction ended by "}".
    std::vector<std::string> insns;
    if (plain) {
        insns = texts;
    } else {
        std::string joined;
        for (const std::string& t : texts) joined += (joined.empty() ? "" : " ") + t;
        std::string cur;
        // Each "}" closes an instruction. The arguments "a}" and "b }c" join to "a} b }c", which
        // gives "a}", " b }" and then the trailing "c", kept because it is not blank.
        for (char c : joined) {
            cur.push_back(c);
            if (c == '}') insns.push_back(std::exchange(cur, {}));
        }
        if (!text::trimmed(cur).empty()) insns.push_back(cur);
    }
    int status = 0;
    // A failing instruction does not stop the rest; any failure makes the status 1. The reported
    // line number counts instructions, not arguments.
    for (size_t n = 0; n < insns.size(); ++n) {
        const auto r = ta->assemble(insns[n]);
        if (r.word) {
            out << text::hexFixed(*r.word, 8) << '\n';
        } else {
            err << "kivctl asm: line " << n + 1 << " column " << r.column << ": " << r.error << ": "
                << text::printable(text::trimmed(insns[n])) << '\n';
            status = 1;
        }
    }
    return status;
}

}  // namespace kiv::cli
