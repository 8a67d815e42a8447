#include "app/WindowTiling.h"

#include <algorithm>
#include <limits>

namespace kiv::app {

long long overlapArea(const Box& a, const Box& b) {
    const long long w = std::min(a.right(), b.right()) - std::max(a.x, b.x);
    const long long h = std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

Box placeWindow(const Box& screen, const Box& keepClear, const std::vector<Box>& open, int w, int h, bool resizable) {
    // The places worth trying line the window up with an edge of the
    // screen, of the control window or of a window already open.
    std::vector<int> xs{screen.x, screen.right() - w, keepClear.right(), keepClear.x - w};
    std::vector<int> ys{screen.y, screen.bottom() - h, keepClear.bottom(), keepClear.y - h};
    for (const Box& b : open) {
        xs.insert(xs.end(), {b.right(), b.x - w});
        ys.insert(ys.end(), {b.bottom(), b.y - h});
    }
    bool found = false;
    Box best;
    long long bestCover = std::numeric_limits<long long>::max();
    for (int y : ys) {
        for (int x : xs) {
            const Box c{x, y, w, h};
            if (x < screen.x || y < screen.y || c.right() > screen.right() || c.bottom() > screen.bottom()) continue;
            if (overlapArea(c, keepClear) > 0) continue;
            long long cover = 0;
            for (const Box& b : open) cover += overlapArea(c, b);
            const bool better = cover < bestCover || (cover == bestCover && (y < best.y || (y == best.y && x < best.x)));
            if (!found || better) {
                found = true;
                best = c;
                bestCover = cover;
            }
        }
    }
    if (found) return best;

    // Too large for any place clear of the control window: the free band
    // beside, below, above or before it where the most of the window shows.
    const Box bands[] = {{keepClear.right(), screen.y, screen.right() - keepClear.right(), screen.h},
                         {screen.x, keepClear.bottom(), screen.w, screen.bottom() - keepClear.bottom()},
                         {screen.x, screen.y, keepClear.x - screen.x, screen.h},
                         {screen.x, screen.y, screen.w, keepClear.y - screen.y}};
    const Box* band = nullptr;
    long long shown = 0;
    for (const Box& b : bands) {
        if (b.w <= 0 || b.h <= 0) continue;
        const long long s = static_cast<long long>(std::min(w, b.w)) * std::min(h, b.h);
        if (s > shown) {
            shown = s;
            band = &b;
        }
    }
    if (!band) return {screen.x, screen.y, w, h};  // the control window fills the screen
    if (resizable) return placeWindow(screen, keepClear, open, std::min(w, band->w), std::min(h, band->h), false);
    return {band->x, band->y, w, h};
}

}  // namespace kiv::app
