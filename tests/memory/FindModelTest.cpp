// The find model: the LEA ROM image searched in 32- and 16-bit units, the
// value and mask as typed, Run-Mode refused, and the FRAM search through the
// target's routine on the simulated target, with its count, its limits and
// the ways it stops.
#include <gtest/gtest.h>

#include <map>

#include "link/LinkFakes.h"
#include "memory/FindModel.h"
#include "memory/MemRig.h"
#include "sim/TargetProgram.h"
#include "text/Hex.h"

using namespace kiv;
using namespace kiv::memory;

namespace {

struct RomFind {
    test::MemRig t;
    std::array<uint8_t, link::kLeaRomImgSize> rom{};
    FindModel find{t.link, t.ui, rom};
};

TEST(FindRom, ValueZeroMaskZeroListsEveryWord) {
    RomFind f;
    f.rom[0x124] = 0x78, f.rom[0x125] = 0x56, f.rom[0x126] = 0x34, f.rom[0x127] = 0x12;
    f.find.txtVal = "0";
    f.find.txtMsk = "0";
    f.find.DoSearch();
    ASSERT_EQ(f.find.lstRes.size(), 3072U);
    EXPECT_EQ(f.find.lstRes[0], "@0x0000,0x00000000");
    EXPECT_EQ(f.find.lstRes[0x49], "@0x0124,0x12345678");
    EXPECT_EQ(f.find.lstRes.back(), "@0x2FFC,0x00000000");
    EXPECT_EQ(f.find.lblCnt, " 3072 x");
}

TEST(FindRom, MaskedSearchesIn32And16BitUnitsKeepEarlierLines) {
    RomFind f;
    const std::map<size_t, uint32_t> words{{0x0010, 0x80001234}, {0x0200, 0x12345678}, {0x2FFC, 0x9000123F}};
    for (const auto& [at, w] : words)
        for (size_t k = 0; k < 4; ++k) f.rom[at + k] = static_cast<uint8_t>(w >> (8 * k));
    f.find.txtVal = "1234h";
    f.find.txtMsk = "0FFF0h";
    f.find.DoSearch();  // 32-bit: only the words whose low half matches and high half is 0 under the mask
    EXPECT_EQ(f.find.lstRes, (std::vector<std::string>{"@0x0010,0x80001234", "@0x2FFC,0x9000123F"}));
    f.find.opt32 = false;
    f.find.DoSearch();  // 16-bit halves: the same two low halves and the high half at 0202h
    EXPECT_EQ(f.find.lstRes, (std::vector<std::string>{"@0x0010,0x80001234", "@0x2FFC,0x9000123F", "@0x0010,0x1234",
                                                       "@0x0202,0x1234", "@0x2FFC,0x123F"}));
    EXPECT_EQ(f.find.lblCnt, " 3 x");
    f.find.txtVal = "0ABCDh";
    f.find.txtMsk = "0FFFFh";
    f.find.DoSearch();
    EXPECT_EQ(f.find.lblCnt, "not found");
    f.find.btnCLR_Click();
    EXPECT_TRUE(f.find.lstRes.empty());
}

TEST(FindRom, TypedValuesGiveTheirBytesLowFirst) {
    std::array<uint8_t, 4> b{};
    ASSERT_TRUE(searchBytes("1234h", b));
    EXPECT_EQ(b, (std::array<uint8_t, 4>{0x34, 0x12, 0, 0}));
    ASSERT_TRUE(searchBytes("0x89ABCDEF", b));
    EXPECT_EQ(b, (std::array<uint8_t, 4>{0xEF, 0xCD, 0xAB, 0x89}));
    ASSERT_TRUE(searchBytes("65536", b));
    EXPECT_EQ(b, (std::array<uint8_t, 4>{0, 0, 1, 0}));
    EXPECT_FALSE(searchBytes("99999999999999999999999", b));
}

// Text that is no number is not read as 0: a typo would search everything.
TEST(FindRom, OnlyNumbersAreSearchedFor) {
    const char* numbers[] = {"42", " 42 ", "1234h", "0x1F", "0b101", "\\17", "'A", "0"};
    const char* others[] = {"", "   ", "xyz", "-5", "12g", "0x", "&H10", "1 2", "0b12"};
    std::array<uint8_t, 4> b{};
    for (const char* t : numbers) EXPECT_TRUE(searchBytes(t, b)) << t;
    for (const char* t : others) {
        RomFind f;
        f.find.lstRes = {"earlier"};
        f.find.lblCnt = " 1 x";
        f.find.txtVal = t;
        f.find.txtMsk = "0";
        f.find.DoSearch();
        EXPECT_EQ(f.t.ui.messages, (std::vector<std::string>{"Value '" + std::string(t) + "' is not a number"})) << t;
        f.find.txtVal = "0";
        f.find.txtMsk = t;
        f.find.DoSearch();
        EXPECT_EQ(f.t.ui.messages.back(), "Mask '" + std::string(t) + "' is not a number") << t;
        EXPECT_EQ(f.find.lstRes, (std::vector<std::string>{"earlier"})) << t;
        EXPECT_EQ(f.find.lblCnt, " 1 x") << t;
    }
}

TEST(FindRom, RunModeAndBadInputSearchNothing) {
    RomFind f;
    f.find.lstRes = {"earlier"};
    f.t.link.LinkMode = 1;
    f.find.txtVal = "0";
    f.find.txtMsk = "0";
    f.find.DoSearch();
    EXPECT_EQ(f.t.ui.messages, (std::vector<std::string>{"Set to 'Debug' for active target access"}));
    EXPECT_EQ(f.find.lstRes, (std::vector<std::string>{"earlier"}));
    f.t.link.LinkMode = 2;
    f.find.txtVal = "99999999999999999999999";
    f.find.DoSearch();
    EXPECT_EQ(f.t.ui.messages.back(), "Value '99999999999999999999999' is not a number");
    EXPECT_EQ(f.find.lstRes.size(), 1U);
}

// The synthetic program's words, counted from its image: a word the program
// holds exactly `times` times.
std::pair<uint16_t, std::vector<uint32_t>> wordHeld(size_t times) {
    const std::vector<uint8_t> fram = sim::buildTargetProgram();
    std::map<uint16_t, std::vector<uint32_t>> at;
    for (size_t i = 0; i + 1 < fram.size(); i += 2)
        at[static_cast<uint16_t>(fram[i] | fram[i + 1] << 8)].push_back(static_cast<uint32_t>(sim::kFramStart + i));
    for (const auto& [w, where] : at)
        if (where.size() == times && w != 0xFFFF && w != 0) return {w, where};
    return {0, {}};
}

struct FramFind : RomFind {
    FramFind() {
        find.optCode = false;
        find.opt32 = false;
        find.txtMsk = "0FFFFh";
    }
};

TEST(FindFram, ListsTheProgramsWordsWithTheirCount) {
    FramFind f;
    const auto [word, where] = wordHeld(2);
    ASSERT_EQ(where.size(), 2U);
    f.find.txtVal = text::hexText(word) + "h";
    f.find.DoSearch();
    EXPECT_EQ(f.find.lstRes, (std::vector<std::string>{"0x" + text::hexFixed(where[0], 5) + ",0x" + text::hexFixed(word, 4),
                                                       "0x" + text::hexFixed(where[1], 5) + ",0x" + text::hexFixed(word, 4)}));
    EXPECT_EQ(f.find.lblCnt, " 2 x");
    EXPECT_TRUE(f.t.link.AccFktLoaded);
    for (const std::string& l : f.t.ui.logs) EXPECT_EQ(l.find("Find:"), std::string::npos) << l;

    f.find.txtVal = "0BEEFh";  // a word the program does not hold
    ASSERT_TRUE(wordHeld(0).second.empty());
    f.find.DoSearch();
    EXPECT_EQ(f.find.lblCnt, "not found");
    EXPECT_EQ(f.find.lstRes.size(), 2U);

    f.find.opt32 = true;
    f.find.DoSearch();
    EXPECT_EQ(f.find.lblCnt, "Not Impl.");
}

// A click on STOP while the search waits for the target, after `after` hits.
struct StopAfter : FindView {
    FindModel* find = nullptr;
    std::string after;
    void resultsChanged() override {
        if (find->lblCnt == after) find->btnStp_Click();
    }
};

// The list is emptied before a search when it is full, never after the last
// hit of a finished search; 100 hits are listed and the rest counted; STOP
// ends the search after the current hit.
TEST(FindFram, FullListIsEmptiedBeforeTheSearchAndStopEndsIt) {
    FramFind f;
    const auto [word, where] = wordHeld(2);
    f.find.txtVal = text::hexText(word) + "h";
    f.find.lstRes.assign(500, "old");
    f.find.DoSearch();
    EXPECT_TRUE(f.t.ui.messages.empty());
    EXPECT_EQ(f.find.lstRes.size(), 502U);  // 500 lines are not more than 500: the hits are kept
    f.find.DoSearch();
    EXPECT_EQ(f.t.ui.messages, (std::vector<std::string>{"List Full; Erasing List; Try Again !"}));
    EXPECT_TRUE(f.find.lstRes.empty());

    StopAfter stop;
    stop.find = &f.find;
    stop.after = " 103 x";
    f.find.setView(&stop);
    f.find.txtVal = "0";
    f.find.txtMsk = "0";  // every word matches
    f.find.DoSearch();
    EXPECT_EQ(f.find.lblCnt, " 103 x");
    ASSERT_EQ(f.find.lstRes.size(), 100U);
    EXPECT_EQ(f.find.lstRes[0].substr(0, 10), "0x04000,0x");
    EXPECT_EQ(f.find.lstRes[99].substr(0, 10), "0x040C6,0x");
}

TEST(FindFram, RefusedAccessOrLostResultStopsWithALogLine) {
    FramFind f;
    f.find.txtVal = "0";
    f.find.txtMsk = "0";
    f.t.link.DnLdAccFkt();
    // The agent has gone to Run-Mode without the link noticing: it refuses.
    f.t.link.RunMode();
    for (int k = 0; k < 4 && f.t.link.LinkMode != 1; ++k) f.t.ui.pump();
    f.t.link.LinkMode = 2;
    f.find.DoSearch();
    EXPECT_TRUE(f.find.lstRes.empty());
    EXPECT_EQ(f.find.lblCnt, "not found");
    ASSERT_FALSE(f.t.ui.logs.empty());
    EXPECT_EQ(f.t.ui.logs.back(), "09:30:00: Find: the search from 0x04000 was refused or not answered; search stopped");

    f.t.link.DebugMode();
    for (int k = 0; k < 4; ++k) f.t.ui.pump();
    f.t.tap.drop = 'R';  // the result is never read
    f.find.DoSearch();
    EXPECT_TRUE(f.find.lstRes.empty());
    EXPECT_EQ(f.t.ui.logs.back(), "09:30:00: Find: the search from 0x04000 was refused or not answered; search stopped");
}

// A target whose search routine keeps reporting the same address: the
// search stops instead of listing it forever.
TEST(FindFram, FoundAddressThatDoesNotAdvanceStopsTheSearch) {
    test::LinkRig rig;
    test::MiniAgent agent;
    rig.tx.responder = [&](const std::string& req) {
        std::string answer = agent(req);
        if (!req.empty() && req[0] == 'X') agent.put(0x1C00, 0x4010, 4);
        return answer;
    };
    rig.link.LinkMode = 2;
    std::array<uint8_t, link::kLeaRomImgSize> rom{};
    FindModel find(rig.link, rig.ui, rom);
    find.optCode = find.opt32 = false;
    find.txtVal = "0";
    find.txtMsk = "0";
    find.DoSearch();
    EXPECT_EQ(find.lstRes.size(), 1U);
    EXPECT_EQ(find.lstRes[0].substr(0, 10), "0x04010,0x");
    EXPECT_EQ(find.lblCnt, " 1 x");
    ASSERT_FALSE(rig.ui.logs.empty());
    EXPECT_EQ(rig.ui.logs.back(), "12:01:07: Find: the target reported 0x04010 searching from 0x04012; search stopped");
}

}  // namespace
