// Code editing at the cursor: insert, replace and delete in normal and
// suppressed listings, Auto_LF, the clip list, DnLdEnd, and the refusals of
// edits that would reach outside the code image.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "assembler/CodeEdit.h"
#include "support/RecordingUi.h"

using namespace kiv;
using namespace kiv::assembler;

namespace {

constexpr uint32_t kNew = 0x80001234;

struct Ui : test::RecordingUi {
    void pump() override {}
};

struct Rig {
    Ui ui;
    std::array<uint8_t, 1024> img{};
    int16_t DnLdEnd = 0;
    CodeEditor ed{ui};
    EditScope scope(uint16_t start = 0x3C00, bool suppr = false, int optSiz = 0) {
        return EditScope{img, start, suppr, optSiz, DnLdEnd};
    }
    // Word k of the image holds k + 1 (suppressed layouts: fillers at odd words).
    explicit Rig(bool expanded = false) {
        for (int k = 0; k < 256; ++k) put(4 * k, expanded && k % 2 ? kFillerWord : static_cast<uint32_t>(k + 1));
    }
    uint32_t at(int p) const {
        const auto k = static_cast<size_t>(p);
        return uint32_t{img[k]} | uint32_t{img[k + 1]} << 8 | uint32_t{img[k + 2]} << 16 | uint32_t{img[k + 3]} << 24;
    }
    void put(int p, uint32_t w) {
        for (size_t k = 0; k < 4; ++k) img[static_cast<size_t>(p) + k] = static_cast<uint8_t>(w >> (8 * k));
    }
};

}  // namespace

TEST(CodeEdit, NormalModeAtTheLastRowBeforeTheEditEnd) {
    Rig r;
    auto s = r.scope();  // E = 128
    r.ed.row = 31;       // i = 124
    ASSERT_TRUE(r.ed.Insert(s, 0x8000, 0x1234));
    EXPECT_EQ(r.at(124), kNew);
    EXPECT_EQ(r.at(120), 31U);   // nothing before the cursor moved
    EXPECT_EQ(r.at(128), 33U);   // nor anything at or beyond E
    ASSERT_TRUE(r.ed.Delete(s));
    EXPECT_EQ(r.at(124), kBrkWord);
    EXPECT_EQ(r.at(128), 33U);
    EXPECT_EQ(r.DnLdEnd, 128);
}

TEST(CodeEdit, NormalModeAtRowZeroMovesTheWordsBelowTheEditEnd) {
    Rig r;
    auto s = r.scope();
    ASSERT_TRUE(r.ed.Insert(s, 0x8000, 0x1234));
    EXPECT_EQ(r.at(0), kNew);
    for (int k = 1; k < 32; ++k) EXPECT_EQ(r.at(4 * k), static_cast<uint32_t>(k)) << k;  // 31 words up; word 32 lost
    EXPECT_EQ(r.at(128), 33U);
    ASSERT_TRUE(r.ed.Delete(s));
    for (int k = 0; k < 31; ++k) EXPECT_EQ(r.at(4 * k), static_cast<uint32_t>(k == 0 ? 1 : k + 1)) << k;
    EXPECT_EQ(r.at(124), kBrkWord);
    EXPECT_EQ(r.at(128), 33U);
}

TEST(CodeEdit, SuppressedModeMovesInstructionFillerPairs) {
    Rig r(true);  // instructions at even words (values 1, 3, 5, ...), fillers between
    auto s = r.scope(0x3C00, true);
    ASSERT_TRUE(r.ed.Insert(s, 0x8000, 0x1234));
    EXPECT_EQ(r.at(0), kNew);
    EXPECT_EQ(r.at(4), kFillerWord);
    for (int p = 8; p < 128; p += 8) {
        EXPECT_EQ(r.at(p), static_cast<uint32_t>((p - 8) / 4 + 1)) << p;  // pairs 0..119 now at 8..127
        EXPECT_EQ(r.at(p + 4), kFillerWord) << p + 4;
    }
    EXPECT_EQ(r.at(128), 33U);
    ASSERT_TRUE(r.ed.Delete(s));
    for (int p = 0; p < 120; p += 8) EXPECT_EQ(r.at(p), static_cast<uint32_t>(p / 4 + 1)) << p;
    EXPECT_EQ(r.at(120), kBrkWord);
    EXPECT_EQ(r.at(124), kFillerWord);
}

