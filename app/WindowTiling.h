#pragma once
// Where a window opens on a screen that cannot hold every window side by
// side: never over the control window (its event log must stay readable),
// overlapping the windows already open as little as it can. Pixels of the
// desktop; rectangles are whole window frames, title bar included.

#include <vector>

namespace kiv::app {

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    int right() const { return x + w; }
    int bottom() const { return y + h; }
    bool operator==(const Box&) const = default;
};

// The overlap of two boxes in square pixels; 0 when they only touch.
long long overlapArea(const Box& a, const Box& b);

// The place of a `w` x `h` window on `screen`, clear of `keepClear`,
// overlapping the boxes of `open` as little as it can (then top-most, then
// left-most). A window too large for any place clear of `keepClear` is made
// smaller when `resizable` (it scrolls); otherwise it keeps its size and
// goes beside or below `keepClear`, where the most of it shows.
Box placeWindow(const Box& screen, const Box& keepClear, const std::vector<Box>& open, int w, int h, bool resizable);

}  // namespace kiv::app
