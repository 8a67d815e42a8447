#include "debugger/Listing.h"

#include "lea/ListingText.h"

namespace kiv::debugger {

namespace {

uint16_t ctrlWordAt(std::span<const uint8_t> image, size_t i) {
    return static_cast<uint16_t>(image[i + 2] | image[i + 3] << 8);
}
uint16_t operWordAt(std::span<const uint8_t> image, size_t i) {
    return static_cast<uint16_t>(image[i] | image[i + 1] << 8);
}

bool isEndWord(uint16_t ctrl) { return ctrl == 0xB080 || ctrl == 0xB0C0 || ctrl == 0xB100; }

// Rows of the listing; false when suppression met code at an odd word.
bool listRows(std::span<const uint8_t> image, size_t i, uint16_t a, bool suppress, std::vector<ListingRow>& rows) {
    bool endOfCmd = false;
    for (int row = 0; row < kListRows && i + 4 <= image.size(); ++row) {
        if (suppress && i % 8 != 0) {
            if (image[i + 3] == 0xFF) {
                i += 4;
                a = static_cast<uint16_t>(a + 4);
                if (i + 4 > image.size()) break;
            } else if (!endOfCmd) {
                return false;
            }
        }
        const auto text = lea::listingRowText(a, ctrlWordAt(image, i), operWordAt(image, i));
        endOfCmd = endOfCmd || text.EndOfCmd;
        rows.push_back({a, text.ColumnText});
        i += 4;
        a = static_cast<uint16_t>(a + 4);
    }
    return true;
}

}  // namespace

Listing buildListing(std::span<const uint8_t> image, uint16_t imageBase, uint16_t startAdr,
                     uint16_t markerStartAdr, bool suppressNops) {
    Listing l;
    if (startAdr >= imageBase && static_cast<size_t>(startAdr - imageBase) < image.size()) {
        const size_t i = startAdr - imageBase;
        l.suppressed = suppressNops;
        if (suppressNops && !listRows(image, i, startAdr, true, l.rows)) {
            l.rows.clear();
            l.suppressed = false;
            l.suppressionFailed = true;
        }
        if (!l.suppressed) listRows(image, i, startAdr, false, l.rows);
    }

    if (markerStartAdr < imageBase || static_cast<size_t>(markerStartAdr - imageBase) >= image.size()) return l;
    const size_t m = markerStartAdr - imageBase;
    const int words = l.suppressed ? 2 * kListRows : kListRows;
    auto wordAt = [&](int k) -> std::optional<size_t> {
        const size_t i = m + 4 * static_cast<size_t>(k);
        if (k >= words || i + 4 > image.size()) return std::nullopt;
        return i;
    };
    // Word k lies on row k, or on row k / 2 with suppression.
    auto rowOf = [&](int k) { return l.suppressed ? k / 2.0 : static_cast<double>(k); };

    for (int k = 0; auto i = wordAt(k); ++k) {
        if (isEndWord(ctrlWordAt(image, *i))) {
            l.endRow = rowOf(k) + 0.5;
            break;
        }
    }
    if (!l.endRow) return l;

    auto loopFrom = [&](int first, int x, uint16_t lowMask) -> std::optional<std::pair<int, LoopMarker>> {
        for (int k = first; auto i = wordAt(k); ++k) {
            if (ctrlWordAt(image, *i) != 0xB000) continue;
            const uint16_t len = operWordAt(image, *i);
            const double end = l.suppressed ? (len & 0x7F) / 2 + 0.8 : (len & lowMask) + 0.8;
            return std::pair{k, LoopMarker{x, rowOf(k) + 0.5, rowOf(k) + 2.2, end}};
        }
        return std::nullopt;
    };
    if (auto first = loopFrom(0, kColX[0] - 360, 0xFF)) {
        l.loop1 = first->second;
        if (auto second = loopFrom(first->first + 1, kColX[0] - 240, 0x3F)) l.loop2 = second->second;
    }
    return l;
}

std::vector<std::string> cursorCaptions(const std::string& columnText) {
    std::vector<std::string> captions;
    size_t pos = 0;
    for (int skipped = 0; skipped < 3; ++skipped) {
        pos = columnText.find('{', pos);
        if (pos == std::string::npos) return captions;
        ++pos;
    }
    std::string acc;
    for (; pos < columnText.size() && captions.size() < 7; ++pos) {
        const char c = columnText[pos];
        if (c == '{' || c == '}') {
            captions.push_back(acc);
            acc.clear();
        } else {
            acc.push_back(c);
        }
    }
    return captions;
}

std::optional<int> cursorRow(uint16_t pc, uint16_t cmdStartAdr, bool suppressNops, int rowsShown) {
    if (pc >= 32759) return std::nullopt;
    int line = pc - cmdStartAdr / 4;
    if (line < 0) return std::nullopt;
    if (suppressNops) line /= 2;
    if (line >= rowsShown) return std::nullopt;
    return line;
}

}  // namespace kiv::debugger
