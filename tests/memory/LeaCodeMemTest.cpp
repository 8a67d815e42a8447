// The Lea Code Memory window's model: ROM listing, RAM grid and view, the
// copies from ROM, word editing, the ROM upload, Expand and Compact, and the
// code files, on the simulated target in virtual time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/LeaDef.h"
#include "debugger/DebugRun.h"
#include "memory/LeaCodeMem.h"
#include "memory/LeaCodeXpnd.h"
#include "sim/LeaRom.h"
#include "support/BadFiles.h"
#include "support/SimRig.h"
#include "support/TempDir.h"
#include "text/Hex.h"

using namespace kiv;
using namespace kiv::memory;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

constexpr uint32_t N = kNopWord;

link::LeaCmdTable table(std::initializer_list<std::tuple<const char*, uint16_t, const char*>> entries) {
    link::LeaCmdTable t;
    size_t i = 0;
    for (const auto& [name, code, brief] : entries) {
        t.LeaCmdName[i] = name;
        t.LeaCmdCode[i] = code;
        t.LeaCmdBrief[i] = brief;
        ++i;
    }
    return t;
}

struct Rig {
    test::SimRig sim;
    std::array<uint8_t, 1024> code{};
    std::array<uint8_t, 12288> rom{};
    link::LeaCmdTable labels;
    debugger::DebugSettings settings;
    debugger::DebugRun run{sim.link, sim.ui, code, settings};
    LeaCodeMem mem{sim.link, sim.ui, code, rom, labels};
    int debuggerRedraws = 0;

    Rig() {
        mem.setDebugRun(&run);
        mem.refreshDebugger = [this] { ++debuggerRedraws; };
        sim.debugMode();
    }
    void readLabels() {
        std::ifstream in(std::string(KIV_DATA_DIR) + "/LeaDef.def", std::ios::binary);
        app::loadLeaDef(in, labels);
    }
    std::vector<uint32_t> ram(uint16_t adr, size_t n) {
        std::vector<uint32_t> w;
        for (size_t k = 0; k < n; ++k) w.push_back(codeWord(code, adr - 0x3C00 + 4 * k));
        return w;
    }
    // The target's code RAM, read back through the link.
    std::vector<uint32_t> targetRam(uint16_t adr, size_t n) {
        std::array<uint8_t, 1024> back{};
        sim.link.UpLdRamCode(back);
        std::vector<uint32_t> w;
        for (size_t k = 0; k < n; ++k) w.push_back(codeWord(back, adr - 0x3C00 + 4 * k));
        return w;
    }
    void romWords(uint16_t adr, std::vector<uint32_t> words) {
        for (size_t k = 0; k < words.size(); ++k) putCodeWord(rom, adr + 4 * k, words[k]);
    }
};

TEST(RomListing, EachCommandFromItsOwnStartUnderItsHeader) {
    std::vector<uint8_t> rom(12288);
    for (size_t i = 0; i < rom.size(); i += 4) putCodeWord(rom, i, static_cast<uint32_t>(i));
    // Out of ROM order: B lies before A.
    const auto t = table({{"A", 0x10, "first"}, {"B", 0x04, "second"}, {"C", 0x20, "last"}});
    const auto lines = romListing(t, rom);
    ASSERT_GE(lines.size(), 14u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "A   first");
    // A runs from 200h to C's start 400h... but only 128 bytes when nothing
    // starts sooner: 200h..27Fh.
    EXPECT_EQ(lines[2], "0x0200 00000200 00000204 00000208 0000020C 00000210 00000214 00000218 0000021C");
    EXPECT_EQ(lines[5].substr(0, 6), "0x0260");
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], "B   second");
    EXPECT_EQ(lines[8].substr(0, 6), "0x0080");
    EXPECT_EQ(lines[12], "");
    EXPECT_EQ(lines[13], "C   last");
    EXPECT_EQ(lines[14].substr(0, 6), "0x0400");
}

