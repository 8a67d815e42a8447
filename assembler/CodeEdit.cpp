/*
 * Carries out CodeEditor's word edits on the borrowed LEA code image. Each operation finds the
 * cursor's byte index and the edit end from the EditScope, refuses writes outside the image, and
 * asks before moving the word under an open run's PC. It then shifts words and breakpoints, writes
 * the word and raises DnLdEnd to cover it. Words are stored little-endian with CtrlWord in the
 * upper half; with SupprNops each instruction takes a pair of words, so shifts move eight bytes
 * and the filler refills the second word.
 */
#include "assembler/CodeEdit.h"

#include <algorithm>

#include "lea/DisLine.h"
#include "lea/ListingText.h"
#include "text/Hex.h"

namespace kiv::assembler {

namespace {

constexpr int kImg = 1024;
constexpr int kSizes[4] = {128, 256, 368, 512};

// Caller keeps p within 0..1020; the four bytes are joined lowest first.
uint32_t wordAt(std::span<const uint8_t, 1024> img, int p) {
    const auto k = static_cast<size_t>(p);
    return uint32_t{img[k]} | uint32_t{img[k + 1]} << 8 | uint32_t{img[k + 2]} << 16 | uint32_t{img[k + 3]} << 24;
}

void putWord(std::span<uint8_t, 1024> img, int p, uint32_t w) {
    for (size_t k = 0; k < 4; ++k) img[static_cast<size_t>(p) + k] = static_cast<uint8_t>(w >> (8 * k));
}

std::string plainText(uint32_t w) {
    return lea::renderPlain(lea::DisLine(static_cast<uint16_t>(w >> 16), static_cast<uint16_t>(w)).ColumnText);
}

}  // namespace

std::string clipEntry(uint16_t CtrlWord, uint16_t OperWord) {
    return "0x" + text::hexFixed(CtrlWord, 4) + text::hexFixed(OperWord, 4) + ":   " +
           plainText(uint32_t{CtrlWord} << 16 | OperWord);
}

int CodeEditor::editEnd(const EditScope& s) {
    // For example, CmdStartAdr 3C40h with optSiz 0 gives 40h + 128 = 192; the min caps a command
    // near 3FFFh at 1024.
    return std::min(kImg, s.CmdStartAdr - 0x3C00 + kSizes[std::clamp(s.optSiz, 0, 3)]);
}

int CodeEditor::cursorIndex(const EditScope& s) const {
    // For example, CmdStartAdr 3C40h at row 3 gives W = F13h and i = 4Ch, or with SupprNops W =
    // F16h and i = 58h.
    const int W = s.CmdStartAdr / 4 + (s.SupprNops ? 2 * row : row);
    return 4 * W - 0x3C00;
}

// The operation may write bytes i .. lastByte (inclusive) at the most.
bool CodeEditor::usable(const EditScope& s, const char* op, int lastByte) {
    m_moved = false;
    if (s.CmdStartAdr < 0x3C00 || s.CmdStartAdr >= 0x4000) {
        m_ui.message(std::string(op) + ": no command of LEA code RAM is selected; nothing is changed");
        return false;
    }
    const int i = cursorIndex(s);
    // A negative i means the cursor lies before 3C00h; lastByte catches a write past the image's
    // end.
    if (i < 0 || lastByte >= kImg) {
        m_ui.message(std::string(op) + " at 0x" + text::hexText(static_cast<uint32_t>(0x3C00 + i)) +
                     ": the word lies outside LEA code RAM (3C00h-3FFFh); nothing is changed");
        return false;
    }
    return true;
}

// DnLdEnd covers the edit range and every word written beyond it.
void CodeEditor::raise(EditScope& s, int end) {
    const int target = std::max(editEnd(s), end);
    // DnLdEnd is only ever raised, so ranges already pending for download stay covered.
    if (s.DnLdEnd < target) s.DnLdEnd = static_cast<int16_t>(target);
}

void CodeEditor::moveMarks(EditScope& s, int from, int to, int by, int goneFrom, int goneTo) {
    if (!s.Breakpoints) return;
    std::set<uint16_t> moved;
    for (uint16_t adr : *s.Breakpoints) {
        const int idx = adr - 0x3C00;
        // A mark on a dropped word is removed; a mark in [from, to) is shifted and any other mark
        // stays.
        if (idx >= goneFrom && idx < goneTo) continue;
        moved.insert(static_cast<uint16_t>(idx >= from && idx < to ? adr + by : adr));
    }
    *s.Breakpoints = std::move(moved);
}

bool CodeEditor::runMayMove(const EditScope& s, const char* op, int from, int to) {
    const int pc = s.RunPcAdr - 0x3C00;
    // RunPcAdr 0 means no run is open, so nothing needs asking.
    if (s.RunPcAdr == 0 || pc < from || pc >= to) return true;
    return m_ui.askYesNo(std::string(op) + " at 0x" + text::hexText(static_cast<uint32_t>(0x3C00 + from)) +
                         " moves the code under the PC (0x" + text::hexText(s.RunPcAdr) +
                         "): the debug run would go on with another instruction. " + op + " anyway?");
}

void CodeEditor::autoLf(const EditScope& s) {
    m_moved = false;
    if (!chkAutoLF) return;
    const int i = cursorIndex(s);
    if (i + (s.SupprNops ? 8 : 4) < editEnd(s)) {
        ++row;
        m_moved = true;
    }
}

bool CodeEditor::Insert(EditScope& s, uint16_t CtrlWord, uint16_t OperWord) {
    const int i = cursorIndex(s);
    if (!usable(s, "Insert", i + 3)) return false;
    const int E = editEnd(s);
    // The question comes only when words will actually shift; at or past the edit end the word is
    // written in place.
    if (E - i >= (s.SupprNops ? 8 : 4) && !runMayMove(s, "Insert", i, E)) return false;
    CasFrmSet(s);
    auto img = s.LeaCodeImg;
    if (!s.SupprNops) {
        if (E - i >= 4) {
            // Copying from the top down moves each word before it is overwritten; the word at E -
            // 4 falls off. For example, i = 0 and E = 16 copies 8→12, 4→8, 0→4.
            for (int p = E - 8; p >= i; p -= 4) putWord(img, p + 4, wordAt(img, p));
            moveMarks(s, i, E - 4, 4, E - 4, E);
        }
    } else if (E - i >= 8) {
        // Whole pairs from the cursor on: an edit end inside a pair (the
        // image's end after a command at an odd word) leaves that word alone.
        const int end = i + (E - i) / 8 * 8;
        // The marks on the last pair are dropped with the pair pushed past the end.
        moveMarks(s, i, end - 8, 8, end - 8, end);
        // For example, i = 0 and E = 20 give end = 16: the pair at 0 moves to 8, with the filler
        // at 12; the filler at 4 stays.
        for (int p = end - 16; p >= i; p -= 8) {
            putWord(img, p + 8, wordAt(img, p));
            putWord(img, p + 12, kFillerWord);
        }
    }
    putWord(img, i, uint32_t{CtrlWord} << 16 | OperWord);
    // This may raise DnLdEnd past the edit end when the cursor lies beyond it.
    raise(s, i + 4);
    autoLf(s);
    // This second refresh follows autoLf, so the caption shows the word at the cursor's new row.
    CasFrmSet(s);
    return true;
}

bool CodeEditor::Replace(EditScope& s, uint16_t CtrlWord, uint16_t OperWord) {
    const int i = cursorIndex(s);
    if (!usable(s, "Replace", i + 3)) return false;
    CasFrmSet(s);
    putWord(s.LeaCodeImg, i, uint32_t{CtrlWord} << 16 | OperWord);
    raise(s, i + 4);
    autoLf(s);
    CasFrmSet(s);
    return true;
}

bool CodeEditor::Delete(EditScope& s) {
    const int i = cursorIndex(s);
    const int E = editEnd(s);
    auto img = s.LeaCodeImg;
    if (!s.SupprNops) {
        if (!usable(s, "Delete", i + 3)) return false;
        // With the cursor at or past E the range still covers the deleted word itself.
        if (!runMayMove(s, "Delete", i, std::max(E, i + 4))) return false;
        CasFrmSet(s);
        int p = i;
        if (E - i >= 8) {
            // For example, i = 0 and E = 16 copies 4→0, 8→4, 12→8, then puts the break word at 12
            // and raises to 16.
            for (; p <= E - 8; p += 4) putWord(img, p, wordAt(img, p + 4));
            moveMarks(s, i + 4, E, -4, i, i + 4);
        } else {
            // With no words to shift, only the mark on the deleted word goes.
            moveMarks(s, 0, 0, 0, i, i + 4);
        }
        putWord(img, p, kBrkWord);
        raise(s, p + 4);
    } else {
        const int end = i + (E - i) / 8 * 8;
        // With two or more pairs the bytes up to the last whole pair are written; otherwise only
        // the cursor's pair is.
        const int last = E - i >= 16 ? end - 1 : i + 7;
        if (!usable(s, "Delete", last)) return false;
        if (!runMayMove(s, "Delete", i, std::max(end, i + 8))) return false;
        CasFrmSet(s);
        int p = i;
        if (E - i >= 16) {
            for (; p <= end - 16; p += 8) {
                putWord(img, p, wordAt(img, p + 8));
                putWord(img, p + 4, wordAt(img, p + 12));
            }
            moveMarks(s, i + 8, end, -8, i, i + 8);
        } else {
            moveMarks(s, 0, 0, 0, i, i + 8);
        }
        // The freed last pair becomes a break word followed by the filler.
        putWord(img, p, kBrkWord);
        putWord(img, p + 4, kFillerWord);
        raise(s, p + 8);
    }
    CasFrmSet(s);
    return true;
}

std::string CodeEditor::Pick(EditScope& s) {
    const int i = cursorIndex(s);
    if (!usable(s, "Pick", i + 3)) return {};
    const uint32_t w = wordAt(s.LeaCodeImg, i);
    cmbClip.push_back(clipEntry(static_cast<uint16_t>(w >> 16), static_cast<uint16_t>(w)));
    // Setting both index and text makes the picked entry the one selectedClip accepts.
    clipIndex = static_cast<int>(cmbClip.size()) - 1;
    clipText = cmbClip.back();
    autoLf(s);
    CasFrmSet(s);
    return plainText(w);
}

void CodeEditor::Put2Clip(uint16_t CtrlWord, uint16_t OperWord) { cmbClip.push_back(clipEntry(CtrlWord, OperWord)); }

bool CodeEditor::selectedClip(uint16_t& hi, uint16_t& lo) const {
    if (clipIndex < 0 || static_cast<size_t>(clipIndex) >= cmbClip.size()) return false;
    const std::string& e = cmbClip[static_cast<size_t>(clipIndex)];
    // The size test keeps both four-digit substrings in range, since clipEntry puts them at 2 and
    // 6.
    if (clipText != e || e.size() < 10) return false;  // typed over: not a selected entry
    const auto h = text::hexValue(std::string_view(e).substr(2, 4));
    const auto l = text::hexValue(std::string_view(e).substr(6, 4));
    if (!h || !l) return false;
    hi = static_cast<uint16_t>(*h);
    lo = static_cast<uint16_t>(*l);
    return true;
}

bool CodeEditor::InsClip(EditScope& s) {
    uint16_t hi, lo;
    return selectedClip(hi, lo) && Insert(s, hi, lo);
}

bool CodeEditor::RepClip(EditScope& s) {
    uint16_t hi, lo;
    return selectedClip(hi, lo) && Replace(s, hi, lo);
}

void CodeEditor::RemClip() {
    if (clipIndex < 0 || static_cast<size_t>(clipIndex) >= cmbClip.size()) return;
    cmbClip.erase(cmbClip.begin() + clipIndex);
    // The selection is cleared rather than moved to a neighbouring entry.
    clipIndex = -1;
    clipText.clear();
}

void CodeEditor::ClrClip() {
    cmbClip.clear();
    clipIndex = -1;
    clipText.clear();
}

void CodeEditor::CasFrmSet(const EditScope& s) {
    const int W = s.CmdStartAdr / 4 + (s.SupprNops ? 2 * row : row);
    // The clamp keeps wordAt inside the image even when the cursor row lies outside it.
    const int i = std::clamp(4 * W - 0x3C00, 0, s.SupprNops ? 1016 : 1020);
    // The caption shows the word address W, not the byte index.
    cAOld = "old instruction @0x:" + text::hexText(static_cast<uint32_t>(W)) + ":";
    lblCaODis = plainText(wordAt(s.LeaCodeImg, i));
}

}  // namespace kiv::assembler