TEST(CodeEdit, SuppressedModeKeepsPairsWhenTheImageEndCutsTheLastOne) {
    Rig r(true);
    auto s = r.scope(0x3F04, true, 3);  // E = 1024: the last word is no pair's start
    r.put(1020, 0xABCDEF01);
    ASSERT_TRUE(r.ed.Insert(s, 0x8000, 0x1234));
    EXPECT_EQ(r.at(0x304), kNew);
    for (int p = 0x30C; p < 1020; p += 8) EXPECT_EQ(r.at(p + 4), p + 4 == 1020 ? 0xABCDEF01 : kFillerWord) << p;
    EXPECT_EQ(r.at(1020), 0xABCDEF01U);  // the word outside the pairs stays
}

TEST(CodeEdit, AutoLfMovesToTheNextRowOnlyBelowTheEditEnd) {
    Rig r;
    auto s = r.scope();
    r.ed.chkAutoLF = true;
    ASSERT_TRUE(r.ed.Insert(s, 0x8000, 0x1234));
    EXPECT_TRUE(r.ed.movedToNextRow());
    EXPECT_EQ(r.ed.row, 1);
    EXPECT_EQ(r.ed.cAOld, "old instruction @0x:F01:");
    r.ed.row = 31;
    ASSERT_TRUE(r.ed.Insert(s, 0x8000, 0x1234));
    EXPECT_FALSE(r.ed.movedToNextRow());
    EXPECT_EQ(r.ed.row, 31);
    r.ed.row = 30;
    ASSERT_TRUE(r.ed.Replace(s, 0xB080, 0));
    EXPECT_EQ(r.ed.row, 31);
    ASSERT_TRUE(r.ed.Delete(s));  // delete never moves the cursor
    EXPECT_EQ(r.ed.row, 31);
}

TEST(CodeEdit, PickAppendsTheWordUnderTheCursorToTheClipList) {
    Rig r;
    r.put(8, kBrkWord);
    auto s = r.scope();
    r.ed.row = 2;
    EXPECT_EQ(r.ed.Pick(s), "BRK");
    ASSERT_EQ(r.ed.cmbClip.size(), 1U);
    EXPECT_EQ(r.ed.cmbClip[0], "0xB0800000:   BRK");
    EXPECT_EQ(r.ed.clipIndex, 0);
    EXPECT_EQ(r.ed.cAOld, "old instruction @0x:F02:");
    EXPECT_EQ(r.ed.lblCaODis, "BRK");
}

TEST(CodeEdit, ClipListInsertsAndReplacesOnlyASelectedEntry) {
    Rig r;
    auto s = r.scope();
    r.ed.Put2Clip(0x8000, 0x1234);
    r.ed.Put2Clip(0xB080, 0x0000);
    EXPECT_EQ(r.ed.cmbClip[0], "0x80001234:   MOVE.W  #0x1234,IR0");
    EXPECT_FALSE(r.ed.InsClip(s));  // nothing selected
    r.ed.clipIndex = 0;
    r.ed.clipText = "0x12345678:   typed";  // the edit field holds typed text
    EXPECT_FALSE(r.ed.RepClip(s));
    EXPECT_EQ(r.at(0), 1U);
    r.ed.clipText = r.ed.cmbClip[0];
    ASSERT_TRUE(r.ed.InsClip(s));
    EXPECT_EQ(r.at(0), kNew);
    EXPECT_EQ(r.at(4), 1U);
    r.ed.clipIndex = 1;
    r.ed.clipText = r.ed.cmbClip[1];
    ASSERT_TRUE(r.ed.RepClip(s));
    EXPECT_EQ(r.at(0), kBrkWord);
    r.ed.RemClip();
    EXPECT_EQ(r.ed.cmbClip.size(), 1U);
    r.ed.RemClip();  // no selection left: nothing
    EXPECT_EQ(r.ed.cmbClip.size(), 1U);
    r.ed.ClrClip();
    EXPECT_TRUE(r.ed.cmbClip.empty());
    EXPECT_TRUE(r.ui.messages.empty());
}

