/*
 * Converts LEA code in a RAM image between the compact and the expanded layouts, working only
 * inside the pair range that pairRange cuts from the view. expandCode checks the range, notes each
 * LOOP's new length, spreads the words downwards with fillers, and only then writes the corrected
 * LOOPs over the moved copies. compactCode mirrors this: its LOOP fixes are also collected before
 * the move and applied after it. A refusal returns before any byte of the image is written.
 */
#include "memory/LeaCodeXpnd.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "text/Hex.h"

namespace kiv::memory {

namespace {

// Image offset 0 is this byte address; adrOf turns offsets into the addresses the messages show.
constexpr uint16_t kCodeRamAdr = 0x3C00;
constexpr uint32_t kEmptyWord = 0xFFFFFFFF;
constexpr size_t kMaxViewLen = 0x400;

uint16_t adrOf(size_t offset) { return static_cast<uint16_t>(kCodeRamAdr + offset); }

LayoutResult refused(std::string why) {
    LayoutResult r;
    r.refusal = std::move(why);
    return r;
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
    // Example: L = 10h gives 2·16+1 = 21h; L = 8000h gives 10001h, which is over FFFFh, so the
    // word stays as it was.
    const uint32_t len = 2 * (word & 0xFFFF) + 1;
    if (len > 0xFFFF) return word;
    return (word & 0xFFFF0000u) | len;
}

bool loopTooLong(uint32_t word) { return word >> 16 == kLoopCtrl && 2 * (word & 0xFFFF) + 1 > 0xFFFF; }

std::string loopNote(uint16_t adr, uint32_t word) {
    return "LOOP at 0x" + text::hexFixed(adr, 4) + " keeps its length " + text::hexFixed(word & 0xFFFF, 4) +
           "h: the expanded length 2L+1 does not fit 16 bits";
}

uint32_t compactLoop(uint32_t word) {
    if (word >> 16 != kLoopCtrl) return word;
    // Integer division undoes expandLoop: 21h / 2 = 10h.
    return (word & 0xFFFF0000u) | ((word & 0xFFFF) / 2);
}

PairRange pairRange(uint16_t viewStart, size_t viewLen, size_t imgSize) {
    // A view below 3C00h or starting at or past the image end gives the empty range {0, 0}. Expand
    // then finds no odd word with code and refuses as already expanded.
    if (viewStart < kCodeRamAdr || static_cast<size_t>(viewStart - kCodeRamAdr) >= imgSize) return {};
    const size_t begin = viewStart - kCodeRamAdr;
    // Example: a view length of 1Ch in a 400h-byte image gives min(1Ch, 400h) = 1Ch, rounded down
    // to 18h, three pairs.
    const size_t n = std::min(viewLen, imgSize - begin) / 8 * 8;
    return {begin, begin + n};
}

LayoutResult expandCode(std::span<uint8_t> img, uint16_t viewStart, size_t viewLen) {
    const PairRange r = pairRange(viewStart, viewLen, img.size());
    bool expanded = true;
    // The loop stops at the first odd word that holds code.
    for (size_t p = r.begin; p < r.end && expanded; p += 8) expanded = isFillerWord(codeWord(img, p + 4));
    if (expanded) return refused(kAlreadyExpanded);

    const size_t n = r.end - r.begin;
    // The first half moves; code in the second half would be overwritten.
    size_t lastCode = 0, firstHit = n;
    for (size_t j = 0; j < n; j += 4) {
        if (isFillerWord(codeWord(img, r.begin + j))) continue;
        lastCode = j;
        if (j >= n / 2 && firstHit == n) firstHit = j;
    }
    if (firstHit < n) {
        // The last code word at offset j lands at 2j, so the spread needs 2(j+4) bytes. Example:
        // the last code at 1Ch needs 40h.
        const size_t need = 2 * (lastCode + 4);
        std::string why = "Expand would overwrite the code at 0x" + text::hexFixed(adrOf(r.begin + firstHit), 4) +
                          " in the second half of the view; nothing is changed. ";
        if (r.begin + need <= img.size() && need <= kMaxViewLen)
            why += "A view length of " + text::hexText(static_cast<uint32_t>(need)) + " (hex) from 0x" +
                   text::hexFixed(adrOf(r.begin), 4) + " holds the expanded code.";
        else
            why += "Expanded, the code from 0x" + text::hexFixed(adrOf(r.begin), 4) + " needs " +
                   text::hexText(static_cast<uint32_t>(need)) + "h bytes and does not fit below 0x4000.";
        return refused(std::move(why));
    }

    LayoutResult res;
    res.begin = r.begin;
    res.end = r.end;
    // Each LOOP carries its length into the new layout; any number of them.
    std::vector<std::pair<size_t, uint32_t>> fixes;
    // Only the first half moves; the word at offset j lands at 2j, which is where its fix is
    // stored.
    for (size_t j = 0; j < n / 2; j += 4) {
        const uint32_t w = codeWord(img, r.begin + j);
        if (w >> 16 != kLoopCtrl) continue;
        if (loopTooLong(w)) res.notes.push_back(loopNote(adrOf(r.begin + 2 * j), w));
        fixes.emplace_back(r.begin + 2 * j, expandLoop(w));
    }
    // Downwards, so that no word is overwritten before it has moved.
    for (size_t e = n; e >= 8; e -= 8) {
        // Example n = 10h: e = 10h writes offset 8 from offset 4, then e = 8 writes offset 0 from
        // offset 0. The source offset e/2−4 is never above the destination e−8, so each source is
        // read before it is overwritten.
        putCodeWord(img, r.begin + e - 8, codeWord(img, r.begin + e / 2 - 4));
        putCodeWord(img, r.begin + e - 4, kNopWord);
    }
    // The move copied the uncorrected LOOP words, so the corrections must come after it.
    for (const auto& [at, w] : fixes) putCodeWord(img, at, w);
    return res;
}

LayoutResult compactCode(std::span<uint8_t> img, uint16_t viewStart, size_t viewLen) {
    const PairRange r = pairRange(viewStart, viewLen, img.size());
    for (size_t p = r.begin; p < r.end; p += 8) {
        const uint32_t w = codeWord(img, p + 4);
        if (isFillerWord(w))
            continue;
        LayoutResult res = refused(kOddCode);
        res.notes.push_back("the odd word at 0x" + text::hexFixed(adrOf(p + 4), 4) + " holds code (" +
                            text::hexFixed(w, 8) + "); nothing is changed");
        return res;
    }

    const size_t n = r.end - r.begin;
    std::vector<std::pair<size_t, uint32_t>> fixes;
    for (size_t m = 0; 8 * m < n; ++m) {
        const uint32_t w = codeWord(img, r.begin + 8 * m);
        // The pair at offset 8m moves to 4m, so the corrected LOOP is stored there.
        if (w >> 16 == kLoopCtrl) fixes.emplace_back(r.begin + 4 * m, compactLoop(w));
    }
    // Upwards; nothing past the range is touched. The half left behind held
    // only the words that moved and their fillers: it becomes empty, so no
    // stale copy of the code stays there to be taken for a command.
    for (size_t j = 4; j < n / 2; j += 4) putCodeWord(img, r.begin + j, codeWord(img, r.begin + 2 * j));
    for (size_t j = n / 2; j < n; j += 4) putCodeWord(img, r.begin + j, kEmptyWord);
    // The copy loop wrote the old LOOP word at 4m; the fix must overwrite it afterwards.
    for (const auto& [at, w] : fixes) putCodeWord(img, at, w);
    LayoutResult res;
    res.begin = r.begin;
    res.end = r.end;
    return res;
}

}  // namespace kiv::memory
