/*
 * Tests the register grid: its layout, the texts and colours regTexts draws, and change marks
 * against the last shown images. It also tests hit-testing with regSelectionAt, placing the entry
 * box with entryBoxFor, and storing typed values through regEntryKey and applyRegEntry. The test
 * fixtures are zeroed images and a sparse sampleDefs table, so only the bytes a test sets differ.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "debugger/RegView.h"

using namespace kiv::debugger;

namespace {

// Looks up the text drawn at one row and x position, or nullptr if there is none.
const RegText* find(const std::vector<RegText>& texts, int row, int x) {
    auto it = std::find_if(texts.begin(), texts.end(), [&](const RegText& t) { return t.row == row && t.x == x; });
    return it == texts.end() ? nullptr : &*it;
}

// The current and the last shown image of both buffers. texts() passes the current pair first and
// then the previous pair, which is the order regTexts compares them in.
struct Images {
    LeaPerImage per{}, perPrev{};
    LeaRegImage reg{}, regPrev{};
    std::vector<RegText> texts() const { return regTexts(per, reg, perPrev, regPrev); }
};

TEST(RegView, GridHasEveryCellOnceInDrawingOrder) {
    const auto& g = regGrid();
    EXPECT_EQ(g.size(), 60U);
    for (size_t k = 1; k < g.size(); ++k) {
        // Rows must ascend, and within a row a left cell must come before the right one, so a row
        // holds at most one of each.
        const bool ordered = g[k - 1].row < g[k].row || (g[k - 1].row == g[k].row && !g[k - 1].right && g[k].right);
        EXPECT_TRUE(ordered) << g[k].label;
    }
    EXPECT_EQ(g.front().label, "CMD:");
    EXPECT_EQ(g.back().label, "pCNF1:");
    EXPECT_EQ(g.back().row, 45);
}

// Field width decides the digits: 16-bit fields get 4 hex digits and 32-bit fields get 8, but PSR
// 0x05 shows as "0x5". LPTR 0x1203 shows only its low byte, "0x3". Each BA is 4 bytes, so kBA0 + 8
// is BA2. Row 13 shows it whole, and row 14 splits it into 0xBBBB at x 510 and 0xAAAA at x 1560.
TEST(RegView, ValueFormatsAndPositions) {
    Images im;
    setWord16(im.per, per::kCmd, 0x01E0);
    setWord32(im.per, per::kSrc0, 0x0B400B80);
    setWord16(im.reg, reg::kPC, 0x0F01);
    im.reg[reg::kPSR] = 0x05;
    setWord16(im.reg, reg::kLPTR, 0x1203);
    setWord32(im.reg, reg::kBA0 + 8, 0xBBBBAAAA);  // BA2
    setWord16(im.reg, reg::kL0CT, 0x0007);
    const auto t = im.texts();
    struct Want { int row, x; const char* text; };
    for (const Want& w : {Want{0, 120, "CMD:"}, Want{0, 510, "0x01E0"}, Want{1, 750, "0x0B400B80"},
                          Want{6, 510, "0x0F01"}, Want{7, 510, "0x5"}, Want{36, 150, "tCNt:"},
                          Want{36, 1620, "0x3"},  // LPTR: low byte only
                          Want{13, 510, "0xBBBBAAAA"}, Want{14, 510, "0xBBBB"}, Want{14, 1560, "0xAAAA"},
                          Want{14, 1200, "A2:.."}, Want{37, 570, "0x0007"}, Want{45, 750, "0x00000000"}}) {
        const RegText* r = find(t, w.row, w.x);
        ASSERT_NE(r, nullptr) << w.row << "/" << w.x;
        EXPECT_EQ(r->text, w.text) << w.row << "/" << w.x;
    }
}

// Each byte is compared with its last shown value. BA1 going from 0x11112222 to 0x33112222 marks
// BA1 and its high half B1, but not its low half A1, which is still 0x2222.
TEST(RegView, ChangedValuesCompareEveryByteWithTheLastShown) {
    Images im;
    setWord32(im.regPrev, reg::kBA0 + 4, 0x11112222);  // BA1 shown before
    setWord32(im.reg, reg::kBA0 + 4, 0x33112222);      // only the top byte of B1 changed
    setWord16(im.reg, reg::kAR0, 0x0100);              // high byte changed, low byte not
    const auto t = im.texts();
    EXPECT_TRUE(find(t, 11, 510)->changed);    // BA1
    EXPECT_TRUE(find(t, 12, 510)->changed);    // B1
    EXPECT_FALSE(find(t, 12, 1560)->changed);  // A1
    EXPECT_TRUE(find(t, 25, 510)->changed);    // AR0
    EXPECT_FALSE(find(t, 26, 510)->changed);   // AR1
    EXPECT_FALSE(find(t, 11, 120)->changed);   // labels never

    // Once shown, the same values are no longer marked.
    markShown(im.per, im.reg, im.perPrev, im.regPrev);
    for (const RegText& r : im.texts()) EXPECT_FALSE(r.changed) << r.text;
}

// These are the PSR values 0x00, 0x05, 0x02 and 0xFF, with the texts and colours at x 920 (Cnd)
// and x 1470 (MRI).
TEST(RegView, StatusTextsOfThePsrRow) {
    struct Want { uint8_t psr; const char* cnd; Rgb cndColor; const char* mri; Rgb mriColor; };
    for (const Want& w : {Want{0x00, "Cnd:F", kBlack, "MRI:0", kGreen}, Want{0x05, "Cnd:T", kGreen, "MRI:1", kOlive},
                          Want{0x02, "Cnd:F", kBlack, "MRI:2", kDarkRed}, Want{0xFF, "Cnd:T", kGreen, "MRI:Err", kRed}}) {
        Images im;
        im.reg[reg::kPSR] = w.psr;
        const auto t = im.texts();
        EXPECT_EQ(find(t, 7, 920)->text, w.cnd);
        EXPECT_EQ(find(t, 7, 920)->color, w.cndColor);
        EXPECT_EQ(find(t, 7, 1470)->text, w.mri);
        EXPECT_EQ(find(t, 7, 1470)->color, w.mriColor);
    }
}

// Rows start at y 900 and are 180 high. x runs from above 120 to 1199 for the left cell and from
// 1200 to 2399 for the right one. The result is 2 * row + right, so (1199, row 6) gives 12 and
// (1200, row 6) gives 13. Row 46's right cell gives 93, the last of 47 rows. The edges x 120, x
// 2400, y 900 and y 900 + 47 * 180 give -1.
TEST(RegView, PointingSelectsTheGridCell) {
    EXPECT_EQ(regSelectionAt(121, 901), 0);
    EXPECT_EQ(regSelectionAt(1199, 900 + 6 * 180 + 5), 12);  // PC
    EXPECT_EQ(regSelectionAt(1200, 900 + 6 * 180 + 5), 13);
    EXPECT_EQ(regSelectionAt(2399, 900 + 47 * 180 - 1), 93);
    EXPECT_EQ(regSelectionAt(120, 1000), -1);
    EXPECT_EQ(regSelectionAt(2400, 1000), -1);
    EXPECT_EQ(regSelectionAt(500, 900), -1);
    EXPECT_EQ(regSelectionAt(500, 900 + 47 * 180), -1);
}

// Entries not set here keep empty names and kind 0. Entry 19 has a kind but no name.
RegDefs sampleDefs() {
    RegDefs d;
    d.count = 20;
    d.entries[0] = {"CMD", "command word", 3, 510, 0, 0x48};
    d.entries[2] = {"SRC0", "", 4, 750, 0, 0x44};
    d.entries[12] = {"PC", "", 1, 510, 0, 0x60};
    d.entries[18] = {"BA0", "", 2, 510, 0, 0x14};
    d.entries[19] = {"", "", 1, 1560, 0, 0x14};
    return d;
}

// Entry 12 is row 6, so its top is 900 + 6 * 180. The 16-bit box is 690 wide and the 32-bit one
// 1200.
TEST(RegView, EntryBoxSizeAndPlace) {
    const RegDefs d = sampleDefs();
    const auto pc = entryBoxFor(d, 12);
    ASSERT_TRUE(pc);
    EXPECT_EQ(pc->left, 510);
    EXPECT_EQ(pc->top, 900 + 6 * 180);
    EXPECT_EQ(pc->width, 690);
    EXPECT_EQ(entryBoxFor(d, 2)->width, 1200);
    EXPECT_FALSE(entryBoxFor(d, 19));   // empty name
    EXPECT_FALSE(entryBoxFor(d, 1));    // no kind
    EXPECT_FALSE(entryBoxFor(d, 20));   // beyond the table
    EXPECT_FALSE(entryBoxFor(d, -1));
}

// Each character goes through regEntryKey before applyRegEntry. A 16-bit field keeps the low 16
// bits, so "12345" stores 0x2345. In these cases a 32-bit field that overflows stores 0xFFFFFFFF.
// Kinds 3 and 4 write the peripheral image and kinds 1 and 2 the register image.
TEST(RegView, EnteredValuesGoToTheirField) {
    struct Case { int entry; std::string typed; uint32_t stored; };
    for (const Case& c : {Case{12, "ffff", 0xFFFF}, Case{12, "12345", 0x2345}, Case{18, "12345", 0x12345},
                          Case{18, "1FFFFFFFF", 0xFFFFFFFF}, Case{12, "010", 0x10}, Case{12, "0F08", 0x0F08}, Case{12, "0x10", 0x10},
                          Case{18, "123456789ABCDEF01", 0xFFFFFFFF}, Case{18, "FFFFFFFFFFFFFFFF", 0xFFFFFFFF},
                          Case{0, "1E0", 0x1E0}, Case{2, "B400B80", 0x0B400B80}}) {
        LeaPerImage per{};
        LeaRegImage reg{};
        std::string typed;
        for (char ch : c.typed) typed.push_back(regEntryKey(ch));
        ASSERT_TRUE(applyRegEntry(sampleDefs(), c.entry, typed, per, reg)) << c.typed;
        uint32_t got = 0;
        switch (c.entry) {
            case 12: got = word16(reg, reg::kPC); break;
            case 18: got = word32(reg, reg::kBA0); break;
            case 0: got = word16(per, per::kCmd); break;
            case 2: got = word32(per, per::kSrc0); break;
        }
        EXPECT_EQ(got, c.stored) << c.typed;
    }
}

// No name, kind 0, an offset past LeaRegBuf, an index of count or above, and -1 are all refused
// with both images left zero.
TEST(RegView, EntriesThatEditNothingLeaveTheImages) {
    LeaPerImage per{};
    LeaRegImage reg{};
    RegDefs d = sampleDefs();
    d.entries[3] = {"BAD", "", 1, 510, 0, 127};  // would write past LeaRegBuf
    for (int e : {19, 1, 3, 40, -1}) EXPECT_FALSE(applyRegEntry(d, e, "FFFF", per, reg)) << e;
    EXPECT_EQ(per, LeaPerImage{});
    EXPECT_EQ(reg, LeaRegImage{});
}

// Only bytes 20 to 95 are zeroed; bytes 0 to 19 and 96 onward keep 0xAB.
TEST(RegView, ClearRegistersKeepsThePcAndAfter) {
    LeaRegImage reg;
    reg.fill(0xAB);
    clearRegisters(reg);
    for (size_t k = 0; k < reg.size(); ++k) EXPECT_EQ(reg[k], (k >= 20 && k < 96) ? 0 : 0xAB) << k;
}

}  // namespace
