#pragma once
// The control window's activity symbol (lblAct). The link names it by its
// code in the product's symbol font, which not every system has; each code
// is drawn with a glyph of the common Unicode fonts instead, all distinct.

#include <string>

#include "link/Link.h"

namespace kiv::app {

using link::kSymStart;  // 154

// UTF-8 text of the glyph for a symbol code: 154 start, 74 Debug-Mode, 221
// and 202 the two Run-Mode life ticks, 70 upload done, 105..123 the upload
// countdown (the numbers 1..19). Any other code gives "?".
std::string activityGlyph(int code);

}  // namespace kiv::app
