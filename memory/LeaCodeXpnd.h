#pragma once
// The two layouts of LEA code in RAM and the conversions between them:
// compact (one instruction per word, as in ROM) and expanded (each
// instruction followed by the filler FFFFFFFEh, so instructions sit on even
// words). Expand and Compact convert LeaCodeImg in place over the code
// memory window's RAM view; Expand2Ram builds the expanded layout from ROM.
// The length operand of LOOP instructions (CtrlWord B000h) is corrected so
// that it counts the words of the new layout.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kiv::memory {

inline constexpr uint32_t kNopWord = 0xFFFFFFFE;
inline constexpr uint16_t kLoopCtrl = 0xB000;

// The two refusals, as the message boxes show them.
inline constexpr const char* kAlreadyExpanded = "Code is alredy expanded";
inline constexpr const char* kOddCode = "Code on odd adresses found; compact manually !";

struct LayoutResult {
    std::string refusal;             // empty: converted; otherwise the image is as it was
    size_t begin = 0;                // image byte offsets of the converted range [begin, end)
    size_t end = 0;
    std::vector<std::string> notes;  // what the user should know besides (event log, stderr)
    bool ok() const { return refusal.empty(); }
};

// The no-operation filler of the expanded layout and the empty word of
// erased code RAM (FFFFFFFFh): every word whose CtrlWord is FFFFh. Any other
// word is code.
constexpr bool isFillerWord(uint32_t w) { return w >> 16 == 0xFFFF; }

// Word at image byte offset `at` (little-endian), and its store.
uint32_t codeWord(std::span<const uint8_t> img, size_t at);
void putCodeWord(std::span<uint8_t> img, size_t at, uint32_t w);

// The new loop length of a LOOP word in the expanded layout (2L + 1, the
// whole 16-bit low half), and back (L / 2). A word that is not a LOOP, or
// whose new length would not fit 16 bits, comes back unchanged.
uint32_t expandLoop(uint32_t word);
uint32_t compactLoop(uint32_t word);
// A LOOP whose length 2L + 1 does not fit 16 bits: Expand leaves it as it
// is and says so with this note (`adr` its byte address).
bool loopTooLong(uint32_t word);
std::string loopNote(uint16_t adr, uint32_t word);

// The range the conversions work over: the view [viewStart, viewStart +
// viewLen) (byte addresses), cut at the end of the image and rounded down
// to whole 8-byte pairs. Offsets into the image.
struct PairRange {
    size_t begin = 0, end = 0;
};
PairRange pairRange(uint16_t viewStart, size_t viewLen, size_t imgSize);

// Expand: the compact code in the first half of the range is spread over
// the whole range, the word at offset j from the start moving to 2j with a
// filler after it. Refused, changing nothing, when every odd word of the
// range already holds a filler (kAlreadyExpanded), and when the second half
// holds code, which the spreading would overwrite: the refusal names the
// first such word and the view length that holds the expanded code.
LayoutResult expandCode(std::span<uint8_t> img, uint16_t viewStart, size_t viewLen);
// Compact: the words at the even words of the range move together at its
// start and the half they leave becomes empty (FFFFFFFFh). Refused, changing
// nothing, when an odd word of the range holds code (kOddCode; the note
// names the word).
LayoutResult compactCode(std::span<uint8_t> img, uint16_t viewStart, size_t viewLen);

}  // namespace kiv::memory
