// The Lea Code Memory window's model: ROM listing, RAM grid and view, the
// copies from ROM, word editing, the ROM upload, Expand and Compact, and the
// code files, on the simulated target in virtual time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/LeaDef.h"
#include "debugger/DebugRun.h"
#include "memory/LeaCodeMem.h"
#include "memory/LeaCodeXpnd.h"
#include "sim/LeaRom.h"
#include "support/BadFiles.h"
#include "support/QuietDebugView.h"
#include "support/SimRig.h"
#include "support/TempDir.h"
#include "text/Hex.h"

using namespace kiv;
using namespace kiv::memory;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

constexpr uint32_t N = kNopWord;
constexpr uint32_t E = 0xFFFFFFFF;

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

// The debugger's listing and the code RAM grid as the model redraws them.
struct ListingView : test::QuietDebugView {
    int listings = 0, commandLists = 0;
    void dispCode() override { ++listings; }
    void commandListChanged() override { ++commandLists; }
};
struct GridView : LeaCodeMemView {
    int grids = 0;
    void DispLeaRom() override {}
    void romScrolled() override {}
    void DispLeaRam() override { ++grids; }
};

struct Rig {
    test::SimRig sim;
    std::array<uint8_t, 1024> code{};
    CodeImage img{code};
    std::array<uint8_t, 12288> rom{};
    link::LeaCmdTable labels;
    debugger::DebugSettings settings;
    debugger::DebugRun run{sim.link, sim.ui, img, settings};
    LeaCodeMem mem{sim.link, sim.ui, img, rom, labels};
    ListingView listing;
    GridView grid;
    int debuggerRedraws = 0;

    Rig() {
        code.fill(0xFF);  // empty, as code RAM is where nothing was written
        mem.setDebugRun(&run);
        mem.refreshDebugger = [this] { ++debuggerRedraws; };
        listing.run = &run;
        run.setView(&listing);
        mem.setView(&grid);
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
    // The target's code RAM as it is, without the link.
    std::vector<uint32_t> device(uint16_t adr, size_t n) {
        const auto ram = sim.device().leaCodeRam();
        std::vector<uint32_t> w;
        for (size_t k = 0; k < n; ++k) w.push_back(codeWord(ram, adr - 0x3C00 + 4 * k));
        return w;
    }
    void putDevice(uint16_t adr, const std::vector<uint32_t>& words) {
        for (size_t k = 0; k < words.size(); ++k) putCodeWord(sim.device().leaCodeRam(), adr - 0x3C00 + 4 * k, words[k]);
    }
    // A distinct word in every place of the target's code RAM, read into
    // LeaCodeImg by the window's first opening.
    void distinctCodeOpened() {
        for (uint16_t a = 0x3C00; a < 0x4000; a = static_cast<uint16_t>(a + 4)) putDevice(a, {0x80000000u + a});
        mem.formLoad();
    }
};

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each command from its own start up to the next label's start, the last
// one to the end of the image, so that an address lands on its line.
TEST(RomListing, EachCommandFromItsOwnStartToTheNextLabelUnderItsHeader) {
    std::vector<uint8_t> rom(12288);
    for (size_t i = 0; i < rom.size(); i += 4) putCodeWord(rom, i, static_cast<uint32_t>(i));
    // Out of ROM order: B lies before A.
    const auto t = table({{"A", 0x10, "first"}, {"B", 0x04, "second"}, {"C", 0x20, "last"}});
    const auto lines = romListing(t, rom);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "A   first");
    // A: 200h up to C's start 400h, 16 lines.
    EXPECT_EQ(lines[2], "0x0200 00000200 00000204 00000208 0000020C 00000210 00000214 00000218 0000021C");
    EXPECT_EQ(lines[17].substr(0, 6), "0x03E0");
    EXPECT_EQ(lines[18], "");
    EXPECT_EQ(lines[19], "B   second");
    EXPECT_EQ(lines[20].substr(0, 6), "0x0080");
    EXPECT_EQ(lines[31].substr(0, 6), "0x01E0");
    EXPECT_EQ(lines[32], "");
    EXPECT_EQ(lines[33], "C   last");
    EXPECT_EQ(lines[34].substr(0, 6), "0x0400");
    // C, the last, runs to the end of the image.
    EXPECT_EQ(lines.back(), "0x2FE0 00002FE0 00002FE4 00002FE8 00002FEC 00002FF0 00002FF4 00002FF8 00002FFC");
    EXPECT_EQ(lines.size(), 34u + (0x3000 - 0x400) / 32);
}

