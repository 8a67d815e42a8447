#pragma once
// The register definitions of the register view, read from LRegDef.def:
// per grid cell its name, a one-line description, which buffer and field it
// edits, and where the value entry box opens.

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace kiv::debugger {

enum class RegKind : uint8_t {
    None = 0,
    Reg16 = 1,  // 16-bit field in LeaRegBuf
    Reg32 = 2,  // 32-bit field in LeaRegBuf
    Per16 = 3,  // 16-bit field in LeaPerRegs
    Per32 = 4,  // 32-bit field in LeaPerRegs
};

struct RegDef {
    std::string name;   // empty: the cell edits nothing
    std::string brief;  // empty: no description
    uint8_t kind = 0;   // RegKind as stored; other values edit nothing
    int16_t entryX = 0; // twips: left edge of the value entry box
    int16_t spare = 0;  // read and kept, not interpreted
    int16_t offset = 0; // byte offset into the buffer the kind names
};

// Entry 2r is the left cell of grid row r, 2r + 1 the right one.
inline constexpr size_t kRegDefMax = 96;

struct RegDefs {
    std::array<RegDef, kRegDefMax> entries{};
    size_t count = 0;  // entries read
};

// Reads the definitions: comma- or line-separated fields, a field may be a
// double-quoted string; six fields per entry (name, brief, kind, entry x,
// spare, offset); numbers decimal or hexadecimal after "&H". An unquoted
// field starting with "/" is a comment and takes no column: to the end of its
// line when it opens the line, else to the next comma. Entries beyond 96, numbers that do not read or do not fit, kinds
// and offsets that lie outside their buffer are reported in `problems` (one
// line each, naming `fileName` and the entry) and left out or set to edit
// nothing; reading goes on.
RegDefs loadRegDefs(std::istream& in, const std::string& fileName, std::vector<std::string>& problems);

// The file at `path`. A missing, empty or too large file, one that is no
// text or no file at all gives no entries and one problem naming it (and its
// first line that is no text).
RegDefs readRegDefs(const std::string& path, std::vector<std::string>& problems);

}  // namespace kiv::debugger
