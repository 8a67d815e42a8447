#pragma once
// kivctl: command-line access to the core for scripts and checks.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/DataFiles.h"
#include "memory/DataFormat.h"

namespace kiv {
struct UiPort;
}
namespace kiv::link {
class Link;
}
namespace kiv::assembler {
class TextAssembler;
}

namespace kiv::cli {

using Args = std::vector<std::string>;

// Where kivctl reads its data files (LeaDef.def, CasmDef.def, data images):
// the working folder, beside kivctl, the installed data folder, or only the
// folder of --def-dir; -v says which on stderr.
struct DataLookup {
    app::DataFiles files;
    bool verbose = false;

    // The path to read `name` from: a bare name is looked up (-v says where
    // it was found), a name with a folder part is taken as it stands. A bare
    // name found nowhere is said on `err` with the folders looked in, and
    // gives nothing.
    std::optional<std::string> find(std::string_view name, std::ostream& err) const;
};

// Runs one kivctl command line (args without the program name). Results go
// to `out`, complaints to `err`; the return value is the exit status:
// 0 success, 1 some input was bad (the rest was still handled), 2 usage error.
// Options before the command: -v, --def-dir DIR (see DataLookup).
int kivctlMain(const Args& args, std::istream& in, std::ostream& out, std::ostream& err);

// The usage text printed by "kivctl help" and on a usage error.
void printUsage(std::ostream& os);

// The local date and time in strftime's `format` (the event log's "%H:%M:%S",
// the spool header's "%m-%d-%Y").
std::string localTimeText(const char* format);

// 1 to `maxDigits` hex digits, either case, nothing else; std::nullopt otherwise.
std::optional<uint32_t> parseHex(const std::string& s, size_t maxDigits);

// Commands; args start after the command name.
int disasmCmd(const Args& args, const DataLookup& data, std::ostream& out, std::ostream& err);
int frameCmd(const Args& args, std::ostream& out, std::ostream& err);
int decodeCmd(const Args& args, std::istream& in, std::ostream& out, std::ostream& err);
int spoolCmd(const Args& args, const DataLookup& data, std::ostream& out, std::ostream& err);
// --port DEVICE [--baud B] COMMAND ...: target access; args start after "--port".
// 2 when the port cannot be opened or the target does not answer, 1 when an
// operation was refused or failed.
int targetCmd(const Args& args, const DataLookup& data, std::ostream& out, std::ostream& err);
// The exit status of a debug run that went without failures: 0 when the
// command ended or the steps asked for were all taken (a run without
// --steps asks for its end), else 1 with the reason in `why`.
int debugRunStatus(bool cmdEnded, std::optional<long long> stepsAsked, long long stepsDone, std::string& why);

// LEA code files.
// An argument of disasm names a code file rather than an instruction word.
bool looksLikeCodeFile(const std::string& arg);
// One listing row per word the file stored, in address order; a hex dump is
// placed from `start`, block code at its own addresses.
// With `lea`, the words as LEA source instead (disasm --lea): one line per
// word, the address in front where the words do not simply follow on.
int disasmFileCmd(const std::string& path, bool plain, uint16_t start, std::ostream& out, std::ostream& err,
                  const assembler::TextAssembler* lea = nullptr);
// "expand" or "compact" of a hex dump over a view, written as a hex dump.
int layoutCmd(const std::string& cmd, const Args& args, std::ostream& out, std::ostream& err);
// Block code to a hex dump over the range its blocks cover.
int convertCmd(const Args& args, std::ostream& out, std::ostream& err);

int asmCmd(const Args& args, const DataLookup& data, std::ostream& out, std::ostream& err);
// The text assembler over CasmDef.def: `defPath`, else the one the data
// lookup finds, its tables built once per process; its problems go to `err`
// after `who`; nothing when there is no such file or it offers no mnemonics.
const assembler::TextAssembler* loadTextAssembler(const std::string& defPath, const DataLookup& data, std::ostream& err,
                                                  const std::string& who);
// kivctl dap: the Debug Adapter Protocol on standard input and output.
int dapCmd(const Args& args, const DataLookup& data, std::ostream& err);

int dimCmd(const Args& args, const DataLookup& data, std::ostream& out, std::ostream& err);
// kivctl --port DEVICE dim FILE --read ...: the areas as the target holds
// them. `connect` switches the target to Debug-Mode (0, or the exit status).
int dimReadCmd(const Args& args, const DataLookup& data, const std::function<int()>& connect, link::Link& link,
               UiPort& ui, std::ostream& out, std::ostream& err);

// The spool file's exports for spreadsheets and numpy: one row per record
// with the registers, one row per changed data word.
int spoolCsvCmd(const std::string& spool, const std::string& regCsv, const std::string& dataCsv,
                const std::string& regDef, const DataLookup& data, std::ostream& out, std::ostream& err);

// Draws areas as the data memory window's chart and encodes it as PNG. Set
// by the Qt build of kivctl; empty where kivctl was built without Qt.
using ChartRendererFn = std::optional<std::string> (*)(const std::vector<memory::AreaValues>& areas,
                                                       const std::string& title, std::string& error);
using ChartRenderer = std::function<std::optional<std::string>(const std::vector<memory::AreaValues>& areas,
                                                               const std::string& title, std::string& error)>;
ChartRenderer& chartRenderer();

}  // namespace kiv::cli
