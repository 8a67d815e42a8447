// Where a window opens: never over the control window, inside the screen,
// over the other windows as little as the screen allows.
#include <gtest/gtest.h>

#include "app/WindowTiling.h"

using kiv::app::Box;
using kiv::app::overlapArea;
using kiv::app::placeWindow;

namespace {

bool inside(const Box& b, const Box& screen) {
    return b.x >= screen.x && b.y >= screen.y && b.right() <= screen.right() && b.bottom() <= screen.bottom();
}

// The three windows AutoRun opens, in its order, with their frames: code
// memory, data memory, then the debugger (which may be made smaller).
struct Opened {
    Box codeMem, dataMem, debugger;
};

Opened autoRun(const Box& screen, const Box& control) {
    Opened o;
    o.codeMem = placeWindow(screen, control, {}, 585, 450, false);
    o.dataMem = placeWindow(screen, control, {o.codeMem}, 640, 520, false);
    o.debugger = placeWindow(screen, control, {o.codeMem, o.dataMem}, 945, 880, true);
    return o;
}

}  // namespace

TEST(WindowTiling, NoWindowCoversTheControlWindowOnASmallScreen) {
    const Box screen{0, 0, 1366, 738};  // 1366x768 less a panel
    const Box control{0, 0, 330, 370};
    const Opened o = autoRun(screen, control);
    for (const Box& b : {o.codeMem, o.dataMem, o.debugger}) {
        EXPECT_EQ(overlapArea(b, control), 0);
        EXPECT_TRUE(inside(b, screen)) << b.x << "," << b.y << " " << b.w << "x" << b.h;
    }
    // The debugger is cut to the screen's height (it scrolls), not its width.
    EXPECT_EQ(o.debugger.h, 738);
    EXPECT_EQ(o.debugger.w, 945);
    EXPECT_EQ(o.codeMem, (Box{330, 0, 585, 450}));
}

TEST(WindowTiling, WindowsSideBySideWhereTheScreenHasRoom) {
    const Box screen{0, 0, 3840, 2100};
    const Box control{100, 100, 330, 370};
    const Opened o = autoRun(screen, control);
    EXPECT_EQ(overlapArea(o.codeMem, o.dataMem), 0);
    EXPECT_EQ(overlapArea(o.codeMem, o.debugger), 0);
    EXPECT_EQ(overlapArea(o.dataMem, o.debugger), 0);
    EXPECT_EQ(o.debugger.h, 880);  // whole
    for (const Box& b : {o.codeMem, o.dataMem, o.debugger}) EXPECT_EQ(overlapArea(b, control), 0);
}

TEST(WindowTiling, TheLeastCoveredPlaceWins) {
    const Box screen{0, 0, 1000, 800};
    const Box control{0, 0, 200, 200};
    // Everything right of the control window is taken: the window goes below it.
    const Box b = placeWindow(screen, control, {{200, 0, 800, 800}}, 300, 300, false);
    EXPECT_EQ(b, (Box{0, 200, 300, 300}));
}

TEST(WindowTiling, ATooLargeFixedWindowStaysClearOfTheControlWindow) {
    const Box screen{0, 0, 800, 600};
    const Box control{0, 0, 300, 300};
    const Box b = placeWindow(screen, control, {}, 700, 700, false);
    EXPECT_EQ(overlapArea(b, control), 0);
    EXPECT_EQ(b.w, 700);  // its size is its own
    EXPECT_EQ(b.h, 700);
    // Made smaller when it may be: then it fits beside or below.
    const Box r = placeWindow(screen, control, {}, 700, 700, true);
    EXPECT_EQ(overlapArea(r, control), 0);
    EXPECT_TRUE(inside(r, screen));
}
