// The simulated LEA's decoder against the listing's: both written from the
// encoding, apart, so each control word and each ALU word must come out as
// the same operation in both.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "lea/DisLine.h"
#include "sim/LeaEngineDecode.h"

using namespace kiv::sim;

namespace {

std::vector<std::string> columns(const std::string& text) {
    std::vector<std::string> cols(1);
    for (char ch : text) {
        if (ch == '{' || ch == '}') cols.emplace_back();
        else cols.back() += ch;
    }
    cols.pop_back();
    return cols;
}

bool starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool has(std::string_view s, std::string_view p) { return s.find(p) != std::string_view::npos; }

// The form the listing shows, from its first column(s).
LeaForm formOfText(const std::string& text, const std::vector<std::string>& c) {
    struct Fixed {
        std::string_view text;
        LeaForm form;
    };
    static constexpr Fixed kFixed[] = {{"BRK}", LeaForm::Brk},      {"BRK.DSTU}", LeaForm::BrkDstu},
                                       {"RET}", LeaForm::Ret},      {"NOP.L}", LeaForm::NopL},
                                       {"NOP.E}", LeaForm::NopE},   {".unknown{ so far}", LeaForm::Unknown}};
    for (const Fixed& f : kFixed) {
        if (text == f.text) return f.form;
    }
    for (std::string_view shift : {"IR0<<", "DAM<<", "AA0>>", "AA1>>"}) {
        if (starts(text, shift)) return LeaForm::ShiftSet;
    }
    if (starts(text, "MOVE.W #0x")) return LeaForm::MovImmLoopCount;
    const std::string& mn = c.at(0);
    const std::string ops = c.size() > 1 ? c[1] : "";
    if (mn == "LOOP") return LeaForm::Loop;
    if (mn == "CLR.L") return LeaForm::ClrL;
    if (mn == "ADDbr.A") return LeaForm::AddBr;
    if (mn == "NOP") return LeaForm::Empty;
    if (mn == "ADD.A" || mn == "SUB.A") return starts(ops, "#") ? LeaForm::AdjustSp : LeaForm::AddA;
    if (mn == "MOVE.W") {
        if (starts(ops, "#0x")) return ops.size() - ops.rfind(',') == 4 ? LeaForm::MovImmReg : LeaForm::MovImmHalf;
        return starts(ops, "(") ? LeaForm::LdStackHalf : LeaForm::StStackHalf;
    }
    if (mn == "MOVE.L") {
        if (starts(ops, "(")) return LeaForm::LdStackL;
        if (has(ops, ")SP")) return LeaForm::StStackL;
        if (starts(ops, "BA")) return LeaForm::StorePost;
        if (has(ops, ")+cb")) return LeaForm::LoadCbInc;
        if (has(ops, ")-cb")) return LeaForm::LoadCbDec;
        return has(ops, "(IR") ? LeaForm::LoadPost : LeaForm::Load;
    }
    ADD_FAILURE() << "no form for " << text;
    return LeaForm::Unknown;
}

LeaMpy mpyOfText(const std::string& mn) {
    if (mn == "|| MPYSS") return LeaMpy::SS;
    if (mn == "|| MPYSU") return LeaMpy::SU;
    if (mn == "|| MPYUS") return LeaMpy::US;
    if (mn == "|| MPYUU") return LeaMpy::UU;
    if (mn == "|| MPYF.W") return LeaMpy::FW;
    if (mn == "|| NOP") return LeaMpy::Nop;
    return LeaMpy::Unknown;
}

// The ALU operations the listing's slot 4 may stand for (register names
// alone cannot tell every pair of forms apart: "xxxx" is both a command and
// a loop register).
std::vector<LeaAlu> aluOfText(const std::string& mn, const std::string& ops) {
    using A = LeaAlu;
    struct Named {
        std::string_view mn;
        A op;
    };
    static constexpr Named kPlain[] = {
        {"|| ADD.WW", A::AddWW},   {"|| SUB.WW", A::SubWW},     {"|| AHSL.WW", A::AhslWW},  {"|| SHAL.WW", A::ShalWW},
        {"|| ADD.L", A::AddL},     {"|| SUB.L", A::SubL},       {"|| ADDU.WL", A::AdduWL},  {"|| ADDS.WL", A::AddsWL},
        {"|| XTNDs.WL", A::XtndsWL}, {"|| XTNDU.WL", A::XtnduWL}, {"|| CMOVE.L", A::CmoveL}, {"|| CMOVE.A", A::CmoveRegToHalf},
        {"|| MAXs.L", A::MaxsL},   {"|| MAXU.L", A::MaxuL},     {"|| MINs.L", A::MinsL},    {"|| MINU.L", A::MinuL},
        {"|| MAXs.WW", A::MaxsWW}, {"|| MAXU.WW", A::MaxuWW},   {"|| MINs.WW", A::MinsWW},  {"|| MINU.WW", A::MinuWW},
        {"|| ADD.W", A::AddW},     {"|| SUB.W", A::SubW},       {"|| CMOVE.W", A::CmoveW},  {"|| NOP", A::Nop},
        {"||.unknown", A::Unknown},
    };
    for (const Named& n : kPlain) {
        if (mn == n.mn) return {n.op};
    }
    const bool gt = has(ops, ">");
    if (mn == "|| TSTs.L") return {gt ? A::TstsLGt : A::TstsLLt};
    if (mn == "|| TSTU.L") return {gt ? A::TstuLGt : A::TstuLLt};
    if (mn == "|| TSTs.W") return {gt ? A::TstsWGt : A::TstsWLt};
    if (mn == "|| TSTU.W") return {gt ? A::TstuWGt : A::TstuWLt};
    if (mn == "|| MOVE.W") return {has(ops, "LxCT") ? A::HalfToLoopCount : A::MoveW};
    if (mn == "|| MOVE.A") {
        if (has(ops, ",SRC")) return {A::ArToSrc};
        if (starts(ops, "SRC")) return {A::SrcToAr};
        const bool halfFirst = ops.size() > 2 && (ops[0] == 'A' || ops[0] == 'B') && ops[2] == ',';
        return {halfFirst ? A::HalfToReg : A::RegToHalf};
    }
    if (mn == "|| MOVE.L") {
        const std::string first = ops.substr(0, ops.find(',')), second = ops.substr(ops.find(',') + 1);
        const auto ba = [](const std::string& s) { return s.size() == 3 && starts(s, "BA"); };
        if (ba(first) && ba(second)) return {A::MoveL};
        const auto in = [](std::string_view table, const std::string& name) {
            for (size_t k = 0; k < table.size(); k += 4) {
                if (table.substr(k, 4) == name) return true;
            }
            return false;
        };
        std::vector<A> may;
        if (ba(first)) {
            if ((first == "BA0" || first == "BA1") && in(kiv::lea::CmdRegName4, second)) may.push_back(A::BaToCmd);
            if (in(kiv::lea::LoopRegName4, second)) may.push_back(A::BaToLoop);
        } else {
            if (in(kiv::lea::CmdRegName4, first) && (second == "BA4" || second == "BA5")) may.push_back(A::CmdToBa);
            if (in(kiv::lea::LoopRegName4, first)) may.push_back(A::LoopToBa);
        }
        return may;
    }
    return {};
}

TEST(LeaDecode, EveryControlWordIsTheListingsForm) {
    int mismatches = 0;
    for (uint32_t h = 0; h <= 0xFFFF; ++h) {
        for (uint16_t l : std::initializer_list<uint16_t>{0x0000, 0xFFFF, 0x0001, 0x0007, 0x0008, 0x8000, 0xFFFE, 0x5A5A}) {
            const auto text = kiv::lea::DisLine(static_cast<uint16_t>(h), l);
            const LeaDecoded d = decodeLea(static_cast<uint16_t>(h), l);
            const auto c = columns(text.ColumnText);
            const bool same = formOfText(text.ColumnText, c) == d.form && d.endsCommand() == text.EndOfCmd &&
                              d.unknown() == has(text.ColumnText, ".unknown") &&
                              (!d.parallel() || (d.coefMove == (c.at(2) == "|| MOVE.WW *CAR(AA0)++,BA7") &&
                                                 d.mpy == mpyOfText(c.at(3))));
            if (!same && ++mismatches <= 5) ADD_FAILURE() << std::hex << h << " " << l << ": " << text.ColumnText;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Every operation word, with the multiplier operation and the coefficient
// slot taken from its low bits so that each pairs with every upper part.
TEST(LeaDecode, EveryOperationWordIsTheListingsOperation) {
    int mismatches = 0;
    for (uint32_t w = 0; w <= 0xFFFF; ++w) {
        const auto l = static_cast<uint16_t>(w);
        const auto h = static_cast<uint16_t>(0x7FF0 | (l & 0xF));
        const auto text = kiv::lea::DisLine(h, l);
        const LeaDecoded d = decodeLea(h, l);
        const auto c = columns(text.ColumnText);
        const auto may = aluOfText(c.at(5), c.size() > 6 ? c[6] : "");
        const bool same = d.form == LeaForm::Empty && mpyOfText(c.at(3)) == d.mpy &&
                          std::find(may.begin(), may.end(), d.alu) != may.end();
        if (!same && ++mismatches <= 5) ADD_FAILURE() << std::hex << h << " " << l << ": " << text.ColumnText;
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