TEST(RomListing, ACommandEndsWhereTheNextOneStartsAndTheListHasAtMost384CodeLines) {
    std::vector<uint8_t> rom(12288);
    const auto close = romListing(table({{"A", 0x10, ""}, {"B", 0x11, ""}}), rom);
    EXPECT_EQ(close[2].substr(0, 6), "0x0200");
    EXPECT_EQ(close[3], "");
    EXPECT_EQ(close[5].substr(0, 6), "0x0220");
    EXPECT_EQ(std::count_if(close.begin(), close.end(), [](const auto& l) { return l.starts_with("0x"); }),
              1 + (0x3000 - 0x220) / 32);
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
    // Beyond the last label: its code runs to the end of the image.
    r.mem.cmbRomStart_Enter("FFFF");
    EXPECT_EQ(r.mem.romLines()[static_cast<size_t>(r.mem.romTop())].substr(0, 6), "0x2FE0");
}

TEST(RomListing, CopySourcePassesOverEveryLineThatIsNotCode) {
    Rig r;
    r.labels = table({{"LEA_A", 0x10, "a"}, {"LEA_B", 0x04, "b"}});
    r.mem.DispLeaRom();
    for (int top : {0, 1}) {
        r.mem.setRomTop(top);
        EXPECT_EQ(r.mem.copySource(), 0x200) << top;
    }
    r.mem.setRomTop(369);  // the last line of A, then the blank and B's header
    EXPECT_EQ(r.mem.copySource(), 0x2FE0);
    r.mem.setRomTop(370);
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

TEST(CodeMemWindow, ExpandAndCompactChangeOnlyThePcImageUntilTheNextDownload) {
    Rig r;
    r.mem.formLoad();
    r.mem.RamStart = 0x3C00;
    r.mem.RamLen = 0x20;
    for (size_t i = 0; i < 32; i += 4) r.img.putWord(i, i == 0 ? 0x80001111 : i == 4 ? 0xB0000005 : E);
    r.img.sent({0, 32});
    const auto target = r.device(0x3C00, 8);
    r.mem.mnuAXpnd_Click();
    EXPECT_THAT(r.ram(0x3C00, 4), ElementsAre(0x80001111u, N, 0xB000000Bu, N));
    EXPECT_EQ(r.device(0x3C00, 8), target);
    EXPECT_EQ(r.img.pending(), (CodeRange{4, 0x1D}));  // up to the last filler's low byte
    r.mem.mnuAXpnd_Click();
    EXPECT_THAT(r.sim.ui.messages, ElementsAre("Code is alredy expanded"));
    r.mem.mnuAComp_Click();
    EXPECT_THAT(r.ram(0x3C00, 8), ElementsAre(0x80001111u, 0xB0000005u, E, E, E, E, E, E));
    putCodeWord(r.code, 4, 0x80002222);
    r.mem.mnuAComp_Click();
    EXPECT_EQ(r.sim.ui.messages.back(), "Code on odd adresses found; compact manually !");
    EXPECT_THAT(r.sim.ui.logs.back(), ::testing::HasSubstr("the odd word at 0x3C04 holds code (80002222)"));
}

// A LOOP whose expanded length does not fit keeps its length, and the event
// log names it, for Expand and Expand2Ram alike.
TEST(CodeMemWindow, ALoopThatCannotBeLengthenedIsNamedInTheLog) {
    const std::string note = "LOOP at 0x3C08 keeps its length 8000h: the expanded length 2L+1 does not fit 16 bits";
    Rig r;
    r.mem.formLoad();
    r.mem.RamLen = 0x20;
    for (size_t i = 0; i < 32; i += 4) r.img.putWord(i, i == 0 ? 0x80001111 : i == 4 ? 0xB0008000 : E);
    r.mem.mnuAXpnd_Click();
    EXPECT_THAT(r.ram(0x3C00, 4), ElementsAre(0x80001111u, N, 0xB0008000u, N));
    EXPECT_THAT(r.sim.ui.logs, ::testing::Contains(::testing::HasSubstr("Expand: " + note)));
    EXPECT_TRUE(r.sim.ui.messages.empty());

    r.labels = table({{"LEA_A", 0x10, "a"}});
    r.mem.DispLeaRom();
    r.romWords(0x200, {0x80001111, 0xB0008000, 0xB0800000});
    r.mem.btnExp2Ram_Click();
    EXPECT_THAT(r.targetRam(0x3C00, 4), ElementsAre(0x80001111u, N, 0xB0008000u, N));
    EXPECT_THAT(r.sim.ui.logs, ::testing::Contains(::testing::HasSubstr("Expand2Ram: " + note)));
}

// Compact after Expand2Ram and a ROM instruction typed onto an odd word: the
// word is code, so Compact refuses, in LeaCodeImg and on the target alike.
TEST(CodeMemWindow, CompactKeepsARomInstructionOnAnOddWord) {
    Rig r;
    r.mem.formLoad();
    r.labels = table({{"LEA_A", 0x10, "a"}});
    r.mem.DispLeaRom();
    r.romWords(0x200, {0x80000001, 0x81800008, 0xB0800000});
    r.mem.RamLen = 0x20;
    r.mem.btnExp2Ram_Click();
    ASSERT_TRUE(r.mem.grid_MouseUp(LeaCodeMem::kWordX + LeaCodeMem::kWordDx + 10, LeaCodeMem::kRowY + 10));
    ASSERT_TRUE(r.mem.txtLRamWr_Enter("7FFFF250"));
    const auto before = r.code;
    r.mem.mnuAComp_Click();
    EXPECT_EQ(r.sim.ui.messages.back(), "Code on odd adresses found; compact manually !");
    EXPECT_EQ(r.code, before);
    EXPECT_THAT(r.device(0x3C00, 4), ElementsAre(0x80000001u, 0x7FFFF250u, 0x81800008u, N));
}

// A 40-word command ending in BRK at 3C9Ch under the default view: Expand
// refuses instead of cutting it off, and says how long a view holds it.
TEST(CodeMemWindow, ExpandRefusesToCutACommandShort) {
    Rig r;
    std::vector<uint32_t> cmd(39, 0x80001234);
    cmd.push_back(0xB0800000);
    r.putDevice(0x3C00, cmd);
    r.mem.formLoad();
    const auto before = r.code;
    r.mem.mnuAXpnd_Click();
    ASSERT_EQ(r.sim.ui.messages.size(), 1u);
    EXPECT_THAT(r.sim.ui.messages[0], ::testing::HasSubstr("0x3C80"));
    EXPECT_THAT(r.sim.ui.messages[0], ::testing::HasSubstr("length of 140 (hex)"));
    EXPECT_EQ(r.code, before);
    EXPECT_TRUE(r.img.pending().empty());
    ASSERT_TRUE(r.mem.cmbCRamLen_Enter("140"));
    r.mem.mnuAXpnd_Click();
    EXPECT_THAT(r.ram(0x3D38, 3), ElementsAre(0xB0800000u, N, E));
}

TEST(CodeMemWindow, ExpandBeforeTheWindowWasOpenedUsesTheDefaultView) {
    Rig r;
    ASSERT_EQ(r.mem.RamStart, 0);
    putCodeWord(r.code, 0, 0x80001111);
    putCodeWord(r.code, 4, 0x80001112);
    putCodeWord(r.code, 0x100, 0x80002222);
    r.mem.mnuAXpnd_Click();
    EXPECT_THAT(r.ram(0x3C00, 4), ElementsAre(0x80001111u, N, 0x80001112u, N));
    EXPECT_EQ(r.ram(0x3D00, 1)[0], 0x80002222u);
    EXPECT_EQ(r.img.pending(), (CodeRange{4, 0xFD}));
}

// The first opening of the window while LeaCodeImg holds changes the target
// has not received: they stay, and the log says so; Refresh asks first.
TEST(CodeMemWindow, OpeningKeepsChangesTheTargetHasNotReceived) {
    Rig r;
    r.sim.link.DnLdAccFkt();
    memory::uploadCodeRam(r.sim.link, r.img);
    const std::vector<uint32_t> sample = r.device(0x3C00, 4);
    r.mem.mnuAXpnd_Click();
    const auto expanded = r.code;
    ASSERT_NE(r.ram(0x3C00, 4), sample);
    r.mem.formLoad();
    EXPECT_EQ(r.code, expanded);
    EXPECT_THAT(r.sim.ui.logs, ::testing::Contains(::testing::HasSubstr(
                                   "the code at 0x3C04..0x3CFC has changes the target has not received yet; they are kept")));
    // Refresh: No keeps them, Yes reads the target's code.
    r.sim.ui.answerYes = false;
    r.mem.btnCRamRef_Click();
    ASSERT_EQ(r.sim.ui.questions.size(), 1u);
    EXPECT_THAT(r.sim.ui.questions[0], ::testing::HasSubstr("0x3C04..0x3CFC"));
    EXPECT_EQ(r.code, expanded);
    r.sim.ui.answerYes = true;
    r.mem.btnCRamRef_Click();
    EXPECT_EQ(r.ram(0x3C00, 4), sample);
    EXPECT_TRUE(r.img.pending().empty());
    // Nothing pending: Refresh asks nothing.
    r.mem.btnCRamRef_Click();
    EXPECT_EQ(r.sim.ui.questions.size(), 2u);
}

// A change below the selected command reaches the target with the next
// download, not only the command's own range.
TEST(CodeMemWindow, ChangesBelowTheSelectedCommandAreDownloaded) {
    Rig r;
    r.mem.formLoad();
    r.run.CmdStartAdr = 0x3D00;
    r.mem.mnuAXpnd_Click();  // the sample command at 3C00h
    const auto want = r.ram(0x3C00, 64);
    ASSERT_NE(r.device(0x3C00, 64), want);
    r.run.btnStart_Click();
    EXPECT_EQ(r.device(0x3C00, 64), want);
    EXPECT_TRUE(r.img.pending().empty());
}

// One change notice: the grid and the debugger's listing redraw whoever
// changed the code; the grid marks the words the target has not received.
TEST(CodeMemWindow, EveryViewOfTheCodeRedrawsOnEveryChange) {
    Rig r;
    r.mem.formLoad();
    r.mem.shown = true;
    const int listings = r.listing.listings, grids = r.grid.grids;
    // A word typed into the grid: the listing and its command list redraw.
    ASSERT_TRUE(r.mem.grid_MouseUp(LeaCodeMem::kWordX + 10, LeaCodeMem::kRowY + 10));
    ASSERT_TRUE(r.mem.txtLRamWr_Enter("B0800000"));
    EXPECT_GT(r.listing.listings, listings);
    EXPECT_GT(r.listing.commandLists, 0);
    // Refresh reads the target's code back: unchanged, nothing to redraw in
    // the listing; a target that changed meanwhile redraws it.
    const int afterEdit = r.listing.listings;
    r.putDevice(0x3C00, {0x80004321});
    r.mem.btnCRamRef_Click();
    EXPECT_GT(r.listing.listings, afterEdit);
    // An edit of the image by another window (the assembler) redraws the
    // grid, marked as not on the target until a download sends it.
    const int beforeEdit = r.grid.grids;
    r.img.putWord(8, 0x80005678);
    EXPECT_GT(r.grid.grids, beforeEdit);
    EXPECT_THAT(r.mem.ramRows()[0].pending, ElementsAre(false, false, true, false, false, false, false, false));
    const int beforeDownload = r.grid.grids;
    r.run.btnStart_Click();
    EXPECT_GT(r.grid.grids, beforeDownload);
    EXPECT_THAT(r.mem.ramRows()[0].pending, ::testing::Each(false));
    EXPECT_EQ(r.device(0x3C08, 1)[0], 0x80005678u);
    EXPECT_GT(r.grid.grids, grids);
}

TEST(CodeFilesOverSim, LoadedBlockCodeReachesTheTarget) {
    Rig r;
    TempDir dir;
    r.mem.formLoad();
    {
        std::ofstream f(dir.file("b.LCD"), std::ios::binary);
        f << "// two blocks\r\n0x3C00 0000ABCD 11223344\r\n0x3C40 01020304 05060708\r\n";
    }
    r.mem.mnuLLCode_Click(dir.file("b.LCD"));
    EXPECT_EQ(r.sim.ui.logs.back(), "09:30:00: Loaded " + dir.file("b.LCD") + ": 4 words in 0x3C00..0x3C47");
    EXPECT_THAT(r.device(0x3C00, 2), ElementsAre(0x0000ABCDu, 0x11223344u));
    EXPECT_THAT(r.device(0x3C40, 2), ElementsAre(0x01020304u, 0x05060708u));
    EXPECT_EQ(r.debuggerRedraws, 1);
    EXPECT_TRUE(r.img.pending().empty());

    // A cancelled dialog changes nothing.
    r.mem.mnuLDump_Click("");
    r.mem.mnuLLCode_Click("");
    r.mem.mnuSD_Click("");
    EXPECT_TRUE(r.sim.ui.messages.empty());
}

// Save and Load take the same range: the window's view while it is shown,
// otherwise the debugger's command and size, also after the window was
// open once. Every word saved comes back, in LeaCodeImg and on the target,
// and nothing else is written.
TEST(CodeFilesOverSim, HexDumpLoadsBackExactlyWhereItWasSaved) {
    struct Case {
        const char* name;
        bool shown;
        uint16_t start;
        const char* len;  // typed view length, or empty: the debugger's 128 bytes
        uint16_t from, to;  // the words saved and loaded: [from, to)
    };
    const Case cases[] = {
        {"window closed, command at 3D00", false, 0x3D00, "", 0x3D00, 0x3D80},
        {"window shown, its view", true, 0x3C00, "80", 0x3C00, 0x3C80},
        {"length not a multiple of 4", true, 0x3C00, "6", 0x3C00, 0x3C08},
        {"odd length near the end", true, 0x3F00, "FD", 0x3F00, 0x4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        TempDir dir;
        r.distinctCodeOpened();
        r.mem.shown = c.shown;
        r.run.CmdStartAdr = c.start;
        if (c.shown) {
            ASSERT_TRUE(r.mem.cmbRamStart_Enter(text::hexText(c.start)));
            ASSERT_TRUE(r.mem.cmbCRamLen_Enter(c.len));
        }
        const std::string path = dir.file("d.LHC");
        r.mem.mnuSD_Click(path);
        const size_t n = (c.to - c.from) / 4u;
        const std::vector<uint32_t> saved = r.ram(c.from, n);
        // The file holds those words and no other.
        const std::string text = fileText(path);
        size_t words = 0;
        for (size_t at = text.find(" 0x"); at != std::string::npos; at = text.find(" 0x", at + 1)) ++words;
        EXPECT_EQ(words, n);
        EXPECT_NE(text.find(text::hexFixed(saved.back(), 8) + ","), std::string::npos);
        const std::string range = CodeRange{c.from - 0x3C00u, c.to - 0x3C00u}.text() + " (" + std::to_string(n) +
                                  (n == 1 ? " word)" : " words)");
        EXPECT_EQ(r.sim.ui.logs.back(), "09:30:00: Saved " + path + ": " + range);

        // The saved words are overwritten on the target and in the image, then loaded back.
        r.putDevice(c.from, std::vector<uint32_t>(n, 0x12345678));
        r.img.fromTarget(r.sim.device().leaCodeRam().first<1024>(), true);
        const auto others = r.code;
        r.mem.mnuLDump_Click(path);
        EXPECT_TRUE(r.sim.ui.messages.empty()) << r.sim.ui.messages.front();
        EXPECT_EQ(r.ram(c.from, n), saved);
        EXPECT_EQ(r.device(c.from, n), saved);
        auto want = others;
        for (size_t k = 0; k < n; ++k) putCodeWord(want, c.from - 0x3C00u + 4 * k, saved[k]);
        EXPECT_EQ(r.code, want);
        EXPECT_EQ(r.device(0x3C00, 256), r.ram(0x3C00, 256));
        EXPECT_EQ(r.sim.ui.logs.back(), "09:30:00: Loaded " + path + ": " + range);
    }
}

TEST(CodeFilesOverSim, ALoadLongerThanItsRangeSaysWhatItLeftOut) {
    Rig r;
    TempDir dir;
    r.distinctCodeOpened();
    r.mem.shown = true;
    ASSERT_TRUE(r.mem.cmbCRamLen_Enter("8"));
    std::ofstream(dir.file("l.LHC"), std::ios::binary) << "  0x80000001, 0x80000002, 0x80000003,\r\n";
    r.mem.mnuLDump_Click(dir.file("l.LHC"));
    EXPECT_THAT(r.ram(0x3C00, 3), ElementsAre(0x80000001u, 0x80000002u, 0x80003C08u));
    EXPECT_THAT(r.sim.ui.logs.back(), ::testing::EndsWith(
                                          ": 0x3C00..0x3C07 (2 words); 1 word more of the file lie beyond the range "
                                          "0x3C00..0x3C07 and were not loaded"));
}

// A save that fails says so with the file and the reason, and a good file
// of that name stays as it was.
TEST(CodeFilesOverSim, FailedSavesAreReportedAndKeepTheOldFile) {
    Rig r;
    TempDir dir;
    r.distinctCodeOpened();
    r.mem.shown = true;
    const std::string good = dir.file("good.LHC");
    std::ofstream(good, std::ios::binary) << "//an older dump\r\n";
    struct Case {
        std::string path, reason;
    };
    const Case cases[] = {
        {dir.file("gone/d.LHC"), "No such file or directory"},
        {"/dev/full", "No space left on device"},
    };
    for (const Case& c : cases) {
        for (const bool wide : {false, true}) {
            r.sim.ui.messages.clear();
            if (wide) r.mem.mnuSW_Click(c.path);
            else r.mem.mnuSD_Click(c.path);
            EXPECT_THAT(r.sim.ui.messages, ElementsAre(c.path + ": cannot be written (" + c.reason + ")"));
        }
    }
    EXPECT_THAT(r.sim.ui.logs, ::testing::Not(::testing::Contains(::testing::HasSubstr("Saved "))));
    EXPECT_EQ(fileText(good), "//an older dump\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("gone")));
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

    // A damaged hex dump loads nothing: no word lands in another's place.
    std::ofstream(dir.file("e.LHC"), std::ios::binary) << "//x\r\n  0x22222222, 0x3333G333, 0x44444444,\r\n";
    const auto before = r.code;
    const auto targetBefore = r.device(0x3C00, 4);
    r.mem.mnuLDump_Click(dir.file("e.LHC"));
    EXPECT_EQ(r.sim.ui.messages.back(), "Format Error at:Line 2: '0x3333G333' is no code word (0x and 8 hex digits)");
    EXPECT_EQ(r.code, before);
    EXPECT_EQ(r.device(0x3C00, 4), targetBefore);
    // Text that is no code at all.
    std::ofstream(dir.file("notes.LHC"), std::ios::binary) << "# Notes\nNothing to load here.\n";
    r.mem.mnuLDump_Click(dir.file("notes.LHC"));
    EXPECT_EQ(r.sim.ui.messages.back(), "Format Error at:Line 2: the file holds no code word");
    EXPECT_EQ(r.code, before);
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
    memory::uploadCodeRam(r.sim.link, r.img);
    r.mem.mnuSW_Click(dir.file("w.LCW"));
    EXPECT_THAT(r.sim.ui.logs.back(), ::testing::StartsWith("09:30:00: Saved " + dir.file("w.LCW") + ": the listing from 0x3C00 ("));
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
