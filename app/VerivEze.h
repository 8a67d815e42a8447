#pragma once
// The VerivEze panel of the control window: a live hex view of up to 256
// bytes of target memory, 16 to a row, with the bytes that changed since the
// previous drawing marked red, and single bytes written in place. The model
// keeps the drawing (what each cell shows and in which ink), so a repaint
// shows the same thing; positions are twips of the window's client area.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/Link.h"
#include "link/UiPort.h"

namespace kiv::app {

enum class Ink { Black, Red, Grey };

struct VeCell {
    std::string text;  // two hex digits, or "??"
    Ink ink = Ink::Black;
};

// A cell of the drawing that holds a byte of the range.
struct VeHit {
    int row = 0, col = 0;
    uint32_t adr = 0;
};

class VerivEze {
public:
    static constexpr int kRows = 16, kCols = 16, kMaxLen = kRows * kCols;
    // Grid positions in twips: the address column, the first byte column and
    // the first row, and their steps.
    static constexpr int kAdrX = 4800, kCellX = 5340, kCellDx = 270, kRowY = 300, kRowDy = 240;
    static constexpr int kGridRight = kCellX + kCols * kCellDx;  // 9660
    static constexpr int kGridBottom = kRowY + kRows * kRowDy;   // 4140

    // The texts of txtMVadr and txtMVlen, read as hex by every refresh; a
    // length the refresh clamps is written back ("100", "1").
    std::string txtMVadr = "1A00";
    std::string txtMVlen = "40";

    // Reads base..base+length-1 in pieces of 64 bytes and draws it. Returns
    // false, leaving the drawing as it was, when the address is no target
    // address (logged), the link is busy, or the access was refused (then
    // AccBlocked is cleared so the next refresh tries again). A piece that
    // did not arrive is drawn as grey "??", not from another piece's bytes.
    bool DispBaseMem(link::Link& link, UiPort& ui);

    bool shown() const { return m_shown; }
    uint32_t base() const { return m_base; }
    int length() const { return m_len; }
    const std::array<std::string, kRows>& rowAdr() const { return m_rowAdr; }
    const std::array<VeCell, kMaxLen>& cells() const { return m_cells; }

    // The cell under a pointer at (x, y) twips, when the drawing is shown and
    // the cell lies inside the range.
    std::optional<VeHit> hit(double x, double y) const;
    // lblSel for a pointer at (x, y): "0x" and the address, or empty.
    std::string selText(double x, double y) const;

    // A mouse button released at (x, y): a valid cell becomes the edit
    // address; the view opens txtDispWr at cellLeft/cellTop.
    std::optional<VeHit> beginEdit(double x, double y);
    static int cellLeft(int col) { return kCellX + kCellDx * col; }
    static int cellTop(int row) { return kRowY + kRowDy * row; }
    // Enter in txtDispWr: the text read as hex, low 8 bits, is written to the
    // edit address, then the panel is refreshed. A blank text writes nothing;
    // a text that is no number is logged and writes nothing.
    void commitEdit(link::Link& link, UiPort& ui, std::string_view text);

private:
    std::array<uint8_t, kMaxLen> m_cur{}, m_prev{};
    std::array<std::string, kRows> m_rowAdr;
    std::array<VeCell, kMaxLen> m_cells;
    uint32_t m_base = 0;
    int m_len = 0;
    bool m_shown = false;
    uint32_t m_editAdr = 0;
};

}  // namespace kiv::app
