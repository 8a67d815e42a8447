#include "text/GetToken.h"

namespace kiv::text {

std::string Tokenizer::GetToken(std::string& text) {
    const auto first = text.find_first_not_of(' ');
    text.erase(0, first == std::string::npos ? text.size() : first);

    TokDelim.clear();
    TokRest.clear();

    const auto end = text.find_first_of(kTokDelimiters);
    std::string token = text.substr(0, end);
    if (end == std::string::npos) {
        text.clear();
    } else {
        TokDelim = text.substr(end, 1);
        text.erase(0, end + 1);
    }
    TokRest = text;
    return token;
}

}  // namespace kiv::text
