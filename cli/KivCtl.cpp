/*
 * Holds what all kivctl commands share: the global options, the dispatch of the command word to
 * its handler, the usage text, hex argument parsing, the lookup of data files by name and the
 * process-wide chart renderer slot. kivctlMain reads the leading -v and --def-dir options into one
 * DataLookup and passes it to the commands that read data files. Everything after the command word
 * goes to that command's handler unchanged. Usage errors found here end with exit status 2.
 */
#include "cli/KivCtl.h"

#include "text/Hex.h"

#include <ctime>
#include <filesystem>
#include <ostream>

namespace kiv::cli {

// Formats the current local time with strftime into a 64-byte buffer. When the result would not
// fit, strftime returns 0 and the text is empty rather than cut short; a format that yields
// nothing also gives "". localtime_r fills a tm owned by the caller, so concurrent callers do not
// share the static result that std::localtime uses.
std::string localTimeText(const char* format) {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[64];
    return std::strftime(buf, sizeof buf, format, &local) ? buf : "";
}

// The length test comes first, so maxDigits caps the width of the field and not the value: with
// maxDigits 4, "3C00" reaches hexValue but "03C00" is refused although its value fits. Which
// characters count as hex is up to text::hexValue.
std::optional<uint32_t> parseHex(const std::string& s, size_t maxDigits) {
    if (s.size() > maxDigits) return std::nullopt;
    return text::hexValue(s);
}

// Resolves a data file name through the DataFiles search. A found file gives its path. A name with
// a folder part, or an absolute one, still gives the lookup's path when not found, so the
// command's own reader reports the failure in its own words. Only a bare name that was not found
// yields nothing, after describe has explained the miss on err. With -v that description is
// printed for every lookup. Example: a missing "CasmDef.def" gives nullopt, while a missing
// "defs/CasmDef.def" still gives a path.
std::optional<std::string> DataLookup::find(std::string_view name, std::ostream& err) const {
    const std::filesystem::path given(name);
    const app::DataFile f = files.find(name);
    // A name with a folder part is the user's own path: its reader says
    // whatever is wrong with it.
    const bool usable = f.found || given.has_parent_path() || given.is_absolute();
    if (verbose || !usable) err << "kivctl: " << files.describe(name) << '\n';
    if (!usable) return std::nullopt;
    return f.path.string();
}

// One renderer for the whole process, built empty on first use and returned by reference so that a
// build able to draw charts can assign it. dim tests it before calling and, when it is empty,
// reports a build without Qt.
ChartRenderer& chartRenderer() {
    static ChartRenderer r;
    return r;
}

// The caller picks the stream: stdout when help was asked for, stderr when the command line was
// missing or wrong.
void printUsage(std::ostream& os) {
    os << "Usage: kivctl [-v] [--def-dir DIR] COMMAND [ARGS]\n"
          "  or:  kivctl [-v] [--def-dir DIR] --port DEVICE [--baud 115200|256000] TARGET-COMMAND [ARGS]\n"
          "Command-line access to the LEA debugger's core, for scripts and checks.\n"
          "\n"
          "options:\n"
          "  -v                        say on stderr which folder each data file\n"
          "                            (CasmDef.def, LeaDef.def, a data image) came\n"
          "                            from\n"
          "  --def-dir DIR             read the data files from DIR only; without\n"
          "                            it a file is taken from the working folder,\n"
          "                            else from beside kivctl, else from the\n"
          "                            installed data folder (../share/kiv from\n"
          "                            kivctl's folder)\n"
          "  --version                 the version\n"
          "\n"
          "commands:\n"
          "  disasm [--plain] WORD...  disassemble LEA instructions; WORD is 8 hex\n"
          "                            digits, CtrlWord first, as the listing shows\n"
          "                            the opcode. Prints one listing line per WORD\n"
          "                            (columns ended by '{', the line by '}'), or\n"
          "                            with --plain the line as plain text.\n"
          "  disasm --lea [--start ADDR] [--def FILE] FILE\n"
          "                            a code file back as LEA source for asm --file:\n"
          "                            one line per word, the address in front\n"
          "                            where the words do not follow on; a word no\n"
          "                            instruction text gives back is '.word'\n"
          "  disasm [--plain] [--start ADDR] FILE\n"
          "                            disassemble a LEA code file: a hex dump\n"
          "                            (.LHC, placed from ADDR, default 3C00) or\n"
          "                            block code (.LCD, at its own addresses). One\n"
          "                            listing row per word the file stored, in\n"
          "                            address order: address, ':' word address,\n"
          "                            opcode, then the columns as above. A format\n"
          "                            error goes to stderr (exit 1) after the rows.\n"
          "  expand|compact FILE [--view START LEN] [-o OUT]\n"
          "                            load the hex dump FILE from 3C00, convert it\n"
          "                            as Action > Expand / Compact do over the view\n"
          "                            (default 3C00 100, hex) and write it as a hex\n"
          "                            dump from 3C00 to the end of FILE's words or\n"
          "                            of the view, whichever is later, to OUT or\n"
          "                            stdout. A refusal ('Code is alredy expanded',\n"
          "                            'Code on odd adresses found; compact manually\n"
          "                            !', code Expand would overwrite) goes to\n"
          "                            stderr; nothing written, exit 1. Notes (a\n"
          "                            LOOP length that does not fit) go to stderr.\n"
          "  convert FILE.LCD [--fill HEX] [-o OUT.LHC]\n"
          "                            block code to a hex dump over the range its\n"
          "                            blocks cover (OUT or stdout); gaps between\n"
          "                            blocks are refused unless --fill names the\n"
          "                            word to put there\n"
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
          "                            Every line is checked against the recorder's\n"
          "                            format and every I: line against the record\n"
          "                            before; the first fault is named by its\n"
          "                            position (exit 1). --replay replays every\n"
          "                            record forward and back and says whether the\n"
          "                            images came back.\n"
          "  spool --at N [--data] FILE\n"
          "                            the state at the record counting N, as the\n"
          "                            viewer's go-to shows it: record=N, the PC\n"
          "                            and its instruction, NAME=value per register\n"
          "                            of LRegDef.def, with --data M:ADDR=value per\n"
          "                            data word the file records\n"
          "  spool FILE [--csv OUT.csv] [--data-csv OUT.csv] [--regdef LRegDef.def]\n"
          "                            tables of a recorded run instead of the\n"
          "                            listing: --csv one row per record (count, PC,\n"
          "                            the registers by their LRegDef.def names, hex),\n"
          "                            --data-csv one row per changed data word\n"
          "                            (record, address, old, new, hex). LRegDef.def:\n"
          "                            --regdef, else looked up as the data files are\n"
          "  dim FILE                  read a data image file as the data memory\n"
          "                            window does (no target; a bare name is\n"
          "                            looked up as the data files are): 'title\n"
          "                            TEXT', one 'write ADDR COUNT HEXBYTES' per\n"
          "                            target write, one 'entry NAME kind=K\n"
          "                            address=ADDR length=N width=W' per entry, one\n"
          "                            'rejected LINE: TEXT' per rejected line; exit 1\n"
          "                            when one was rejected\n"
          "  dim FILE --values [--area NAME]... [--format F] [--csv] [-o OUT]\n"
          "      [--png OUT.png]       the values the file gives its 16- and 32-bit\n"
          "                            areas (or the areas named): per area a line\n"
          "                            'area NAME  FORMAT  0xADDR  N elements', then\n"
          "                            'index I  0xADDR  raw HEX  VALUE' per element;\n"
          "                            --csv: area,index,address,raw,value rows;\n"
          "                            --png: the data memory window's chart. F:\n"
          "                            signed, unsigned, hex, int16, uint16, hex16,\n"
          "                            q15, int32, uint32, hex32, q31, halves-int16,\n"
          "                            halves-q15, ..., complex-q15, magnitude-q15,\n"
          "                            complex-q31, ... (a format that does not fit\n"
          "                            an area is refused with the list of those that do)\n"
          "  asm [--plain] TEXT...     assemble LEA instructions written as disasm\n"
          "                            prints them; prints 8 hex digits each.\n"
          "                            Blanks and case do not count. Listing text:\n"
          "                            each instruction ends with '}'; --plain: one\n"
          "                            instruction per argument.\n"
          "  asm --file SRC [-o OUT.LHC] [-m MAP]\n"
          "                            assemble one instruction per line (';'\n"
          "                            starts a comment, 'ADDR:' places the word,\n"
          "                            3C00 to 3FFC, '.word 12345678' a word as it\n"
          "                            is) into a hex dump (stdout without -o); -m\n"
          "                            writes the line map: 'LINE ADDR' per word.\n"
          "                            --def FILE names CasmDef.def (default:\n"
          "                            looked up as the data files are).\n"
          "  dap                       a Debug Adapter Protocol server on stdin and\n"
          "                            stdout, for editors (docs/editor-debugging.md)\n"
          "  help                      this text\n"
          "\n"
          "target commands, on a board's serial port or kivsim's terminal (DEVICE);\n"
          "all but ident switch the target to Debug-Mode first; numbers are hex\n"
          "except N:\n"
          "  ident                     the target's name\n"
          "  auth                      authenticate: the event-log lines, no times\n"
          "  read ADDR COUNT           'AAAAA: HH HH ...' lines, 16 bytes each\n"
          "  write ADDR HEXBYTES...    write the bytes (two digits each) at ADDR\n"
          "  upload-rom [-o FILE.LHC]  the LEA code ROM (12288 bytes) as a hex dump\n"
          "  upload-ram [-o FILE.LHC]  the LEA code RAM (1024 bytes) as a hex dump\n"
          "  load FILE.LHC|FILE.LCD    writes the code into the LEA code RAM as File > Load does\n"
          "  find VALUE MASK           the Find window's FRAM search (4000..43FFF):\n"
          "                            its list lines, then its count or 'not found'\n"
          "  scan                      scan the target software for LEA command\n"
          "                            starts: the event-log lines, then one line\n"
          "                            'item K CAPTION' per shown item of\n"
          "                            \"&Mount Debug Hooks to...\" (' (disabled)')\n"
          "  debug ADDR [--steps N] [--single | --until ADDR[,ADDR...]] [--spool FILE]\n"
          "        [--dim FILE]\n"
          "                            debug run of the command at ADDR in code RAM\n"
          "                            (3C00..3FFC): N steps (default: to its end)\n"
          "                            as one multi-step, or --single steps; one\n"
          "                            line 'K PC=pppp disassembly' per step, then\n"
          "                            'Cmd_End after K steps' or 'stopped after K\n"
          "                            steps' (exit 1 when the command has not\n"
          "                            ended, unless N steps were asked for);\n"
          "                            --spool records straight into FILE,\n"
          "                            --dim loads a data image first and reads\n"
          "                            its areas after every step (M: lines);\n"
          "                            --until stops before the first of those\n"
          "                            instructions it reaches: 'Breakpoint at\n"
          "                            AAAAh after K steps' (exit 1 when the\n"
          "                            command ends first)\n"
          "  dim FILE --read [--area NAME]... [--format F] [--csv] [-o OUT] [--png OUT.png]\n"
          "                            the areas of the data image as the target\n"
          "                            holds them (nothing is written), printed as\n"
          "                            dim --values prints them\n"
          "  run ADDR|LABEL            run the command at ADDR (3C00..3F80, a\n"
          "                            multiple of 80h) or of a LeaDef.def LABEL\n"
          "                            at full speed; prints the registers as the\n"
          "                            register view shows them, the log line and\n"
          "                            Run_End, Run_Busy or Run_Error (exit 1\n"
          "                            unless Run_End)\n"
          "every command refuses arguments it does not take (exit 2).\n"
          "exit status: 0 done, 1 refused or failed, 2 no port, no answer, a line\n"
          "lost (said once), or usage\n";
}

// Global options are read only before the command word. The loop stops at the first other
// argument, which becomes the command, so a -v or --def-dir after it goes to that command's
// handler instead. Example: "kivctl -v dim x.dim --values" sets verbose, cmd is "dim" and rest is
// {"x.dim", "--values"}.
int kivctlMain(const Args& args, std::istream& in, std::ostream& out, std::ostream& err) {
    // The default DataFiles search starts from the running program (the working folder, then
    // beside kivctl, then the installed data folder, as the usage text says); verbose starts off.
    DataLookup data{app::DataFiles(app::currentProgram()), false};
    size_t first = 0;
    for (; first < args.size(); ++first) {
        if (args[first] == "-v") {
            data.verbose = true;
        } else if (args[first] == "--def-dir") {
            std::error_code ec;
            // The error_code overload keeps a bad or unreadable path from throwing. A missing
            // argument and a path that is not a folder both end in exit 2; the message names the
            // path only when one was given.
            if (first + 1 >= args.size() || !std::filesystem::is_directory(args[first + 1], ec)) {
                err << "kivctl: --def-dir needs a folder"
                    << (first + 1 < args.size() ? ": " + args[first + 1] + " is none" : std::string()) << '\n';
                return 2;
            }
            // A later --def-dir replaces an earlier one. -v may come before or after it, since it
            // only sets the flag.
            data.files = app::DataFiles(app::currentProgram(), args[++first]);
        } else {
            break;
        }
    }
    // Options alone and no command: the usage goes to stderr as an error.
    if (first >= args.size()) {
        printUsage(err);
        return 2;
    }
    const std::string& cmd = args[first];
    // Every argument after the command word, passed on unchanged.
    const Args rest(args.begin() + static_cast<std::ptrdiff_t>(first) + 1, args.end());
    if (cmd == "help" || cmd == "--help" || cmd == "-h") {
        // help prints the usage to stdout with exit 0, but only when no argument follows it.
        if (!rest.empty()) {
            err << "kivctl: " << cmd << " takes no arguments ('" << rest.front() << "' given)\n";
            return 2;
        }
        printUsage(out);
        return 0;
    }
    if (cmd == "--version") {
        // The text comes from the KIV_VERSION macro; any arguments after --version are ignored.
        out << "kivctl " << KIV_VERSION << '\n';
        return 0;
    }
    if (cmd == "disasm") return disasmCmd(rest, data, out, err);
    if (cmd == "frame") return frameCmd(rest, out, err);
    // decode is the only command given the input stream; it reads the target's characters from it.
    if (cmd == "decode") return decodeCmd(rest, in, out, err);
    if (cmd == "spool") return spoolCmd(rest, data, out, err);
    if (cmd == "expand" || cmd == "compact") return layoutCmd(cmd, rest, out, err);
    if (cmd == "convert") return convertCmd(rest, out, err);
    // --port is dispatched as if it were a command word: rest starts with DEVICE, then an optional
    // --baud and the target command, so "kivctl --port DEV ident" gives targetCmd {"DEV",
    // "ident"}. dim --read rebuilds the same shape when it hands itself on.
    if (cmd == "--port") return targetCmd(rest, data, out, err);
    if (cmd == "asm") return asmCmd(rest, data, out, err);
    if (cmd == "dim") return dimCmd(rest, data, out, err);
    // dap gets neither in nor out, only err for messages: it is the server on stdin and stdout
    // that the usage text describes.
    if (cmd == "dap") return dapCmd(rest, data, err);
    // Any other word ends here with the usage on stderr and exit 2. This includes an option that
    // is not global, such as --plain placed before the command.
    err << "kivctl: unknown command '" << cmd << "'\n";
    printUsage(err);
    return 2;
}

}  // namespace kiv::cli
