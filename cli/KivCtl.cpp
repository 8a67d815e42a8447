#include "cli/KivCtl.h"

#include <ostream>

namespace kiv::cli {

void printUsage(std::ostream& os) {
    os << "usage: kivctl COMMAND [ARGS]\n"
          "Command-line access to the LEA debugger's core, for scripts and checks.\n"
          "\n"
          "commands:\n"
          "  disasm [--plain] WORD...  disassemble LEA instructions; WORD is 8 hex\n"
          "                            digits, CtrlWord first, as the listing shows\n"
          "                            the opcode. Prints one listing line per WORD\n"
          "                            (columns ended by '{', the line by '}'), or\n"
          "                            with --plain the line as plain text.\n"
          "  help                      this text\n";
}

int kivctlMain(const Args& args, std::istream& /*in*/, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        printUsage(err);
        return 2;
    }
    const std::string& cmd = args.front();
    const Args rest(args.begin() + 1, args.end());
    if (cmd == "help" || cmd == "--help" || cmd == "-h") {
        printUsage(out);
        return 0;
    }
    if (cmd == "disasm") return disasmCmd(rest, out, err);
    err << "kivctl: unknown command '" << cmd << "'\n";
    printUsage(err);
    return 2;
}

}  // namespace kiv::cli