TEST(RomListing, ACommandEndsWhereTheNextOneStartsAndTheListHasAtMost384CodeLines) {
    std::vector<uint8_t> rom(12288);
    const auto close = romListing(table({{"A", 0x10, ""}, {"B", 0x11, ""}}), rom);
    EXPECT_EQ(std::count_if(close.begin(), close.end(), [](const auto& l) { return l.starts_with("0x"); }), 5);
    link::LeaCmdTable many;
    for (size_t i = 0; i < 128; ++i) {
        many.LeaCmdName[i] = "L" + std::to_string(i);
        many.LeaCmdCode[i] = static_cast<uint16_t>(4 * i);
    }
    const auto all = romListing(many, rom);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const auto& l) { return l.starts_with("0x"); }), 384);
}

TEST(RomListing, PickerAndAddressEntryScrollToTheLines) {
    Rig r;
    r.labels = table({{"LEA_A", 0x10, "a"}, {"LEA_B", 0x04, "b"}});
    r.mem.DispLeaRom();
    EXPECT_THAT(r.mem.romPicker(), ElementsAre("LEA_A ", "LEA_B "));
    r.mem.cmbRomStart_Click(1);
    EXPECT_EQ(r.mem.romLines()[static_cast<size_t>(r.mem.romTop())], "LEA_B   b");
    // An address inside a line finds that line.
    r.mem.cmbRomStart_Enter("21F");
    EXPECT_EQ(r.mem.romLines()[static_cast<size_t>(r.mem.romTop())].substr(0, 6), "0x0200");
    r.mem.scrollRomTo(0x0A4);
    EXPECT_EQ(r.mem.romLines()[static_cast<size_t>(r.mem.romTop())].substr(0, 6), "0x00A0");
    // Past the listing: the last code line below the address.
    r.mem.cmbRomStart_Enter("FFFF");
    EXPECT_EQ(r.mem.romLines()[static_cast<size_t>(r.mem.romTop())].substr(0, 6), "0x0260");
}

TEST(RomListing, CopySourcePassesOverEveryLineThatIsNotCode) {
    Rig r;
    r.labels = table({{"LEA_A", 0x10, "a"}, {"LEA_B", 0x04, "b"}});
    r.mem.DispLeaRom();
    for (int top : {0, 1}) {
        r.mem.setRomTop(top);
        EXPECT_EQ(r.mem.copySource(), 0x200) << top;
    }
    r.mem.setRomTop(5);  // the last line of A, then the blank and B's header
    EXPECT_EQ(r.mem.copySource(), 0x260);
    r.mem.setRomTop(6);
    EXPECT_EQ(r.mem.copySource(), 0x080);
}

TEST(CodeMemWindow, FirstLoadUploadsTheSimulatedRomUnderTheLabels) {
    Rig r;
    r.readLabels();
    r.mem.formLoad();
    const auto dev = r.sim.device().leaCodeRom();
    EXPECT_TRUE(std::equal(dev.begin(), dev.end(), r.rom.begin()));
    EXPECT_TRUE(r.mem.RomUploaded);
    EXPECT_EQ(r.mem.RamStart, 0x3C00);
    EXPECT_EQ(r.mem.RamLen, 0x100);
    const auto ramDev = r.sim.device().leaCodeRam();
    EXPECT_TRUE(std::equal(ramDev.begin(), ramDev.end(), r.code.begin()));
    ASSERT_FALSE(r.sim.ui.logs.empty());
    EXPECT_THAT(r.sim.ui.logs, ::testing::Contains(::testing::StartsWith("09:30:00: Uploading Rom-Code (30sec)")));
    // Each simulated ROM command is listed under its LeaDef.def header with its own words.
    for (const sim::LeaRomCommand& c : sim::leaRomCommands()) {
        const auto& lines = r.mem.romLines();
        const auto h = std::find_if(lines.begin(), lines.end(),
                                    [&](const std::string& l) { return l.starts_with(std::string(c.label) + "   "); });
        ASSERT_NE(h, lines.end()) << c.label;
        std::string want = "0x" + text::hexFixed(c.code * 32u, 4);
        for (size_t k = 0; k < 8; ++k) want += " " + text::hexFixed(codeWord(dev, c.code * 32u + 4 * k), 8);
        EXPECT_EQ(*(h + 1), want) << c.label;
    }
}

