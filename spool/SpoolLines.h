#pragma once
// Reading a spool file's lines as the replay reads them: a line is at most
// 133 bytes up to its CR; link lines (F:, B:, C:) carry a signed decimal; a
// record line (P:, R:, I:, M:) carries its fields at fixed character
// positions. Shared by the replay's moves and its record index, so both take
// a line the same way.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kiv::spool {

// The line at 1-based `pos`: at most 133 bytes, ended by a CR or the end of
// the file. `next` is the position after it (after its CR, if it has one);
// `bytes` the bytes taken, CR included.
struct LineAt {
    std::string_view text;
    int64_t next = 0;
    int bytes = 0;
};
LineAt lineAt(std::string_view data, int64_t pos);

// The value of the link line with `key` (F, B or C) at `pos`: blanks are
// ignored, "-1" is -1. Nothing, with `why` (the position's reason, without
// file name or position), when the line lies outside the file, is cut off
// by the end of the file, is another line, or does not read.
std::optional<long long> linkAt(std::string_view data, int64_t pos, char key, std::string& why);

// Where a record line writes, and what.
enum class Target : uint8_t { Per, Reg, Code, Data };
struct LineWrite {
    Target target = Target::Per;
    uint8_t width = 2;     // bytes
    uint16_t at = 0;       // Per, Reg, Data: offset in the image; Code: byte address
    uint32_t value = 0;    // low byte at `at`
};

// A record line read both ways. Lines of other kinds (C:, F:, B:, "End of
// Program", anything without ":" second) write nothing and always read.
struct RecordLine {
    enum class Kind : uint8_t { Other, Word, Instr, Memory };
    Kind kind = Kind::Other;
    bool newOk = true, oldOk = true;  // the values a forward / backward move applies read
    // I: lines: both halves' addresses read (a half outside the image is not
    // stored, so its code word is read only when it lands inside).
    bool addrOk = true;
    std::array<bool, 2> codeOk{true, true};
    int writes = 0;                   // 1, or 2 for I: (both directions the same)
    std::array<LineWrite, 2> newValues{}, oldValues{};
};
RecordLine readRecordLine(std::string_view line);

// Why `line` is not written as the recorder writes a line of its kind, or
// nothing when it is: F: and B: lines are the key, the signed decimal
// (" 3", "-1") and blanks to 16 characters; the C: line the key and the
// decimal alone; P:, R:, I: and M: lines their fixed forms, digits in upper
// case, nothing after them. Any other line is no record line.
std::optional<std::string> formatProblem(std::string_view line);

// Image sizes the lines are checked against.
inline constexpr size_t kPerBytes = 76, kRegBytes = 128, kCodeBytes = 1024, kDataBytes = 8192;

}  // namespace kiv::spool
