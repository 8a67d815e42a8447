#pragma once
// What the code listing shows: up to 64 rows of one LEA command from a code
// image (address, LEA word address, opcode, decoded columns), with filler
// words hidden on request, the end-of-command and loop markers in the left
// margin, and the captions of the seven highlight labels over the current
// row. The view draws these at the column stops; the live listing
// (dispCode) and the replay listing (dispSplCode) differ only in the image.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kiv::debugger {

// Geometry in twips.
inline constexpr int kListRows = 64;
inline constexpr int kRowH = 180;
inline constexpr int kListTop = 900;
inline constexpr int kColX[11] = {2550, 3015, 3480, 4320, 5070, 6900, 9270, 10110, 11220, 12240, 13620};

inline constexpr uint16_t kCodeRamBase = 0x3C00;  // byte address of code image index 0
inline constexpr size_t kCodeImgSize = 1024;

struct ListingRow {
    uint16_t byteAdr;
    std::string columnText;  // the row's ColumnText, final "}" included
    bool operator==(const ListingRow&) const = default;
};

// One margin figure. Row positions are in rows from the top of row 0 and may
// be fractional (0.5 is the middle of row 0).
struct LoopMarker {
    int x;             // twips: the vertical line's x (the ticks run from x to kColX[0])
    double loopRow;    // the LOOP instruction
    double startRow;   // start tick
    double endRow;     // end tick
    bool operator==(const LoopMarker&) const = default;
};

struct Listing {
    std::vector<ListingRow> rows;      // up to kListRows; fewer at the end of the image
    bool suppressed = false;           // filler words were hidden
    bool suppressionFailed = false;    // code at an odd word: listed without suppression
    std::optional<double> endRow;      // red end-of-command marker; none: no markers at all
    std::optional<LoopMarker> loop1;   // blue
    std::optional<LoopMarker> loop2;   // magenta
    bool operator==(const Listing&) const = default;
};

// Lists `image` (index 0 = byte address `imageBase`) from byte address
// `startAdr`. With `suppressNops`, words at odd LEA word addresses whose
// CtrlWord high byte is FFh are skipped; a non-filler word there before the
// command's end makes the listing fall back to showing every word, with
// `suppressionFailed` set (the caller shows "Opcodes on odd locations; cannot
// suppress => non suppressed mode" and unchecks the box). The markers scan
// the image from `markerStartAdr` (the selected command). Addresses outside
// the image give no rows and no markers.
Listing buildListing(std::span<const uint8_t> image, uint16_t imageBase, uint16_t startAdr,
                     uint16_t markerStartAdr, bool suppressNops);

// The captions of the highlight labels lblExec(0..6) for a row's ColumnText:
// the decoded columns after the address and opcode columns, in order; empty
// captions are not shown.
std::vector<std::string> cursorCaptions(const std::string& columnText);

// The listing row of the instruction at LEA word address `pc`, or nothing
// when it lies outside the rows shown: pc − cmdStartAdr / 4, halved with
// suppression; a PC of 32759 or above has no row.
std::optional<int> cursorRow(uint16_t pc, uint16_t cmdStartAdr, bool suppressNops, int rowsShown = kListRows);

}  // namespace kiv::debugger