TEST(CodeMemWindow, UploadRomCodeWithoutALineAppendsAborted) {
    Rig r;
    r.sim.line.close();
    r.mem.mnuAUpload_Click();
    ASSERT_FALSE(r.sim.ui.logs.empty());
    EXPECT_TRUE(r.sim.ui.logs.back().ends_with(" Aborted")) << r.sim.ui.logs.back();
    EXPECT_TRUE(r.sim.ui.logs.back().starts_with("09:30:00: Uploading Rom-Code (30sec)"));
    EXPECT_FALSE(r.mem.RomUploaded);
    EXPECT_FALSE(r.sim.link.AccBlocked);
}

TEST(CodeMemWindow, UploadRomCodeShowsItsProgress) {
    Rig r;
    r.mem.mnuAUpload_Click();
    EXPECT_TRUE(r.mem.RomUploaded);
    ASSERT_FALSE(r.sim.ui.splash.empty());
    EXPECT_EQ(r.sim.ui.splash.back(), "Loading device's ROM-code: 12288 bytes loaded");
}

TEST(CodeMemWindow, Copy2RamRaisesTheLengthToWordsAndReachesTheTarget) {
    Rig r;
    r.mem.formLoad();
    r.labels = table({{"LEA_A", 0x10, "a"}});
    r.mem.DispLeaRom();
    r.romWords(0x200, {0x11111111, 0x22222222, 0x33333333});
    const uint32_t after = r.ram(0x3C08, 1)[0];
    r.mem.RamLen = 6;
    r.mem.btnCopyCode_Click();
    EXPECT_EQ(r.mem.RamLen, 8);
    EXPECT_THAT(r.ram(0x3C00, 3), ElementsAre(0x11111111u, 0x22222222u, after));
    EXPECT_THAT(r.targetRam(0x3C00, 3), ElementsAre(0x11111111u, 0x22222222u, after));
    EXPECT_EQ(r.debuggerRedraws, 1);
}

TEST(CodeMemWindow, Copy2RamOfAWholeViewGoesInChunks) {
    Rig r;
    r.mem.formLoad();
    r.labels = table({{"LEA_A", 0x10, "a"}});
    r.mem.DispLeaRom();
    std::vector<uint32_t> words;
    for (uint32_t k = 0; k < 80; ++k) words.push_back(0x80000000 + k);
    r.romWords(0x200, words);
    r.mem.cmbRamStart_Click(1);
    r.mem.RamLen = 0x140;
    r.mem.btnCopyCode_Click();
    EXPECT_EQ(r.targetRam(0x3C80, 80), words);
}

TEST(CodeMemWindow, Expand2RamInterleavesFillersAndCorrectsOnlyTheWordsItWrote) {
    Rig r;
    r.mem.formLoad();
    // The last ROM line: the copy ends with the ROM, short of the view.
    r.labels = table({{"LEA_END", 0x17F, "e"}});
    r.mem.DispLeaRom();
    r.romWords(0x2FE0, {0x80001111, 0xB0000005, 0x80002222, 0x80002222, 0x80002222, 0x80002222, 0x80002222,
                        0x80002222});
    r.mem.RamLen = 0x50;
    // A loop in the view that the copy does not reach stays as it is.
    putCodeWord(r.code, 0x40, 0xB0000005);
    r.mem.btnExp2Ram_Click();
    EXPECT_THAT(r.ram(0x3C00, 5), ElementsAre(0x80001111u, N, 0xB000000Bu, N, 0x80002222u));
    EXPECT_EQ(r.ram(0x3C3C, 2), (std::vector<uint32_t>{N, 0xB0000005u}));
    EXPECT_THAT(r.targetRam(0x3C00, 4), ElementsAre(0x80001111u, N, 0xB000000Bu, N));
    EXPECT_EQ(r.targetRam(0x3C3C, 1)[0], N);
}

