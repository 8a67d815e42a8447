#pragma once
// Readable names for table-driven test cases, so that ctest and a failure
// name the case: its index and its text, letters and digits kept, anything
// else one "_".

#include <string>
#include <string_view>

namespace kiv::test {

inline std::string caseName(size_t index, std::string_view text, size_t maxChars = 40) {
    std::string name = std::to_string(index) + "_";
    for (char c : text) {
        if (name.size() >= maxChars) break;
        const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (keep) name.push_back(c);
        else if (name.back() != '_') name.push_back('_');
    }
    while (name.back() == '_') name.pop_back();
    if (name == std::to_string(index)) name += "_blank";  // nothing but blanks and punctuation
    return name;
}

}  // namespace kiv::test
