#pragma once
// Splitting of typed and stored text at punctuation: assembler operands,
// data-image address lines, preset texts.

#include <string>

namespace kiv::text {

// The eleven characters that end a token. "(" is not one of them; ")" is.
inline constexpr std::string_view kTokDelimiters = ";,) .:-=><!";

// The tokenizer keeps the results of its last call for the caller to inspect,
// as every reader of tokens expects to look at the delimiter that ended one.
struct Tokenizer {
    std::string TokDelim;  // delimiter that ended the last token; empty when the text ran out
    std::string TokRest;   // what was left of the text after the last call

    // Returns the next token of `text` after its leading spaces; `text` loses
    // the token and its delimiter and equals TokRest afterwards. The token is
    // empty when the text starts with a delimiter after the spaces.
    std::string GetToken(std::string& text);
};

}  // namespace kiv::text
