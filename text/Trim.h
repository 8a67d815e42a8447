#pragma once
// A field or a line without the blanks around it: by default spaces, tabs
// and the CR a CR LF line end leaves; a reader with other rules names its
// own blanks.

#include <string_view>

namespace kiv::text {

inline std::string_view trimmed(std::string_view s, std::string_view blanks = " \t\r") {
    const size_t a = s.find_first_not_of(blanks);
    if (a == std::string_view::npos) return {};
    return s.substr(a, s.find_last_not_of(blanks) - a + 1);
}

}  // namespace kiv::text
