// The scan of the target software: against a flat target memory whose
// routines are modelled (the patterns one at a time), and against the
// simulated device's own program, where the CPU runs the real search.
#include <gtest/gtest.h>

#include <fstream>

#include "app/LeaDef.h"
#include "link/LinkFakes.h"
#include "scan/TargetScan.h"
#include "support/SimRig.h"

using namespace kiv;
using namespace kiv::scan;

namespace {

// The generic invoke function's address in the flat target: the tests expect it logged as
// USS_lea_invokeCommand() at 0x10C40, with its site at kInvoke + 42 = 0x10C6A, where generic()
// puts 0x0F60.
constexpr uint32_t kInvoke = 0x10C40;

// A flat target whose FRAM the test writes word by word.
struct FlatTarget {
    test::LinkRig rig;
    test::MiniAgent agent;
    link::LeaCmdTable labels;
    // Declared after rig and labels because the scan is built from their link, ui and table, and
    // members are constructed in declaration order.
    TargetScan scan{rig.link, rig.ui, labels};

    FlatTarget() {
        // Every request frame the link sends is answered by the MiniAgent, which holds the memory
        // that words() fills.
        rig.tx.responder = [this](const std::string& req) { return agent(req); };
        // The scan accepts mode 2; the Run-Mode case further down sets 1 and gets only the "Set to
        // 'Debug'" message with nothing sent.
        rig.link.LinkMode = 2;
        rig.link.TickCnt = 20;  // past the start banner
    }
    // Stores each word with a two-byte put and steps two bytes, so {a, b} lands at adr and adr +
    // 2.
    void words(uint32_t adr, std::initializer_list<uint16_t> ws) {
        for (uint16_t w : ws) {
            agent.put(adr, w, 2);
            adr += 2;
        }
    }
    // MOVX.A #cmd,&0AD0h at `adr`.
    void directStart(uint32_t adr, uint16_t cmd) { words(adr, {0x1800, 0x40F2, cmd, 0x0AD0}); }
    // The generic invoke function at `g`: its two register words and the command write.
    void generic(uint32_t g) {
        // Places only these words: one at g + 6, one at g + 32, and the pair 0x0F60, 0x0AD0 at g +
        // 42. The rest of the function is left unwritten.
        words(g + 6, {0x0ACE});
        words(g + 32, {0x0AC8});
        words(g + 42, {0x0F60, 0x0AD0});
    }
    // MOV #cmd,R14 then CALLA (or MOVA …,PC) to `g`, at `adr`.
    void call(uint32_t adr, uint16_t cmd, uint32_t g, bool branch = false) {
        // Only the low 16 bits of g are stored, so 0x10C40 becomes 0x0C40. A lone data word with
        // that value must therefore not count as a call, as one test below checks.
        words(adr, {0x403E, cmd, static_cast<uint16_t>(branch ? 0x0180 : 0x13B1), static_cast<uint16_t>(g)});
    }
    // Fills slot i of the command table; a site finds its name by the code stored here, whatever
    // the slot.
    void label(size_t i, uint16_t code, std::string name) {
        labels.LeaCmdCode[i] = code;
        labels.LeaCmdName[i] = std::move(name);
    }
    // Lists the visible main-menu items in order, tagging disabled ones so a test can see the
    // generic entry greyed out.
    std::vector<std::string> captions() const {
        std::vector<std::string> out;
        for (const SiteItem& it : scan.menus.mnuFSTMCmd)
            if (it.visible) out.push_back(it.caption + (it.enabled ? "" : " (disabled)"));
        return out;
    }
};

TEST(TargetScan, DirectStartsWithAndWithoutALabel) {
    FlatTarget t;
    t.label(5, 0x01A4, "LEA_L");
    // 0x01A5 is logged as 0x1A4.1 and still matches the label with code 0x01A4. The low bits go
    // after the dot and do not take part in the lookup.
    t.directStart(0x4100, 0x01A5);
    // 0xFF9 matches no label. It is logged as 0xFF8.1, followed by a bare "..." line, and its
    // caption has no name.
    t.directStart(0x4200, 0x0FF9);
    t.scan.mnuAScan_Click();
    // CmdSiteCnt holds the last index, not the count: 1 means two entries, 0 one entry and -1
    // none.
    ASSERT_EQ(t.scan.CmdSiteCnt, 1);
    // The last four log lines are the two sites, each followed by its label line.
    const std::vector<std::string> logs(t.rig.ui.logs.end() - 4, t.rig.ui.logs.end());
    EXPECT_EQ(logs, (std::vector<std::string>{"12:01:07:DirectCall Type#1@0x4100; LeaCmd:0x1A4.1", "...LEA_L",
                                              "12:01:07:DirectCall Type#1@0x4200; LeaCmd:0xFF8.1", "..."}));
    EXPECT_EQ(t.captions(), (std::vector<std::string>{"&0 LEA_L @0x4100", "&1  @0x4200"}));
    EXPECT_EQ(t.scan.menus.mnuFSTSCmd[0].caption, "&0 LEA_L @0x4100");
    // The second menu mirrors the first, and a direct site is enabled there.
    EXPECT_TRUE(t.scan.menus.mnuFSTSCmd[1].enabled);
    EXPECT_TRUE(t.rig.ui.messages.empty());
}

TEST(TargetScan, AnyOther0AD0hWordAddsNothing) {
    FlatTarget t;
    t.words(0x4010, {0x0A80, 0x0AC0, 0x0AD0});       // a table of register addresses
    t.words(0x4100, {0x1800, 0x40F2, 0x0AD0, 0x0AD0});  // the immediate itself is 0AD0h
    t.words(0x4200, {0x4382, 0x0AD0});                // CLR &0AD0h
    t.scan.mnuAScan_Click();
    ASSERT_EQ(t.scan.CmdSiteCnt, 0);  // only the start at 4100h, found by its second 0AD0h word
    EXPECT_EQ(t.scan.CmdSite[0].SiteAdr, 0x4100u);
    EXPECT_EQ(t.captions(), std::vector<std::string>{"&0  @0x4100"});
}

TEST(TargetScan, ItemPrefixesRunThroughDigitsAndLettersAndTheTableEndsAt36) {
    FlatTarget t;
    // Thirty-seven starts 16 bytes apart, with commands 0, 4, 8 and so on. The table holds 36, so
    // the start at 0x4100 + 16 × 36 = 0x4340 is never entered.
    for (uint32_t k = 0; k < 37; ++k) t.directStart(0x4100 + 16 * k, static_cast<uint16_t>(4 * k));
    t.scan.mnuAScan_Click();
    EXPECT_EQ(t.scan.CmdSiteCnt, 35);
    const auto& items = t.scan.menus.mnuFSTMCmd;
    // Prefixes run 0 to 9 and then A to Z: index 10 at 0x4100 + 160 = 0x41A0 gets &A, and index 35
    // at 0x4330 gets &Z.
    EXPECT_EQ(items[9].caption, "&9  @0x4190");
    EXPECT_EQ(items[10].caption, "&A  @0x41A0");
    EXPECT_EQ(items[35].caption, "&Z  @0x4330");
    EXPECT_EQ(t.rig.ui.logs.back(), "12:01:07: Scan ended: the site table is full (36 entries)");
    // Third line from the end is the 36th site, command 4 × 35 = 140 = 0x8C. Only its label line
    // and the full-table line follow it.
    EXPECT_EQ(t.rig.ui.logs[t.rig.ui.logs.size() - 3], "12:01:07:DirectCall Type#1@0x4330; LeaCmd:0x8C.0");
}

TEST(TargetScan, GenericFunctionCallsAndBranchesWithTheirLibraries) {
    FlatTarget t;
    t.label(0, 0x0040, "LEA_VADD");
    t.generic(kInvoke);
    const uint32_t r = 0x5744;  // a branch from a function with USS_copy()'s words
    // These two words below r make the function at r - 68 = 0x5700 the one logged as USS_copy();
    // the branch itself sits at r - 6 = 0x573E.
    t.words(r - 24, {0x4382});
    t.words(r - 68, {0x4E82});
    // The branch form is logged as Type#22 and captioned at its own address 0x573E with LEA_VADD
    // and both function names.
    t.call(r - 6, 0x0040, kInvoke, true);
    t.call(0x5A08, 0x0011, kInvoke);  // a call nobody recognises
    t.scan.mnuAScan_Click();
    // Three entries: the generic function itself, then the branch at 0x573E and the call at
    // 0x5A08.
    ASSERT_EQ(t.scan.CmdSiteCnt, 2);
    const std::vector<std::string> logs(t.rig.ui.logs.end() - 7, t.rig.ui.logs.end());
    // The call form is logged as Type#21, and command 0x0011 appears as 0x10.1 with an empty label
    // line.
    EXPECT_EQ(logs, (std::vector<std::string>{
                        "12:01:07:Library Fkt Type#2@0x10C6A,via Fkt()@0x10C40",
                        "...CCS_Label: 'USS_lea_invokeCommand()' @0x10C40",
                        "12:01:07:Lib-Call Type#22@0x10C6A; LeaCmd:0x40.0",
                        "...LEA_VADD",
                        "...CCS_Label: 'USS_copy()' @0x5700",
                        "12:01:07:Lib-Call Type#21@0x10C6A; LeaCmd:0x10.1",
                        "...",
                    }));
    EXPECT_EQ(t.captions(), (std::vector<std::string>{
                                "&0 Generic Call @0x10C6A; USS_lea_invokeCommand() @0x10C40 (disabled)",
                                "&1 LEA_VADD @0x573E via USS_lea_invokeCommand(); USS_copy() @0x5700",
                                "&2  @0x5A08 via USS_lea_invokeCommand()",
                            }));
    // The generic function's own entry is listed but disabled in both menus.
    EXPECT_FALSE(t.scan.menus.mnuFSTSCmd[0].enabled);
    // A call site keeps the calling address in CallAdr and the generic function's command write,
    // 0x10C6A, in SiteAdr.
    EXPECT_EQ(t.scan.CmdSite[1].CallAdr, 0x573Eu);
    EXPECT_EQ(t.scan.CmdSite[1].SiteAdr, 0x10C6Au);
}

TEST(TargetScan, CallSearchPassesOverOtherReferencesAndTheWriteSearchResumesAfterTheGenericFunction) {
    FlatTarget t;
    // Calls below the generic function only: resuming after the last of them
    // would find the generic function again. A data word equal to its low
    // address lies between the calls; a direct start lies above the function.
    t.generic(kInvoke);
    t.call(0x5000, 0x0040, kInvoke);
    // This word equals the low 16 bits of kInvoke but has none of the call words around it, so it
    // must add no entry.
    t.words(0x5100, {0x0C40});
    t.call(0x5200, 0x0018, kInvoke, true);
    t.directStart(0x11000, 0x0055);
    t.scan.mnuAScan_Click();
    // Order: the generic entry, the two calls, and last the direct start at 0x11000, which lies
    // above the generic function.
    ASSERT_EQ(t.scan.CmdSiteCnt, 3);
    EXPECT_EQ(t.scan.CmdSite[0].SiteType, kGeneric);
    EXPECT_EQ(t.scan.CmdSite[1].CallAdr, 0x5000u);
    EXPECT_EQ(t.scan.CmdSite[2].CallAdr, 0x5200u);
    EXPECT_EQ(t.scan.CmdSite[3].SiteType, kDirect);
    EXPECT_EQ(t.scan.CmdSite[3].SiteAdr, 0x11000u);
}

TEST(TargetScan, AThirtySeventhEntryFromACallEndsTheScan) {
    FlatTarget t;
    // These 34 starts fill indices 0 to 33. The generic function takes 34 and the call at 0x5000
    // takes 35, the last slot.
    for (uint32_t k = 0; k < 34; ++k) t.directStart(0x4100 + 16 * k, 0x0040);
    t.generic(kInvoke);
    t.call(0x5000, 0x0040, kInvoke);
    t.call(0x5100, 0x0018, kInvoke);
    t.directStart(0x11000, 0x0055);
    t.scan.mnuAScan_Click();
    // The call at 0x5100 and the start at 0x11000 are left out, and the scan ends with the
    // full-table line.
    EXPECT_EQ(t.scan.CmdSiteCnt, 35);
    EXPECT_EQ(t.scan.CmdSite[35].CallAdr, 0x5000u);
    EXPECT_EQ(t.scan.menus.mnuFSTMCmd[35].caption, "&Z  @0x5000 via USS_lea_invokeCommand()");
    EXPECT_EQ(t.rig.ui.logs.back(), "12:01:07: Scan ended: the site table is full (36 entries)");
}

TEST(TargetScan, ASecondScanClearsTheFirst) {
    FlatTarget t;
    t.directStart(0x4100, 0x0040);
    t.directStart(0x4200, 0x0040);
    t.scan.mnuAScan_Click();
    ASSERT_EQ(t.scan.CmdSiteCnt, 1);
    // Zeroing the eight bytes of each start leaves nothing to find, so the second scan must drop
    // the first scan's sites.
    t.words(0x4100, {0, 0, 0, 0});
    t.words(0x4200, {0, 0, 0, 0});
    t.scan.mnuAScan_Click();
    EXPECT_EQ(t.scan.CmdSiteCnt, -1);
    // The first slot's address is wiped, not only the count.
    EXPECT_EQ(t.scan.CmdSite[0].SiteAdr, 0u);
    for (const auto* items : {&t.scan.menus.mnuFSTMCmd, &t.scan.menus.mnuFSTSCmd}) {
        // After an empty scan, item 0 of both menus shows this disabled caption and every item
        // from 1 on is hidden.
        EXPECT_EQ((*items)[0].caption, "No Comds Found");
        EXPECT_FALSE((*items)[0].enabled);
        EXPECT_TRUE((*items)[0].visible);
        EXPECT_FALSE((*items)[1].visible);
    }
}

TEST(TargetScan, MenusBeforeAnyScan) {
    // These are the menus before any scan: item 0 is visible but disabled, and the others are
    // hidden with placeholder captions.
    const SiteMenus m = initialSiteMenus();
    EXPECT_EQ(m.mnuFSTMCmd[0].caption, "&0 No Cmds Found");
    EXPECT_TRUE(m.mnuFSTMCmd[0].visible);
    EXPECT_FALSE(m.mnuFSTMCmd[0].enabled);
    // Item 1 reads "Cmd#1", while items 2 to 35 carry only their prefix.
    EXPECT_EQ(m.mnuFSTSCmd[1].caption, "&1 Cmd#1");
    EXPECT_EQ(m.mnuFSTSCmd[2].caption, "&2 ");
    EXPECT_EQ(m.mnuFSTSCmd[35].caption, "&Z ");
    EXPECT_FALSE(m.mnuFSTSCmd[1].visible);
}

TEST(TargetScan, ChecksThePortAndDebugModeBeforeAnything) {
    struct Case {
        const char* name;
        bool portOpen;
        uint8_t mode;
        const char* message;
    };
    // Each case breaks one precondition: a closed port, or LinkMode 1 with the port open.
    for (const Case& c : {Case{"no port", false, 2, "#2 No Commport selected for connection"},
                          Case{"Run-Mode", true, 1, "Set to 'Debug' for active target access"}}) {
        SCOPED_TRACE(c.name);
        FlatTarget t;
        t.directStart(0x4100, 0x0040);
        t.rig.tx.opened = c.portOpen;
        t.rig.link.LinkMode = c.mode;
        t.scan.mnuAScan_Click();
        EXPECT_EQ(t.rig.ui.messages, std::vector<std::string>{c.message});
        // When a check fails, nothing is written to the line and the menus and count stay as
        // initialised.
        EXPECT_TRUE(t.rig.tx.writes.empty());
        EXPECT_EQ(t.scan.menus.mnuFSTMCmd[0].caption, "&0 No Cmds Found");
        EXPECT_EQ(t.scan.CmdSiteCnt, -1);
    }
}

TEST(TargetScan, StopsWithALogLineWhenTheTargetRefusesOrTheSearchDoesNotAdvance) {
    {
        SCOPED_TRACE("the target falls back to Run-Mode after the first site");
        FlatTarget t;
        t.directStart(0x4100, 0x0040);
        t.directStart(0x4200, 0x0040);
        // Counts requests that start with X and contain 001D12; the second of them comes after the
        // first site is found.
        int searches = 0;
        t.rig.tx.responder = [&](const std::string& req) {
            std::string answer = t.agent(req);
            // Putting a framed "*00" life tick before the second answer makes the link see
            // Run-Mode mid-scan.
            if (req.rfind("X", 0) == 0 && req.find("001D12") != std::string::npos && ++searches == 2)
                answer = test::withSum("*00") + answer;  // a life tick: Run-Mode
            return answer;
        };
        t.scan.mnuAScan_Click();
        // The site found before the refusal is kept.
        EXPECT_EQ(t.scan.CmdSiteCnt, 0);
        // 0x4108 is 0x4100 plus the eight bytes of the first start, where the next search begins.
        EXPECT_EQ(t.rig.ui.logs.back(), "12:01:07: Scan stopped: the target refused the search at 0x4108");
        // The link's access block is not left set after the stop.
        EXPECT_FALSE(t.rig.link.AccBlocked);
    }
    {
        SCOPED_TRACE("the search answers an address below its start");
        FlatTarget t;
        t.directStart(0x4100, 0x0040);
        int searches = 0;
        t.rig.tx.responder = [&](const std::string& req) {
            std::string answer = t.agent(req);
            if (req.rfind("X", 0) == 0 && req.find("001D12") != std::string::npos && ++searches == 2)
                t.agent.put(0x1C00, 0x4106, 4);
            return answer;
        };
        t.scan.mnuAScan_Click();
        // The first site stays, and the scan ends with the stop line instead of adding more.
        EXPECT_EQ(t.scan.CmdSiteCnt, 0);
        EXPECT_EQ(t.rig.ui.logs.back(), "12:01:07: Scan stopped: the search from 0x4108 came back with 0x4106");
    }
}

// The simulated device's own program: every kind of site, each exactly once,
// with the labels of the shipped LeaDef.def.
TEST(TargetScan, FindsEverySiteOfTheSimulatedTargetProgram) {
    test::SimRig rig;
    rig.link.TickCnt = 20;  // past the start banner
    rig.debugMode();
    link::LeaCmdTable labels;
    std::ifstream def(std::string(KIV_DATA_DIR) + "/LeaDef.def", std::ios::binary);
    ASSERT_TRUE(def);
    // The labels must be loaded before the scan is built on the table.
    app::loadLeaDef(def, labels);
    TargetScan scan(rig.link, rig.ui, labels);
    // Drops the log lines from entering debug mode, so only the scan's own lines are compared.
    rig.ui.logs.clear();
    scan.mnuAScan_Click();
    EXPECT_TRUE(rig.ui.messages.empty());
    EXPECT_EQ(rig.ui.logs, (std::vector<std::string>{
        "09:30:00:DirectCall Type#1@0x43CA; LeaCmd:0x54.1", "...LEA_VMPY",
        "...CCS_Label: 'USS_iq30Atan2()' @0x4200",
        "09:30:00:DirectCall Type#1@0x4490; LeaCmd:0x40.1", "...LEA_VADD",
        "...CCS_Label: 'USS_iq31Div()' @0x4400",
        "09:30:00:DirectCall Type#1@0x4560; LeaCmd:0x18.1", "...LEA_FIR",
        "...CCS_Label: 'USS_iq31toiq29Asin()' @0x4500",
        "09:30:00:DirectCall Type#1@0x465A; LeaCmd:0x10.2", "...LEA_COPY",
        "...CCS_Label: 'USS_iq31Cos()' @0x4600",
        "09:30:00:DirectCall Type#1@0x4700; LeaCmd:0xFF8.1", "...",
        "09:30:00:DirectCall Type#1@0x4720; LeaCmd:0x80.1", "...LEA_VMAX",
        "09:30:00:Library Fkt Type#2@0x10C6A,via Fkt()@0x10C40", "...CCS_Label: 'USS_lea_invokeCommand()' @0x10C40",
        "09:30:00:Lib-Call Type#22@0x10C6A; LeaCmd:0x54.0", "...LEA_VMPY", "...CCS_Label: 'USS_runWindow()' @0x5000",
        "09:30:00:Lib-Call Type#22@0x10C6A; LeaCmd:0x40.0", "...LEA_VADD", "...CCS_Label: 'USS_addOffset()' @0x5100",
        "09:30:00:Lib-Call Type#22@0x10C6A; LeaCmd:0x3C.0", "...LEA_SCALE",
        "...CCS_Label: 'USS_scaleSamples()' @0x5200",
        "09:30:00:Lib-Call Type#22@0x10C6A; LeaCmd:0x40.0", "...LEA_VADD", "...CCS_Label: 'USS_addSamples()' @0x5300",
        "09:30:00:Lib-Call Type#22@0x10C6A; LeaCmd:0x18.0", "...LEA_FIR", "...CCS_Label: 'USS_fir()' @0x5400",
        "09:30:00:Lib-Call Type#22@0x10C6A; LeaCmd:0x40.0", "...LEA_VADD",
        "...CCS_Label: 'USS_copyArrayRight()' @0x5500",
        "09:30:00:Lib-Call Type#22@0x10C6A; LeaCmd:0x40.0", "...LEA_VADD",
        "...CCS_Label: 'USS_copyArrayLeft()' @0x5600",
        "09:30:00:Lib-Call Type#22@0x10C6A; LeaCmd:0x40.0", "...LEA_VADD", "...CCS_Label: 'USS_copy()' @0x5700",
        "09:30:00:Lib-Call Type#22@0x10C6A; LeaCmd:0x40.0", "...LEA_VADD", "...CCS_Label: 'USS_zeroInit()' @0x5800",
        "09:30:00:Lib-Call Type#21@0x10C6A; LeaCmd:0x54.2", "...LEA_VMPY", "...CCS_Label: 'USS_corr3()' @0x5900",
        "09:30:00:Lib-Call Type#21@0x10C6A; LeaCmd:0x10.1", "...LEA_COPY",
        "09:30:00:Lib-Call Type#22@0x10C6A; LeaCmd:0xFFC.1", "...",
    }));
    // Eighteen is the last index: 19 entries, prefixes &0 through &I.
    EXPECT_EQ(scan.CmdSiteCnt, 18);
    std::vector<std::string> captions;
    // Every filled entry must be visible and have the same caption in both menus.
    for (int k = 0; k <= scan.CmdSiteCnt; ++k) {
        const SiteItem& it = scan.menus.mnuFSTMCmd[static_cast<size_t>(k)];
        EXPECT_TRUE(it.visible);
        EXPECT_EQ(scan.menus.mnuFSTSCmd[static_cast<size_t>(k)].caption, it.caption);
        captions.push_back(it.caption + (it.enabled ? "" : " (disabled)"));
    }
    EXPECT_EQ(captions, (std::vector<std::string>{
        "&0 LEA_VMPY @0x43CA; USS_iq30Atan2() @0x4200",
        "&1 LEA_VADD @0x4490; USS_iq31Div() @0x4400",
        "&2 LEA_FIR @0x4560; USS_iq31toiq29Asin() @0x4500",
        "&3 LEA_COPY @0x465A; USS_iq31Cos() @0x4600",
        "&4  @0x4700",
        "&5 LEA_VMAX @0x4720",
        "&6 Generic Call @0x10C6A; USS_lea_invokeCommand() @0x10C40 (disabled)",
        "&7 LEA_VMPY @0x5032 via USS_lea_invokeCommand(); USS_runWindow() @0x5000",
        "&8 LEA_VADD @0x5156 via USS_lea_invokeCommand(); USS_addOffset() @0x5100",
        "&9 LEA_SCALE @0x5256 via USS_lea_invokeCommand(); USS_scaleSamples() @0x5200",
        "&A LEA_VADD @0x534C via USS_lea_invokeCommand(); USS_addSamples() @0x5300",
        "&B LEA_FIR @0x544A via USS_lea_invokeCommand(); USS_fir() @0x5400",
        "&C LEA_VADD @0x5532 via USS_lea_invokeCommand(); USS_copyArrayRight() @0x5500",
        "&D LEA_VADD @0x5646 via USS_lea_invokeCommand(); USS_copyArrayLeft() @0x5600",
        "&E LEA_VADD @0x573E via USS_lea_invokeCommand(); USS_copy() @0x5700",
        "&F LEA_VADD @0x5830 via USS_lea_invokeCommand(); USS_zeroInit() @0x5800",
        "&G LEA_VMPY @0x59CA via USS_lea_invokeCommand(); USS_corr3() @0x5900",
        "&H LEA_COPY @0x5A08 via USS_lea_invokeCommand()",
        "&I  @0x10D04 via USS_lea_invokeCommand()",
    }));
    // Entry 19, one past the last, stays hidden.
    EXPECT_FALSE(scan.menus.mnuFSTMCmd[19].visible);
}

}  // namespace
