#include "cli/KivCtl.h"

#include "text/Hex.h"

#include <ostream>

namespace kiv::cli {

std::optional<uint32_t> parseHex(const std::string& s, size_t maxDigits) {
    if (s.size() > maxDigits) return std::nullopt;
    return text::hexValue(s);
}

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
          "  frame R ADDR COUNT        print the request frame that reads COUNT bytes\n"
          "  frame X ADDR              ... that calls the routine at ADDR\n"
          "  frame W ADDR HEXBYTES     ... that writes the bytes (two digits each);\n"
          "                            all numbers hex, ADDR up to 6 digits,\n"
          "                            COUNT 1..100, 1 to 256 bytes\n"
          "  decode                    run characters received from a target (stdin)\n"
          "                            through the response parser; prints each\n"
          "                            event-log line, then one line\n"
          "                            'state LinkMode=.. PktDone=.. RunDone=.. RdBuf=..'\n"
          "                            (RdBuf: the data of the last 'V' response)\n"
          "  spool [--replay] FILE     walk a spool file by its links: one line per\n"
          "                            record (C=count F=forward B=backward P=, R=,\n"
          "                            M= changed words, I=instructions), then\n"
          "                            records=N end=closing record|manual|open.\n"
          "                            --replay replays every record forward and back\n"
          "                            and says whether the images came back.\n"
          "  dim FILE                  read a data image file as the data memory\n"
          "                            window does (no target): 'title TEXT', one\n"
          "                            'write ADDR COUNT HEXBYTES' per target write,\n"
          "                            one 'entry NAME kind=K address=ADDR length=N\n"
          "                            width=W' per entry, one 'rejected LINE: TEXT'\n"
          "                            per rejected line; exit 1 when one was rejected\n"
          "  help                      this text\n";
}

int kivctlMain(const Args& args, std::istream& in, std::ostream& out, std::ostream& err) {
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
    if (cmd == "frame") return frameCmd(rest, out, err);
    if (cmd == "decode") return decodeCmd(rest, in, out, err);
    if (cmd == "spool") return spoolCmd(rest, out, err);
    if (cmd == "dim") return dimCmd(rest, out, err);
    err << "kivctl: unknown command '" << cmd << "'\n";
    printUsage(err);
    return 2;
}

}  // namespace kiv::cli
