#include <gtest/gtest.h>

#include <vector>

#include "support/CaseName.h"
#include "text/GetToken.h"

using kiv::text::Tokenizer;

namespace {

struct Step {
    std::string token, delim, rest;
};

struct TokCase {
    std::string text;
    std::vector<Step> steps;  // successive calls on the same text
    friend void PrintTo(const TokCase& c, std::ostream* os) { *os << '[' << c.text << ']'; }
};

class GetTokenCases : public ::testing::TestWithParam<TokCase> {};

TEST_P(GetTokenCases, SplitsAtTheElevenDelimiters) {
    const TokCase& c = GetParam();
    Tokenizer tok;
    std::string text = c.text;
    for (size_t k = 0; k < c.steps.size(); ++k) {
        SCOPED_TRACE("call " + std::to_string(k + 1));
        EXPECT_EQ(tok.GetToken(text), c.steps[k].token);
        EXPECT_EQ(tok.TokDelim, c.steps[k].delim);
        EXPECT_EQ(tok.TokRest, c.steps[k].rest);
        EXPECT_EQ(text, tok.TokRest);  // the argument is handed back as the rest
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, GetTokenCases,
    ::testing::Values(
        TokCase{"  MOV R1,R2", {{"MOV", " ", "R1,R2"}, {"R1", ",", "R2"}, {"R2", "", ""}}},
        TokCase{"", {{"", "", ""}}},
        TokCase{"   ", {{"", "", ""}}},
        // A delimiter right after the spaces gives an empty token.
        TokCase{"  ,x", {{"", ",", "x"}}},
        // "(" belongs to the token, ")" ends it.
        TokCase{"(AR0)+", {{"(AR0", ")", "+"}, {"+", "", ""}}},
        TokCase{"a;b.c:d-e=f>g<h!i",
                {{"a", ";", "b.c:d-e=f>g<h!i"},
                 {"b", ".", "c:d-e=f>g<h!i"},
                 {"c", ":", "d-e=f>g<h!i"},
                 {"d", "-", "e=f>g<h!i"},
                 {"e", "=", "f>g<h!i"},
                 {"f", ">", "g<h!i"},
                 {"g", "<", "h!i"},
                 {"h", "!", "i"},
                 {"i", "", ""}}},
        // Spaces inside the rest are kept until the next call strips them.
        TokCase{"0x2C00 0001  0002", {{"0x2C00", " ", "0001  0002"}, {"0001", " ", " 0002"}, {"0002", "", ""}}},
        // Tabs are not delimiters.
        TokCase{"a\tb c", {{"a\tb", " ", "c"}}}),
    [](const ::testing::TestParamInfo<TokCase>& i) { return kiv::test::caseName(i.index, i.param.text); });

}  // namespace
