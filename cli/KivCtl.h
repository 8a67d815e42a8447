#pragma once
// kivctl: command-line access to the core for scripts and checks.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace kiv::cli {

using Args = std::vector<std::string>;

// Runs one kivctl command line (args without the program name). Results go
// to `out`, complaints to `err`; the return value is the exit status:
// 0 success, 1 some input was bad (the rest was still handled), 2 usage error.
int kivctlMain(const Args& args, std::istream& in, std::ostream& out, std::ostream& err);

// The usage text printed by "kivctl help" and on a usage error.
void printUsage(std::ostream& os);

// 1 to `maxDigits` hex digits, either case, nothing else; std::nullopt otherwise.
std::optional<uint32_t> parseHex(const std::string& s, size_t maxDigits);

// Commands; args start after the command name.
int disasmCmd(const Args& args, std::ostream& out, std::ostream& err);
int frameCmd(const Args& args, std::ostream& out, std::ostream& err);
int decodeCmd(const Args& args, std::istream& in, std::ostream& out, std::ostream& err);
int spoolCmd(const Args& args, std::ostream& out, std::ostream& err);
int dimCmd(const Args& args, std::ostream& out, std::ostream& err);

}  // namespace kiv::cli
