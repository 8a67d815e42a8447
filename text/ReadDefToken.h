#pragma once
// One header token of a definition file opened for byte-wise reading (the
// command assembler's definitions, hex dump files).

#include <istream>
#include <optional>
#include <string>

namespace kiv::text {

// Reads bytes until the end of the stream, a "{" or a carriage return,
// whichever comes first; the stopping byte is consumed and not returned.
// Line feeds and tabs are dropped, every other byte is kept.
// Returns std::nullopt only when the stream was already at its end, so a last
// line without a carriage return still comes back as a token.
std::optional<std::string> ReadDefToken(std::istream& in);

}  // namespace kiv::text
