#pragma once
// LeaDef.def: the labels, codes and one-line descriptions of the LEA commands
// in the device's LEA code ROM, read into the label table at start-up.
//
// Line format (CR LF line ends; blank lines and lines starting with "/" are
// comments; a line starting with "END" ends the file; any other line not
// starting with "#define " is skipped):
//     #define LABEL (0x0000CODE) /* brief */
// CODE is the last four of the eight hex digits: the command's start in the
// LEA code ROM in 32-byte units.

#include <istream>
#include <string>
#include <vector>

#include "link/LeaCmdTable.h"

namespace kiv::app {

inline constexpr const char* kLeaDefFile = "LeaDef.def";

struct LeaDefReport {
    size_t entries = 0;              // good lines stored, 0..128
    std::vector<std::string> boxes;  // one message box per malformed line, in file order
    std::vector<std::string> notes;  // event-log texts (without the time): where each bad line is, overflow
};

// Fills `table` from the start (every entry cleared first). A malformed line
// stores nothing: the next good line takes its index. Reading stops after
// 128 entries; a further #define line is reported in the notes.
LeaDefReport loadLeaDef(std::istream& in, link::LeaCmdTable& table);

// The file at `path`: a missing file is one note; a file that is empty, no
// text, too large or no file at all is one box and one note naming it (and
// the first line that is no text); the table is left empty then.
LeaDefReport readLeaDef(const std::string& path, link::LeaCmdTable& table);

}  // namespace kiv::app