TEST(CodeMemWindow, AnEnteredWordIsPaddedStoredAndWritten) {
    Rig r;
    r.mem.formLoad();
    const auto box = r.mem.grid_MouseUp(LeaCodeMem::kWordX + LeaCodeMem::kWordDx * 2 + 10, LeaCodeMem::kRowY + 250);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->adr, 0x3C28);
    EXPECT_EQ(box->left, LeaCodeMem::kWordX + 2 * LeaCodeMem::kWordDx);
    EXPECT_TRUE(r.mem.txtLRamWr_Enter("1234"));
    EXPECT_THAT(std::vector<uint8_t>(r.code.begin() + 0x28, r.code.begin() + 0x2C), ElementsAre(0x34, 0x12, 0, 0));
    EXPECT_THAT(r.targetRam(0x3C28, 1), ElementsAre(0x1234u));
    EXPECT_FALSE(r.mem.txtLRamWr_Enter("12345G"));
    EXPECT_FALSE(r.mem.txtLRamWr_Enter("123456789"));
    EXPECT_EQ(r.sim.ui.messages.size(), 2u);
    EXPECT_THAT(r.targetRam(0x3C28, 1), ElementsAre(0x1234u));
}

TEST(CodeMemWindow, GridClicksUseExclusiveUpperBounds) {
    Rig r;
    r.mem.RamStart = 0x3C00;
    struct Case {
        double x, y;
        std::optional<uint16_t> adr;
    };
    const Case cases[] = {
        {870, 3810, 0x3C00},   {8429.9, 3810, 0x3C1C}, {8430, 3810, std::nullopt},
        {870, 5729.9, 0x3CE0}, {870, 5730, std::nullopt}, {869.9, 3900, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto box = r.mem.grid_MouseUp(c.x, c.y);
        EXPECT_EQ(box ? std::optional<uint16_t>(box->adr) : std::nullopt, c.adr) << c.x << "," << c.y;
        EXPECT_EQ(r.mem.grid_MouseMove(c.x, c.y).has_value(), c.adr.has_value());
    }
    // Beyond the image no box opens.
    r.mem.RamStart = 0x3FE0;
    EXPECT_FALSE(r.mem.grid_MouseUp(900, 3810 + 240));
}

TEST(CodeMemWindow, TypedViewStartAndLengthAreChecked) {
    Rig r;
    r.mem.RamStart = 0x3C00;
    struct Case {
        const char* text;
        bool start;  // the start combo, else the length combo
        bool ok;
        int32_t value;
    };
    const Case cases[] = {
        {"3C00", true, true, 0x3C00}, {"3FFC", true, true, 0x3FFC}, {"3D04", true, true, 0x3D04},
        {"3BFC", true, false, 0},     {"4000", true, false, 0},     {"3C02", true, false, 0},
        {"zz", true, false, 0},       {"4", false, true, 4},         {"400", false, true, 0x400},
        {"0", false, false, 0},       {"401", false, false, 0},      {"", false, false, 0},
    };
    for (const Case& c : cases) {
        r.mem.RamStart = 0x3C80;
        r.mem.RamLen = 0x80;
        r.sim.ui.messages.clear();
        const bool ok = c.start ? r.mem.cmbRamStart_Enter(c.text) : r.mem.cmbCRamLen_Enter(c.text);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(r.sim.ui.messages.size(), c.ok ? 0u : 1u) << c.text;
        EXPECT_EQ(c.start ? r.mem.RamStart : r.mem.RamLen, c.ok ? c.value : (c.start ? 0x3C80 : 0x80)) << c.text;
    }
}

TEST(CodeMemWindow, RamGridFollowsTheView) {
    Rig r;
    for (size_t i = 0; i < r.code.size(); i += 4) putCodeWord(r.code, i, static_cast<uint32_t>(0x3C00 + i));
    r.mem.RamStart = 0x3C44;
    r.mem.RamLen = 0x48;
    const auto rows = r.mem.ramRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].adr, "0x3C40");
    EXPECT_EQ(rows[0].y, 3810);
    EXPECT_EQ(rows[2].y, 3810 + 480);
    EXPECT_EQ(rows[1].words[7], "00003C7C");
    r.mem.RamStart = 0x3FF0;
    r.mem.RamLen = 0x400;
    ASSERT_EQ(r.mem.ramRows().size(), 1u);
    EXPECT_EQ(r.mem.ramRows()[0].adr, "0x3FE0");
}

