#pragma once
// The windows are laid out in twips (1/1440 inch), as the product has always
// placed its texts. One mapping to pixels serves every view: 15 twips per
// pixel at 96 dots per inch, scaling with the screen.

#include <cmath>

namespace kiv::app {

inline constexpr double kTwipsPerInch = 1440.0;

inline int twipsToPixels(double twips, double dpi) { return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch)); }
inline double pixelsToTwips(double pixels, double dpi) { return pixels * kTwipsPerInch / dpi; }

}  // namespace kiv::app
