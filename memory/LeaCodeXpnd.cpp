#include "memory/LeaCodeXpnd.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kiv::memory {

namespace {

constexpr uint16_t kCodeRamAdr = 0x3C00;

// An odd word holds an instruction when neither byte of its CtrlWord is
// FFh: fillers and other FFxxh/xxFFh words count as fillers, as the
// listing's filler suppression sees them.
bool oddWordHoldsCode(std::span<const uint8_t> img, size_t pair) {
    return img[pair + 6] < 0xFF && img[pair + 7] < 0xFF;
}

}  // namespace

uint32_t codeWord(std::span<const uint8_t> img, size_t at) {
    return uint32_t{img[at]} | uint32_t{img[at + 1]} << 8 | uint32_t{img[at + 2]} << 16 | uint32_t{img[at + 3]} << 24;
}

void putCodeWord(std::span<uint8_t> img, size_t at, uint32_t w) {
    for (size_t k = 0; k < 4; ++k) img[at + k] = static_cast<uint8_t>(w >> (8 * k));
}

uint32_t expandLoop(uint32_t word) {
    if (word >> 16 != kLoopCtrl) return word;
    const uint32_t len = 2 * (word & 0xFFFF) + 1;
    if (len > 0xFFFF) return word;
    return (word & 0xFFFF0000u) | len;
}

uint32_t compactLoop(uint32_t word) {
    if (word >> 16 != kLoopCtrl) return word;
    return (word & 0xFFFF0000u) | ((word & 0xFFFF) / 2);
}

PairRange pairRange(uint16_t viewStart, size_t viewLen, size_t imgSize) {
    if (viewStart < kCodeRamAdr || static_cast<size_t>(viewStart - kCodeRamAdr) >= imgSize) return {};
    const size_t begin = viewStart - kCodeRamAdr;
    const size_t n = std::min(viewLen, imgSize - begin) / 8 * 8;
    return {begin, begin + n};
}

LayoutResult expandCode(std::span<uint8_t> img, uint16_t viewStart, size_t viewLen) {
    const PairRange r = pairRange(viewStart, viewLen, img.size());
    bool expanded = true;
    for (size_t p = r.begin; p < r.end; p += 8) expanded = expanded && !oddWordHoldsCode(img, p);
    if (expanded) return {kAlreadyExpanded};

    const size_t n = r.end - r.begin;
    // Only the words that take part (the first half of the range) carry
    // their loop length into the new layout; any number of LOOPs.
    std::vector<std::pair<size_t, uint32_t>> fixes;
    for (size_t j = 0; j < n / 2; j += 4) {
        const uint32_t w = codeWord(img, r.begin + j);
        if (w >> 16 == kLoopCtrl) fixes.emplace_back(r.begin + 2 * j, expandLoop(w));
    }
    // Downwards, so that no word is overwritten before it has moved.
    for (size_t e = n; e >= 8; e -= 8) {
        putCodeWord(img, r.begin + e - 8, codeWord(img, r.begin + e / 2 - 4));
        putCodeWord(img, r.begin + e - 4, kNopWord);
    }
    for (const auto& [at, w] : fixes) putCodeWord(img, at, w);
    return {"", r.begin, r.end};
}

LayoutResult compactCode(std::span<uint8_t> img, uint16_t viewStart, size_t viewLen) {
    const PairRange r = pairRange(viewStart, viewLen, img.size());
    for (size_t p = r.begin; p < r.end; p += 8)
        if (oddWordHoldsCode(img, p)) return {kOddCode};

    const size_t n = r.end - r.begin;
    std::vector<std::pair<size_t, uint32_t>> fixes;
    for (size_t m = 0; 8 * m < n; ++m) {
        const uint32_t w = codeWord(img, r.begin + 8 * m);
        if (w >> 16 == kLoopCtrl) fixes.emplace_back(r.begin + 4 * m, compactLoop(w));
    }
    // Upwards; the second half of the range keeps its bytes, and nothing
    // past the range is touched.
    for (size_t j = 4; j < n / 2; j += 4) putCodeWord(img, r.begin + j, codeWord(img, r.begin + 2 * j));
    for (const auto& [at, w] : fixes) putCodeWord(img, at, w);
    return {"", r.begin, r.begin + n / 2};
}

}  // namespace kiv::memory
