#include "app/ActivitySymbol.h"

#include "link/Link.h"

namespace kiv::app {

std::string activityGlyph(int code) {
    switch (code) {
    case kSymStart: return "\u25C7";               // white diamond: nothing heard yet
    case link::kSymDebugMode: return "\u25A0";     // black square: Debug-Mode
    case link::kSymLifeTickStar: return "\u25CF";  // black circle and
    case link::kSymLifeTickPlus: return "\u25CB";  // white circle: life ticks alternate, so the symbol blinks
    case link::kSymUploadDone: return "\u2713";    // check mark: upload done
    default: break;
    }
    // The upload countdown as the number itself, 19 down to 1: every font has digits.
    if (code >= 105 && code <= 123) return std::to_string(code - 104);
    return "?";
}

}  // namespace kiv::app
