#pragma once
// The Find window's model: a value under a mask searched in the PC copy of
// the LEA code ROM (LeaRomImg) in 32- or 16-bit units, or in the target's
// program memory 4000h-43FFFh through the target's search routine (16-bit
// units only). Every hit is added to the result list, which keeps the lines
// of earlier searches until it is cleared.
//
// The FRAM search is one link operation; window events run while it waits
// for the target, so STOP (btnStp_Click) reaches it between hits.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/Link.h"
#include "link/UiPort.h"

namespace kiv::memory {

inline constexpr size_t kFramListed = 100;    // FRAM hits listed per search; later ones are counted only
inline constexpr size_t kListFull = 500;      // more lines than this and a FRAM search empties the list first
inline constexpr uint32_t kFramSearchStart = 0x4000;
inline constexpr uint32_t kFramSearchEnd = 0x44000;

// What the model tells the window: the list or the count changed.
struct FindView {
    virtual ~FindView() = default;
    virtual void resultsChanged() = 0;
};

// Where a result line points: "@0x0124,0x…" into the LEA code ROM image,
// "0x04402,0x…" into the target's program memory.
struct FindHit {
    bool rom = false;
    uint32_t adr = 0;  // byte address (ROM 0000h-2FFFh, FRAM 4000h-43FFFh)
    bool operator==(const FindHit&) const = default;
};
// Nothing for a line that is neither.
std::optional<FindHit> findHit(std::string_view line);

// The value or mask bytes b0..b3 of a typed text (low byte first), read as
// the window reads them: decimal by default, the usual suffixes and prefixes
// for hex; the low 32 bits count. False when the text is no number.
bool searchBytes(const std::string& text, std::array<uint8_t, 4>& bytes);

class FindModel {
public:
    FindModel(link::Link& link, UiPort& ui, const std::array<uint8_t, link::kLeaRomImgSize>& LeaRomImg);

    void setView(FindView* view) { m_view = view; }

    // ---- Controls ----
    std::string txtVal, txtMsk;
    bool opt32 = true;    // 32Bit, else 16Bit
    bool optCode = true;  // L_Code, else FRAM
    std::vector<std::string> lstRes;
    std::string lblCnt;
    uint16_t stopFlag = 0;

    // Enter in txtVal or txtMsk.
    void DoSearch();
    void btnCLR_Click();
    void btnStp_Click() { stopFlag = 1; }
    // A double-click on result line `index`: the hit is shown where it lies,
    // through showRom (the code memory window's ROM list) or showFram (the
    // VerivEze panel), wired by whoever owns those windows.
    void lstRes_DblClick(size_t index);
    std::function<void(uint16_t romAdr)> showRom;
    std::function<void(uint32_t framAdr)> showFram;
    // The FRAM search under way: where it stands (4000h..44000h), or 0.
    uint32_t searchPos = 0;

private:
    void searchRom32(const std::array<uint8_t, 4>& b, const std::array<uint8_t, 4>& m);
    void searchRom16(const std::array<uint8_t, 4>& b, const std::array<uint8_t, 4>& m);
    void searchFram(const std::array<uint8_t, 4>& b, const std::array<uint8_t, 4>& m);
    void changed() {
        if (m_view) m_view->resultsChanged();
    }
    void logLine(const std::string& text) { m_ui.log(m_ui.timeOfDay() + ": " + text); }

    link::Link& m_link;
    UiPort& m_ui;
    const std::array<uint8_t, link::kLeaRomImgSize>& m_rom;
    FindView* m_view = nullptr;
};

}  // namespace kiv::memory