TEST(CodeEdit, DnLdEndCoversEveryWordWrittenAlsoBeyondTheEditEnd) {
    Rig r;
    r.DnLdEnd = 0;
    auto s = r.scope(0x3C40);  // E = 40h + 128 = C0h
    r.ed.row = 40;             // i = 40h + 160 = E0h: beyond E
    ASSERT_TRUE(r.ed.Replace(s, 0x8000, 0x1234));
    EXPECT_EQ(r.at(0xE0), kNew);
    EXPECT_EQ(r.DnLdEnd, 0xE4);
    r.ed.row = 41;
    ASSERT_TRUE(r.ed.Delete(s));  // beyond E: BRK at the cursor, nothing moved
    EXPECT_EQ(r.at(0xE4), kBrkWord);
    EXPECT_EQ(r.at(0xE8), static_cast<uint32_t>(0xE8 / 4 + 1));
    EXPECT_EQ(r.DnLdEnd, 0xE8);
    r.ed.row = 0;
    ASSERT_TRUE(r.ed.Replace(s, 0, 0));
    EXPECT_EQ(r.DnLdEnd, 0xE8);  // never lowered
}

TEST(CodeEdit, EditsReachingOutsideTheImageAreRefusedWithAMessage) {
    struct Case {
        const char* name;
        uint16_t start;
        bool suppr;
        int row;
        int op;  // 0 delete, 1 pick, 2 insert
        const char* says;
    };
    for (const Case& c : {Case{"delete at the last word, suppressed", 0x3FFC, true, 0, 0, "Delete at 0x3FFC: the word lies outside"},
                          Case{"pick beyond the image", 0x3F00, true, 63, 1, "Pick at 0x40F8: the word lies outside"},
                          Case{"insert beyond the image", 0x3F00, false, 64, 2, "Insert at 0x4000"},
                          Case{"no command selected", 0x0000, false, 0, 2, "Insert: no command of LEA code RAM is selected"}}) {
        Rig r;
        const auto before = r.img;
        auto s = r.scope(c.start, c.suppr, 3);
        r.ed.row = c.row;
        const bool done = c.op == 0 ? r.ed.Delete(s) : c.op == 1 ? !r.ed.Pick(s).empty() : r.ed.Insert(s, 0x8000, 0x1234);
        EXPECT_FALSE(done) << c.name;
        EXPECT_EQ(r.img, before) << c.name;
        EXPECT_TRUE(r.ed.cmbClip.empty()) << c.name;
        EXPECT_EQ(r.DnLdEnd, 0) << c.name;
        ASSERT_EQ(r.ui.messages.size(), 1U) << c.name;
        EXPECT_EQ(r.ui.messages[0].rfind(c.says, 0), 0U) << c.name << ": " << r.ui.messages[0];
    }
    Rig r;  // the last word itself can be deleted in normal mode
    auto s = r.scope(0x3FFC, false, 3);
    ASSERT_TRUE(r.ed.Delete(s));
    EXPECT_EQ(r.at(1020), kBrkWord);
    EXPECT_EQ(r.DnLdEnd, 1024);
}

