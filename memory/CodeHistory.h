#pragma once
// The user's changes of the code image, one step each, for Undo and Redo.
//
// Every change notice of the image that the user caused (an assembler edit,
// a word typed in the code RAM grid, Expand, Compact, Copy2Ram, Expand2Ram,
// a loaded file) becomes one CodeStep: the bytes before and after, and the
// debugger's breakpoints before and after (Insert and Delete move them with
// the code). A read-back from the target is no step. Putting a step back
// goes through the image like any edit: its bytes are marked for the next
// download and every view redraws.
//
// The history keeps no list of its own: the desktop's undo stack holds the
// steps it hears of.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "memory/CodeImage.h"

namespace kiv::memory {

struct CodeStep {
    std::string what;                  // "Insert", "Load", ...
    size_t at = 0;                     // image offset of before and after
    std::vector<uint8_t> before, after;
    std::set<uint16_t> marksBefore, marksAfter;  // breakpoints, code byte addresses
    CodeRange range() const { return {at, at + after.size()}; }
};

class CodeHistory {
public:
    // `marks`, when given, are the breakpoints that move with the code.
    explicit CodeHistory(CodeImage& img, std::set<uint16_t>* marks = nullptr);

    // Hears of each step as it is made.
    std::function<void(CodeStep)> recorded;

    // An editor that moves the marks with the code calls this just before:
    // the marks as they stand are the step's marks before. forgetMarks()
    // after the edit drops a note no change used.
    void noteMarks();
    void forgetMarks() { m_noted.reset(); }

    // The step's bytes and marks as they were before it (undo) or after it
    // (redo). Marks the user set or cleared since stay as they are.
    void undo(const CodeStep& s) { apply(s, true); }
    void redo(const CodeStep& s) { apply(s, false); }

private:
    void changed(const CodeChange& c);
    void apply(const CodeStep& s, bool undo);

    CodeImage& m_img;
    std::set<uint16_t>* m_marks;
    CodeImage::Bytes m_shadow;  // the bytes as the last notice left them
    std::optional<std::set<uint16_t>> m_noted;
    bool m_applying = false;
    CodeImage::Subscription m_sub;
};

}  // namespace kiv::memory
