#pragma once
// What the register view shows: the 46-row grid of labels and values drawn
// beside the listing, which values changed since they were last shown, the
// status texts of the pSR row, and the editing rules of the entry box. The
// view only draws these texts; the same model serves the live buffers
// (DispReg) and the replay buffers (DispSpl).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/RegDefs.h"
#include "lea/RegFile.h"

namespace kiv::debugger {
// The register images lie below the spool and the debugger; the debugger
// names them as its own.
using lea::kLeaPerBase, lea::kLeaPerSize, lea::kLeaRegSize, lea::kRegFileRead;
using lea::LeaPerImage, lea::LeaRegImage;
using lea::regFileBase, lea::setWord16, lea::setWord32, lea::word16, lea::word32;
namespace per = lea::per;
namespace reg = lea::reg;
}  // namespace kiv::debugger

namespace kiv::debugger {

// Grid geometry in twips.
inline constexpr int kGridTop = 900;   // row r at y = kGridTop + r × kGridRowH
inline constexpr int kGridRowH = 180;
inline constexpr int kGridRows = 46;

using Rgb = uint32_t;  // 0xRRGGBB
inline constexpr Rgb kBlack = 0x000000, kRed = 0xFF0000, kGreen = 0x008000, kOlive = 0x808000,
                     kDarkRed = 0x800000, kMagenta = 0xFF00FF, kBlue = 0x0000FF;

enum class RegSource : uint8_t { Per, Reg };

// One register of the grid.
struct RegCellDef {
    int row;
    bool right;              // right-hand cell of the row
    std::string_view label;  // drawn as given, dots included
    int labelX, valueX;      // twips
    RegSource src;
    uint8_t offset;
    uint8_t bits;            // 8 (shown without leading zeros), 16 or 32
};

// The grid in drawing order (row by row, left before right).
const std::vector<RegCellDef>& regGrid();

// One text the view draws at (x, row). Values that changed carry `changed`;
// the view draws them red, or in the replay's highlight colour. Labels and
// status texts carry their own colour.
struct RegText {
    int x;
    int row;
    std::string text;
    Rgb color = kBlack;
    bool changed = false;
};

// The texts of the whole grid, comparing every byte of each register with
// the previous copies (so BAn, Bn and An all compare with the old value).
std::vector<RegText> regTexts(const LeaPerImage& per, const LeaRegImage& reg,
                              const LeaPerImage& perPrev, const LeaRegImage& regPrev);

// After showing: the previous copies become the shown values. The whole
// images are copied, so a byte that no cell shows cannot report the same
// change again in every later spool record.
void markShown(const LeaPerImage& per, const LeaRegImage& reg, LeaPerImage& perPrev, LeaRegImage& regPrev);

// Pointing: the definition entry under the mouse (twips), or -1.
int regSelectionAt(int x, int y);

// Where the entry box of `entry` opens, or nothing when the entry edits
// nothing (empty name, or no valid kind).
struct EntryBox {
    int left, top, width;
};
std::optional<EntryBox> entryBoxFor(const RegDefs& defs, int entry);

// A key typed into the entry box: "`" and "a".."f" become upper case.
char regEntryKey(char c);

// Enter in the entry box: the text read as a hex-default literal, values
// above FFFFFFFFh (or not fitting 64 bits) stored as FFFFFFFFh, written into
// the field of the selected entry. Returns false when the entry edits
// nothing; the images are then unchanged.
bool applyRegEntry(const RegDefs& defs, int entry, std::string_view text, LeaPerImage& per, LeaRegImage& reg);

// "Clear Registers": BA0..BA7, IR0..IR2, DAM, AR0..AR3, CAR, CAM, AA0, AA1,
// pSR, RSH, LPTR, tCNt and the loop registers (bytes 20..95) become 0; the PC
// and everything after it keep their values.
void clearRegisters(LeaRegImage& reg);

// The definition entry of the PC cell: after editing it the highlight follows.
inline constexpr int kPcEntry = 12;

}  // namespace kiv::debugger