TEST(CodeMemWindow, ExpandAndCompactMarkTheCodeForDownload) {
    Rig r;
    r.mem.RamStart = 0x3C00;
    r.mem.RamLen = 0x20;
    putCodeWord(r.code, 0, 0x80001111);
    putCodeWord(r.code, 4, 0xB0000005);
    r.mem.mnuAXpnd_Click();
    EXPECT_TRUE(r.run.CodeDirty);
    EXPECT_EQ(r.run.DnLdEnd, 0x20);
    EXPECT_THAT(r.ram(0x3C00, 4), ElementsAre(0x80001111u, N, 0xB000000Bu, N));
    r.mem.mnuAXpnd_Click();
    EXPECT_THAT(r.sim.ui.messages, ElementsAre("Code is alredy expanded"));
    // Compact marks the code too, so the next step runs what the listing shows.
    r.run.CodeDirty = false;
    r.run.DnLdEnd = 0;
    r.mem.mnuAComp_Click();
    EXPECT_TRUE(r.run.CodeDirty);
    EXPECT_EQ(r.run.DnLdEnd, 0x10);
    EXPECT_THAT(r.ram(0x3C00, 2), ElementsAre(0x80001111u, 0xB0000005u));
    EXPECT_EQ(r.debuggerRedraws, 2);
    putCodeWord(r.code, 4, 0x80002222);
    r.mem.mnuAComp_Click();
    EXPECT_EQ(r.sim.ui.messages.back(), "Code on odd adresses found; compact manually !");
}

TEST(CodeMemWindow, ExpandBeforeTheWindowWasOpenedUsesTheDefaultView) {
    Rig r;
    ASSERT_EQ(r.mem.RamStart, 0);
    putCodeWord(r.code, 0, 0x80001111);
    putCodeWord(r.code, 0x100, 0x80002222);
    r.mem.mnuAXpnd_Click();
    EXPECT_THAT(r.ram(0x3C00, 2), ElementsAre(0x80001111u, N));
    EXPECT_EQ(r.ram(0x3D00, 1)[0], 0x80002222u);
    EXPECT_EQ(r.run.DnLdEnd, 0x100);
}