// Breakpoints follow the words they mark through Insert and Delete, in both
// listing modes and wherever the cursor stands; the one on a deleted word,
// or on the word pushed past the edit end, goes; a word inserted has none.
TEST(CodeEdit, BreakpointsFollowTheWordsTheyMark) {
    struct Case {
        bool suppr;
        int row;
        bool insert;
    };
    const Case cases[] = {{false, 0, true}, {false, 0, false}, {false, 5, true},  {false, 5, false},
                          {false, 31, true}, {false, 31, false}, {false, 40, true}, {false, 40, false},
                          {true, 0, true},  {true, 0, false},  {true, 7, true},   {true, 7, false},
                          {true, 15, true}, {true, 15, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.insert ? "Insert" : "Delete") + (c.suppr ? " suppressed" : "") + " at row " +
                     std::to_string(c.row));
        Rig r(c.suppr);  // every instruction word is unique: k + 1
        std::set<uint16_t> bps;
        for (int k = 0; k < 256; k += c.suppr ? 2 : 1) bps.insert(static_cast<uint16_t>(0x3C00 + 4 * k));
        const auto marked = [&] {
            std::set<uint32_t> words;
            for (uint16_t a : bps) words.insert(r.at(a - 0x3C00));
            return words;
        };
        const std::set<uint32_t> before = marked();
        auto s = r.scope(0x3C00, c.suppr);
        s.Breakpoints = &bps;
        r.ed.row = c.row;
        ASSERT_TRUE(c.insert ? r.ed.Insert(s, 0x8000, 0x1234) : r.ed.Delete(s));
        const std::set<uint32_t> after = marked();
        EXPECT_EQ(after.size(), bps.size());  // no two marks on one word
        std::set<uint32_t> present;
        for (int p = 0; p < 1024; p += 4) present.insert(r.at(p));
        for (uint32_t w : before) EXPECT_EQ(after.count(w), present.count(w)) << "word " << w;
        // Beyond the edit end an insert overwrites the word as Replace does:
        // the row keeps its breakpoint.
        const bool beyond = 4 * c.row * (c.suppr ? 2 : 1) >= 128;
        EXPECT_EQ(after.count(kNew), c.insert && beyond ? 1U : 0U);
        EXPECT_FALSE(after.count(kBrkWord));
    }
}

// An Insert or Delete that would move the instruction an open debug run
// executes next asks first; No changes nothing. Edits behind the PC, and
// edits while no run is open, do not ask.
TEST(CodeEdit, MovingTheCodeUnderTheRunsPcAsksFirst) {
    Rig r;
    auto s = r.scope();  // E = 128
    s.RunPcAdr = 0x3C18;
    const auto before = r.img;
    r.ui.answerYes = false;
    r.ed.row = 2;
    EXPECT_FALSE(r.ed.Delete(s));
    EXPECT_FALSE(r.ed.Insert(s, 0x8000, 0x1234));
    EXPECT_EQ(r.img, before);
    EXPECT_EQ(r.ui.questions.size(), 2U);
    EXPECT_EQ(r.ui.questions[0], "Delete at 0x3C08 moves the code under the PC (0x3C18): the debug run would go on with "
                                 "another instruction. Delete anyway?");
    r.ed.row = 6;  // deleting the instruction at the PC itself
    EXPECT_FALSE(r.ed.Delete(s));
    EXPECT_EQ(r.ui.questions.size(), 3U);
    r.ed.row = 7;  // behind the PC: nothing under it moves
    EXPECT_TRUE(r.ed.Delete(s));
    EXPECT_EQ(r.ui.questions.size(), 3U);
    r.ui.answerYes = true;
    r.ed.row = 2;
    EXPECT_TRUE(r.ed.Delete(s));
    EXPECT_EQ(r.at(8), 4U);  // word 3 moved up
    s.RunPcAdr = 0;  // no run open
    EXPECT_TRUE(r.ed.Insert(s, 0x8000, 0x1234));
    EXPECT_EQ(r.ui.questions.size(), 4U);
}
