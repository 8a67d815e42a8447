#include "text/ReadDefToken.h"

namespace kiv::text {

std::optional<std::string> ReadDefToken(std::istream& in) {
    std::string token;
    bool readAny = false;
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
        readAny = true;
        if (c == '{' || c == '\r') return token;
        if (c == '\n' || c == '\t') continue;
        token.push_back(static_cast<char>(c));
    }
    if (!readAny) return std::nullopt;
    return token;
}

}  // namespace kiv::text
