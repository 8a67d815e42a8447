#pragma once
// Editing of the LEA code image one instruction word at a time at the
// listing row the user clicked (the cursor): insert, replace, delete, pick,
// and the instruction clip list. Edits change only the PC-side image; the
// debugger downloads the changed range before the target runs code again
// (DnLdEnd).
//
// Byte positions are indices into LeaCodeImg (0 = target byte 3C00h); a word
// occupies four bytes, OperWord first, least significant byte first.

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "link/UiPort.h"

namespace kiv::assembler {

// What the debugger lends the editor for one operation.
struct EditScope {
    std::span<uint8_t, 1024> LeaCodeImg;
    uint16_t CmdStartAdr;  // byte address of the selected command
    bool SupprNops;        // every listed instruction is followed by a filler word
    int optSiz;            // 0..3: edit range 128, 256, 368 or 512 bytes from the command
    int16_t& DnLdEnd;      // raised to the end of every word written
    // The debugger's breakpoints (code byte addresses): Insert and Delete
    // move them with the words they mark; one on a word that is deleted, or
    // pushed past the edit end, goes with it. Null: none to move.
    std::set<uint16_t>* Breakpoints = nullptr;
    // The code byte address of the open debug run's next instruction (its
    // PC); 0 while no run is open. An Insert or Delete that would move it
    // asks first.
    uint16_t RunPcAdr = 0;
};

inline constexpr uint32_t kBrkWord = 0xB0800000;
inline constexpr uint32_t kFillerWord = 0xFFFFFFFE;  // NOP.E

// "0x" + CtrlWord and OperWord (4 digits each) + ":   " + the plain text.
std::string clipEntry(uint16_t CtrlWord, uint16_t OperWord);

class CodeEditor {
public:
    explicit CodeEditor(UiPort& ui) : m_ui(ui) {}

    int row = 0;             // the cursor: listing row, 0 or more
    bool chkAutoLF = false;  // "Auto_LF"

    // The clip list: its entries, the selected one (-1 none) and the text
    // standing in its edit field. Only a selected entry whose text still
    // stands there is used.
    std::vector<std::string> cmbClip;
    int clipIndex = -1;
    std::string clipText;

    // Cursor refresh (CasFrmSet): the caption and text of the word under the
    // cursor.
    std::string cAOld, lblCaODis;

    // Each operation returns true when LeaCodeImg changed (the caller redraws
    // the listing and registers). An operation that would write outside the
    // image, or runs while no command of LEA code RAM is selected, is refused
    // with a message and changes nothing. With Auto_LF, insert, replace and
    // pick move the cursor to the next row when that row's word still lies
    // below the edit end; movedToNextRow() tells the caller.
    bool Insert(EditScope& s, uint16_t CtrlWord, uint16_t OperWord);
    bool Replace(EditScope& s, uint16_t CtrlWord, uint16_t OperWord);
    bool Delete(EditScope& s);
    // Appends the word under the cursor to the clip list and selects it;
    // returns its plain text (shown as the new instruction), empty if refused.
    std::string Pick(EditScope& s);
    void Put2Clip(uint16_t CtrlWord, uint16_t OperWord);
    bool InsClip(EditScope& s);
    bool RepClip(EditScope& s);
    void RemClip();
    void ClrClip();
    void CasFrmSet(const EditScope& s);
    bool movedToNextRow() const { return m_moved; }

    // The edit end E (index): the command's start plus the chosen size, at
    // most the image's end.
    static int editEnd(const EditScope& s);
    // The cursor's index i: (CmdStartAdr / 4 + row, or + 2 * row with
    // suppression) * 4 - 3C00h. May lie outside the image.
    int cursorIndex(const EditScope& s) const;

private:
    bool usable(const EditScope& s, const char* op, int lastByte);
    bool selectedClip(uint16_t& hi, uint16_t& lo) const;
    void raise(EditScope& s, int end);
    // The marks on words [from, to) move by `by` bytes; those on the words
    // [goneFrom, goneTo) go (image indices before the edit).
    static void moveMarks(EditScope& s, int from, int to, int by, int goneFrom, int goneTo);
    // False when the run's next instruction lies in [from, to) and the user
    // does not want it moved.
    bool runMayMove(const EditScope& s, const char* op, int from, int to);
    void autoLf(const EditScope& s);

    UiPort& m_ui;
    bool m_moved = false;
};

}  // namespace kiv::assembler
