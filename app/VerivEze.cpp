#include "app/VerivEze.h"

#include <algorithm>

#include "text/Hex.h"
#include "text/ParseNum.h"
#include "text/Trim.h"

namespace kiv::app {

namespace {

constexpr uint32_t kTopAdr = 0xFFFFF;  // the target's 20-bit address space
constexpr int kPiece = 64;

}  // namespace

bool VerivEze::DispBaseMem(link::Link& link, UiPort& ui) {
    link::Link::Operation hold(link, "DispBaseMem");
    if (!hold) return false;
    const auto base = text::ParseNum(txtMVadr, 16);
    if (!base || *base < 0 || static_cast<uint32_t>(*base) > kTopAdr) {
        ui.log(ui.timeOfDay() + ": VerivEze: '" + txtMVadr + "' is no target address (0 to FFFFF)");
        return false;
    }
    // A length too big for 32 bits is as much "above 256" as 200h is.
    const auto len = text::ParseNum(txtMVlen, 16);
    int n = len ? static_cast<int>(std::clamp<int32_t>(*len, 1, kMaxLen)) : kMaxLen;
    if (!len || *len > kMaxLen) txtMVlen = "100";
    else if (*len < 1) txtMVlen = "1";
    // Nothing is asked past the top of the address space; those cells stay "??".
    n = std::min(n, static_cast<int>(kTopAdr + 1 - static_cast<uint32_t>(*base)));

    std::array<bool, kMaxLen> read{};
    for (int off = 0; off < n; off += kPiece) {
        const auto count = static_cast<uint16_t>(std::min(kPiece, n - off));
        const bool ok = link.RdMem(static_cast<uint32_t>(*base + off), count);
        // A refusal draws nothing; a piece that did not arrive ends the
        // reading, and what came before it is still drawn.
        if (link.AccBlocked && off == 0) {
            link.AccBlocked = false;
            return false;
        }
        if (!ok) break;
        std::copy_n(link.RdBuf.begin(), count, m_cur.begin() + off);
        std::fill_n(read.begin() + off, count, true);
    }

    m_base = static_cast<uint32_t>(*base);
    m_len = n;
    for (int r = 0; r < kRows; ++r) m_rowAdr[r] = text::hexFixed(m_base + 16u * static_cast<uint32_t>(r), 5);
    for (int i = 0; i < kMaxLen; ++i) {
        VeCell& c = m_cells[i];
        if (i >= n || !read[i]) {
            c = {"??", Ink::Grey};
            continue;
        }
        c = {text::hexFixed(m_cur[i], 2), m_cur[i] != m_prev[i] ? Ink::Red : Ink::Black};
        m_prev[i] = m_cur[i];
    }
    m_shown = true;
    link.AccBlocked = false;
    return true;
}

std::optional<VeHit> VerivEze::hit(double x, double y) const {
    if (!m_shown || x < kCellX || x >= kGridRight || y < kRowY || y >= kGridBottom) return std::nullopt;
    VeHit h;
    h.col = static_cast<int>((x - kCellX) / kCellDx);
    h.row = static_cast<int>((y - kRowY) / kRowDy);
    const int index = 16 * h.row + h.col;
    if (index >= m_len) return std::nullopt;
    h.adr = m_base + static_cast<uint32_t>(index);
    return h;
}

std::string VerivEze::selText(double x, double y) const {
    const auto h = hit(x, y);
    return h ? "0x" + text::hexText(h->adr) : std::string();
}

std::optional<VeHit> VerivEze::beginEdit(double x, double y) {
    const auto h = hit(x, y);
    if (h) m_editAdr = h->adr;
    return h;
}

void VerivEze::commitEdit(link::Link& link, UiPort& ui, std::string_view text) {
    link::Link::Operation hold(link, "VerivEze write");
    if (!hold) return;
    const std::string_view t = text::trimmed(text, " ");
    if (!t.empty()) {
        const auto v = text::ParseNum(t, 16);
        if (!v) {
            ui.log(ui.timeOfDay() + ": VerivEze: '" + std::string(t) + "' is no byte value, nothing written");
            return;
        }
        link.WrBuf[0] = static_cast<uint8_t>(*v);
        link.WrMem(m_editAdr, 1);
    }
    DispBaseMem(link, ui);
}

}  // namespace kiv::app
