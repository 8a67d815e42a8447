#include "memory/FindModel.h"

#include "text/Hex.h"
#include "text/ParseNum.h"

namespace kiv::memory {

namespace {

std::string countText(size_t n) { return n == 0 ? "not found" : " " + std::to_string(n) + " x"; }

}  // namespace

bool searchBytes(const std::string& text, std::array<uint8_t, 4>& bytes) {
    // A typo read as 0 would search for everything.
    if (!text::isNumberText(text, 10)) return false;
    const auto v = text::ParseNum64(text, 10);
    if (!v) return false;
    const auto low = static_cast<uint32_t>(static_cast<uint64_t>(*v));
    for (size_t k = 0; k < 4; ++k) bytes[k] = static_cast<uint8_t>(low >> (8 * k));
    return true;
}

FindModel::FindModel(link::Link& link, UiPort& ui, const std::array<uint8_t, link::kLeaRomImgSize>& LeaRomImg)
    : m_link(link), m_ui(ui), m_rom(LeaRomImg) {}

void FindModel::btnCLR_Click() {
    lstRes.clear();
    changed();
}

void FindModel::DoSearch() {
    if (m_link.LinkMode == 1) {
        m_ui.message("Set to 'Debug' for active target access");
        return;
    }
    stopFlag = 0;
    std::array<uint8_t, 4> b{}, m{};
    if (!searchBytes(txtVal, b)) {
        m_ui.message("Value '" + txtVal + "' is not a number");
        return;
    }
    if (!searchBytes(txtMsk, m)) {
        m_ui.message("Mask '" + txtMsk + "' is not a number");
        return;
    }
    if (optCode && opt32) searchRom32(b, m);
    else if (optCode) searchRom16(b, m);
    else if (!opt32) searchFram(b, m);
    else lblCnt = "Not Impl.";
    changed();
}

void FindModel::searchRom32(const std::array<uint8_t, 4>& b, const std::array<uint8_t, 4>& m) {
    size_t n = 0;
    for (size_t i = 0; i + 4 <= m_rom.size(); i += 4) {
        bool hit = true;
        for (size_t k = 0; k < 4 && hit; ++k) hit = (m_rom[i + k] & m[k]) == (b[k] & m[k]);
        if (!hit) continue;
        std::string line = "@0x" + text::hexFixed(static_cast<uint32_t>(i), 4) + ",0x";
        for (size_t k = 4; k-- > 0;) line += text::hexFixed(m_rom[i + k], 2);
        lstRes.push_back(std::move(line));
        ++n;
    }
    lblCnt = countText(n);
}

// 16-bit units are the halves of the 32-bit instruction words, so the search
// steps by 2: an odd position would pair the bytes of two different halves.
void FindModel::searchRom16(const std::array<uint8_t, 4>& b, const std::array<uint8_t, 4>& m) {
    lblCnt.clear();
    size_t n = 0;
    for (size_t i = 0; i + 2 <= m_rom.size(); i += 2) {
        if ((m_rom[i] & m[0]) != (b[0] & m[0]) || (m_rom[i + 1] & m[1]) != (b[1] & m[1])) continue;
        lstRes.push_back("@0x" + text::hexFixed(static_cast<uint32_t>(i), 4) + ",0x" + text::hexFixed(m_rom[i + 1], 2) +
                         text::hexFixed(m_rom[i], 2));
        ++n;
    }
    lblCnt = countText(n);
}

void FindModel::searchFram(const std::array<uint8_t, 4>& b, const std::array<uint8_t, 4>& m) {
    lblCnt.clear();
    // Emptied before the search, never after its last hit, which would
    // throw away the hits of a search that has just finished.
    if (lstRes.size() > kListFull) {
        m_ui.message("List Full; Erasing List; Try Again !");
        lstRes.clear();
        changed();
        return;
    }
    link::Link::Operation op(m_link, "Find");
    if (!op) return;
    changed();
    if (!m_link.AccFktLoaded) m_link.DnLdAccFkt();
    const uint32_t value = b[0] | uint32_t{b[1]} << 8;
    const uint32_t mask = m[0] | uint32_t{m[1]} << 8;
    uint32_t p = kFramSearchStart;
    size_t n = 0;
    for (;;) {
        uint32_t found = kFramSearchEnd;
        m_link.FramSrch(value & mask, mask, p, kFramSearchEnd, 3, found);
        // A refusal and a lost answer both end the link operation: the link
        // has said which, this line says where the search stands.
        if (m_link.AccBlocked || !m_link.PktDone) {
            logLine("Find: the search from 0x" + text::hexFixed(p, 5) + " was refused or not answered; search stopped");
            break;
        }
        if (found >= kFramSearchEnd) break;
        if (found < p) {
            logLine("Find: the target reported 0x" + text::hexFixed(found, 5) + " searching from 0x" +
                    text::hexFixed(p, 5) + "; search stopped");
            break;
        }
        if (n < kFramListed)
            lstRes.push_back("0x" + text::hexFixed(found, 5) + ",0x" + text::hexFixed(m_link.FoundWord, 4));
        p = found + 2;
        ++n;
        lblCnt = " " + std::to_string(n) + " x";
        changed();
        if (stopFlag != 0) break;
    }
    if (n == 0) lblCnt = "not found";
    // A refusal silences the rest of this search only; the next one may try.
    m_link.AccBlocked = false;
}

}  // namespace kiv::memory
