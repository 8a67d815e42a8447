// The user's changes of the code image as undo steps: what a step holds, what
// is no step, and which breakpoints an undo moves.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "memory/CodeHistory.h"

using namespace kiv::memory;

namespace {

TEST(CodeHistory, StepsHoldTheBytesAndMarksTheEditMoved) {
    CodeImage img;
    std::set<uint16_t> marks{0x3C10, 0x3C40};
    CodeHistory history(img, &marks);
    std::vector<CodeStep> steps;
    history.recorded = [&](CodeStep s) { steps.push_back(std::move(s)); };

    // The target's code read back is no step of the user's.
    CodeImage::Bytes fromTarget{};
    img.fromTarget(fromTarget, true);
    EXPECT_TRUE(steps.empty());

    // An Insert as the editor makes it: the marks as they stand are noted,
    // the editor moves them, then the image takes the new bytes.
    history.noteMarks();
    marks = {0x3C14, 0x3C40};
    img.replace(0x20, std::array<uint8_t, 4>{9, 9, 9, 9}, "Insert");
    history.forgetMarks();
    ASSERT_EQ(steps.size(), 1u);
    const CodeStep& s = steps[0];
    EXPECT_EQ(s.what, "Insert");
    EXPECT_EQ(s.range(), (CodeRange{0x20, 0x24}));
    EXPECT_EQ(s.before, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(s.after, (std::vector<uint8_t>{9, 9, 9, 9}));

    // A mark the user set since stays; the moved one goes back; the undo is
    // no new step, and its bytes wait for the next download.
    img.sent({0, kCodeImgBytes});
    marks.insert(0x3C80);
    history.undo(s);
    EXPECT_EQ(marks, (std::set<uint16_t>{0x3C10, 0x3C40, 0x3C80}));
    EXPECT_EQ(img.word(0x20), 0u);
    EXPECT_EQ(img.pending(), (CodeRange{0x20, 0x24}));
    EXPECT_EQ(steps.size(), 1u);
    history.redo(s);
    EXPECT_EQ(marks, (std::set<uint16_t>{0x3C14, 0x3C40, 0x3C80}));
    EXPECT_EQ(img.word(0x20), 0x09090909u);

    // A change without a name is still a step.
    img.putWord(0x40, 0x12345678);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1].what, "Code Change");
    EXPECT_EQ(steps[1].marksBefore, steps[1].marksAfter);
}

}  // namespace