TEST(CodeFilesOverSim, LoadedCodeReachesTheTargetAndSavedDumpsRoundTrip) {
    Rig r;
    TempDir dir;
    r.mem.formLoad();
    {
        std::ofstream f(dir.file("b.LCD"), std::ios::binary);
        f << "// two blocks\r\n0x3C00 0000ABCD 11223344\r\n0x3C40 01020304 05060708\r\n";
    }
    r.mem.mnuLLCode_Click(dir.file("b.LCD"));
    EXPECT_THAT(r.targetRam(0x3C00, 2), ElementsAre(0x0000ABCDu, 0x11223344u));
    EXPECT_THAT(r.targetRam(0x3C40, 2), ElementsAre(0x01020304u, 0x05060708u));
    EXPECT_EQ(r.debuggerRedraws, 1);

    r.mem.shown = true;
    r.mem.mnuSD_Click(dir.file("d.LHC"));
    const auto saved = r.code;
    std::fill(r.code.begin(), r.code.end(), 0);
    r.mem.mnuLDump_Click(dir.file("d.LHC"));
    // The view's 100h bytes, and nothing after them.
    auto want = saved;
    std::fill(want.begin() + 0x100, want.end(), 0);
    EXPECT_EQ(r.code, want);
    std::array<uint8_t, 1024> back{};
    r.sim.link.UpLdRamCode(back);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 0x100, saved.begin()));
    std::ifstream in(dir.file("d.LHC"), std::ios::binary);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "//KIV_Debugger 0.78 LEA Hex Code Dump\r");

    // A cancelled dialog changes nothing.
    r.mem.mnuLDump_Click("");
    r.mem.mnuLLCode_Click("");
    EXPECT_TRUE(r.sim.ui.messages.empty());
}

// The target has none of the access routines yet (as one connected since
// the window opened): the load sends them before the code.
TEST(CodeFilesOverSim, FormatErrorIsShownAndTheWindowsRefreshed) {
    Rig r;
    TempDir dir;
    {
        std::ofstream f(dir.file("e.LCD"), std::ios::binary);
        f << "/c\r\n0x3C00 11111111\r\n3C40 22222222\r\n";
    }
    r.mem.mnuLLCode_Click(dir.file("e.LCD"));
    EXPECT_THAT(r.sim.ui.messages, ElementsAre("Format Error at:Line 3"));
    EXPECT_THAT(r.targetRam(0x3C00, 1), ElementsAre(0x11111111u));
    EXPECT_EQ(r.debuggerRedraws, 1);
}

// Both loaders refuse a directory, an empty, a binary or a 3 GiB file with
// one box naming it; the code image stays and memory does not grow.
TEST(CodeFilesOverSim, LoadersRefuseFilesNoCodeFileIs) {
    for (const test::BadFile& bad : test::badFiles()) {
        for (const bool block : {false, true}) {
            SCOPED_TRACE(std::string(bad.kind) + (block ? " block code" : " hex dump"));
            Rig r;
            TempDir dir;
            r.code.fill(0x5A);
            const std::string path = test::makeBadFile(dir, bad.kind);
            const long before = test::peakKiB();
            if (block) r.mem.mnuLLCode_Click(path);
            else r.mem.mnuLDump_Click(path);
            EXPECT_LT(test::peakKiB() - before, 64 * 1024);
            ASSERT_EQ(r.sim.ui.messages.size(), 1U);
            EXPECT_NE(r.sim.ui.messages[0].find(path), std::string::npos) << r.sim.ui.messages[0];
            EXPECT_NE(r.sim.ui.messages[0].find(bad.says), std::string::npos) << r.sim.ui.messages[0];
            EXPECT_EQ(r.code[0], 0x5A);
        }
    }
}

TEST(CodeFilesOverSim, WideListingOfTheSelectedCommand) {
    Rig r;
    TempDir dir;
    r.sim.link.DnLdAccFkt();
    r.sim.link.UpLdRamCode(r.code);
    r.mem.mnuSW_Click(dir.file("w.LCW"));
    std::ifstream in(dir.file("w.LCW"), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    EXPECT_TRUE(text.starts_with("KIV_Debugger 0.78 LEA Program_Wide\r\nFilename: ")) << text;
    EXPECT_NE(text.find("\r\n 0x3C00:F00  0x"), std::string::npos) << text;
    // The listing ends with the command's BRK line.
    const auto last = text.rfind("\r\n", text.size() - 3);
    EXPECT_NE(text.substr(last).find("BRK"), std::string::npos) << text;
}

}  // namespace
