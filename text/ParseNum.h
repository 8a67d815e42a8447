#pragma once
// Number literals as users type them and as the definition, code and data
// files hold them: hex ("0x1F", "1Fh", "1FH", "1F$", or bare digits when the
// caller's default radix is 16), octal (a leading zero), binary ("0b101",
// "b101"), decimal and character literals ("'A", "\"A").

#include <cstdint>
#include <optional>
#include <string_view>

namespace kiv::text {

// Rules, in brief (the full list is in the definition):
//  - a leading quote gives the code of the next character (0 if none);
//  - one trailing "H", then "h", then "$" is stripped and makes the radix 16;
//  - scanning left to right: spaces skipped; "0" while still leading makes
//    the radix 8, unless a hex suffix was stripped; "x" makes it 16; "\" and
//    "b" (radix not 16) make it 8 and 2; digits accumulate without being
//    checked against the radix; "A"-"F" count only in radix 16; an upper-case
//    "H" inside the text ends the scan with the value so far; anything else
//    is ignored.
// `radix` is the caller's default, 10 or 16.
//
// A value that does not fit the width is invalid: std::nullopt. ParseNum
// accepts up to FFFFFFFFh and ParseNum64 up to FFFFFFFFFFFFFFFFh; the bits are
// returned as the signed result, so FFFFFFFFh comes back from ParseNum as -1.
std::optional<int32_t> ParseNum(std::string_view text, int radix);

// True when every character of `text` takes part in its value as ParseNum
// reads it (blanks around it aside): digits of the radix the text chooses
// ("0x", "0b", "b", "\\", a leading "0", a hex suffix) or a character
// literal. Empty text, "xyz", "-5" or "12g", which ParseNum would read as a
// number by skipping characters, are no numbers. For boxes where a typo
// must not become a value.
bool isNumberText(std::string_view text, int radix);
std::optional<int64_t> ParseNum64(std::string_view text, int radix);

}  // namespace kiv::text
