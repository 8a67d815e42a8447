#include "scan/TargetScan.h"

#include <algorithm>
#include <span>

#include "text/Hex.h"

namespace kiv::scan {

namespace {

constexpr uint32_t kFramStart = 0x4000;
constexpr uint32_t kFramEnd = 0x44000;
constexpr uint32_t kLeaCmdReg = 0x0AD0;
constexpr uint32_t kSearchWait = 3;  // ticks the target's search is given
constexpr const char* kInvokeFkt = "USS_lea_invokeCommand()";

using text::hexText;

// A library function recognised by two words at fixed distances below the
// site (and, for some callers, by the command they pass).
struct LibSignature {
    const char* name;
    uint32_t off1;
    uint16_t word1;
    uint32_t off2;
    uint16_t word2;
    int cmd;         // the full immediate the caller passes; -1 any
    uint32_t libOff; // the function starts this far below the site
};

// Direct starts: distances below F, the address of the 0AD0h word.
constexpr LibSignature kDirectLibs[] = {
    {"USS_iq30Atan2()", 30, 0x190F, 464, 0x142A, -1, 464},
    {"USS_iq31Div()", 100, 0x5555, 150, 0x140A, -1, 150},
    {"USS_iq31toiq29Asin()", 62, 0x04EC, 94, 0x8000, -1, 102},
    {"USS_iq31Cos()", 70, 0x04E8, 94, 0x04EC, -1, 96},
};

// Branches to the generic function: distances below R, the address of the
// branch target word.
constexpr LibSignature kJumpLibs[] = {
    {"USS_runWindow()", 42, 0x190F, 56, 0x930E, -1, 56},
    {"USS_addOffset()", 40, 0x4382, 78, 0x190F, 0x40, 92},
    {"USS_scaleSamples()", 58, 0x190F, 78, 0x190F, 0x3C, 92},
    {"USS_addSamples()", 56, 0x190F, 76, 0x190F, 0x40, 82},
    {"USS_fir()", 54, 0x190F, 74, 0x190F, 0x18, 80},
    {"USS_copyArrayRight()", 24, 0x4382, 44, 0x13B1, 0x40, 56},
    {"USS_copyArrayLeft()", 24, 0x4382, 70, 0x0E4E, 0x40, 76},
    {"USS_copy()", 24, 0x4382, 68, 0x4E82, 0x40, 68},
    {"USS_zeroInit()", 42, 0x190F, 48, 0xA000, 0x40, 54},
};

// Calls of the generic function.
constexpr LibSignature kCallLibs[] = {
    {"USS_corr3()", 130, 0x04C8, 166, 0x04C8, -1, 208},
};

std::string cmdText(uint16_t cmd) {
    return "; LeaCmd:0x" + hexText(cmd & 0x0FFCu) + "." + hexText(cmd & 3u);
}

}  // namespace

std::string itemPrefix(int k) {
    const char c = k < 10 ? static_cast<char>('0' + k) : static_cast<char>(55 + k);
    return std::string("&") + c + " ";
}

SiteMenus initialSiteMenus() {
    SiteMenus m;
    for (auto* items : {&m.mnuFSTMCmd, &m.mnuFSTSCmd}) {
        for (int k = 0; k < kSites; ++k) (*items)[static_cast<size_t>(k)].caption = itemPrefix(k);
        (*items)[0] = {"&0 No Cmds Found", false, true};
        (*items)[1].caption = "&1 Cmd#1";
    }
    return m;
}

TargetScan::TargetScan(link::Link& link, UiPort& ui, const link::LeaCmdTable& labels)
    : m_link(link), m_ui(ui), m_labels(labels) {}

void TargetScan::logTimed(const std::string& text) { m_ui.log(m_ui.timeOfDay() + ": " + text); }

void TargetScan::stop(const std::string& why) {
    if (m_stopped) return;
    m_stopped = true;
    logTimed("Scan stopped: " + why);
}

void TargetScan::reset() {
    CmdSite.fill(CmdSiteEntry{});
    for (auto* items : {&menus.mnuFSTMCmd, &menus.mnuFSTSCmd}) {
        for (SiteItem& it : *items) it.visible = false;
        (*items)[0] = {"No Comds Found", false, true};
    }
    CmdSiteCnt = -1;
}

void TargetScan::mnuAScan_Click() {
    // Checked before anything changes: without them every search would come
    // back "nothing found" and the menus would claim an empty program.
    if (!m_link.portOpen()) {
        m_ui.message("#2 No Commport selected for connection");
        return;
    }
    if (m_link.LinkMode == 1) {
        m_ui.message("Set to 'Debug' for active target access");
        return;
    }
    link::Link::Operation op(m_link, "Scan");
    if (!op) return;
    m_stopped = false;
    m_link.AccBlocked = false;
    // The search runs on the target, in the access routines.
    if (!m_link.AccFktLoaded) m_link.DnLdAccFkt();
    reset();
    if (m_link.AccFktLoaded) searchWrites();
    else stop("the access routines could not be written to the target");
    m_link.AccBlocked = false;
}

bool TargetScan::search(uint32_t value, uint32_t& found) {
    const uint32_t from = m_pos;
    m_link.FramSrch(value, 0xFFFF, from, kFramEnd, kSearchWait, found);
    if (m_link.AccBlocked) {
        stop("the target refused the search at 0x" + hexText(from));
        return false;
    }
    if (found >= kFramEnd) return false;
    // A result below the start would search the same words for ever.
    if (found < from) {
        stop("the search from 0x" + hexText(from) + " came back with 0x" + hexText(found));
        return false;
    }
    m_pos = found + 2;
    return true;
}

bool TargetScan::read8(uint32_t adr, std::array<uint8_t, 8>& b) {
    if (!m_link.RdMem(adr, 8) || m_link.rdBufLen() < 8) {
        stop(m_link.AccBlocked ? "the target refused the read of 0x" + hexText(adr)
                               : "no answer to the read of 0x" + hexText(adr));
        return false;
    }
    std::copy_n(m_link.RdBuf.begin(), 8, b.begin());
    return true;
}

bool TargetScan::readWord(uint32_t adr, uint16_t& w) {
    if (m_stopped) return false;
    if (!m_link.RdMem(adr, 2) || m_link.rdBufLen() < 2) {
        stop(m_link.AccBlocked ? "the target refused the read of 0x" + hexText(adr)
                               : "no answer to the read of 0x" + hexText(adr));
        return false;
    }
    w = static_cast<uint16_t>(m_link.RdBuf[0] | m_link.RdBuf[1] << 8);
    return true;
}

bool TargetScan::wordIs(uint32_t adr, uint16_t value) {
    uint16_t w = 0;
    return readWord(adr, w) && w == value;
}

bool TargetScan::nextEntry() {
    if (CmdSiteCnt + 1 >= kSites) {
        logTimed("Scan ended: the site table is full (" + std::to_string(kSites) + " entries)");
        m_stopped = true;
        return false;
    }
    ++CmdSiteCnt;
    return true;
}

bool TargetScan::searchWrites() {
    m_pos = kFramStart;
    uint32_t f = 0;
    while (!m_stopped && search(kLeaCmdReg, f)) {
        std::array<uint8_t, 8> b{};
        if (!read8(f - 6, b)) return false;
        if (b[0] == 0x00 && b[1] == 0x18 && b[2] == 0xF2 && b[3] == 0x40) {
            if (!nextEntry()) return false;
            CmdSiteEntry& e = CmdSite[static_cast<size_t>(CmdSiteCnt)];
            const uint16_t cmd = static_cast<uint16_t>(b[4] | b[5] << 8);
            e.SiteType = kDirect;
            e.SiteAdr = f - 6;
            e.SiteCode = cmd & 0x0FFC;
            e.SiteCmd = m_labels.GetCName(e.SiteCode);
            // The time is followed by ":" alone on the site lines.
            m_ui.log(m_ui.timeOfDay() + ":DirectCall Type#" + hexText(e.SiteType) + "@0x" + hexText(e.SiteAdr) +
                     cmdText(cmd));
            m_ui.log("..." + e.SiteCmd);
            for (const LibSignature& s : kDirectLibs) {
                if (wordIs(f - s.off1, s.word1) && wordIs(f - s.off2, s.word2)) {
                    e.SiteFkt = s.name;
                    e.LibAdr = f - s.libOff;
                    break;
                }
            }
            showItem(CmdSiteCnt);
        } else if (b[4] == 0x60 && b[5] == 0x0F && wordIs(f - 12, 0x0AC8) && wordIs(f - 38, 0x0ACE)) {
            if (!nextEntry()) return false;
            const uint32_t g = f - 44;
            CmdSiteEntry& e = CmdSite[static_cast<size_t>(CmdSiteCnt)];
            e.SiteType = kGeneric;
            e.SiteAdr = f - 2;
            e.SiteCmd = "Generic Call";
            e.SiteFkt = kInvokeFkt;
            e.LibAdr = g;
            m_ui.log(m_ui.timeOfDay() + ":Library Fkt Type#" + hexText(e.SiteType) + "@0x" + hexText(e.SiteAdr) +
                     ",via Fkt()@0x" + hexText(g));
            m_ui.log("...CCS_Label: '" + e.SiteFkt + "' @0x" + hexText(g));
            showItem(CmdSiteCnt);
            const uint32_t genericSite = e.SiteAdr;
            if (!searchCalls(g, genericSite)) return false;
            // Right after the generic function: the calls may lie above or
            // below it, and neither may hide a command start from the search
            // nor lead it back to the generic function.
            m_pos = f + 2;
        }
        // Any other 0AD0h word (data, an operand of another instruction) adds nothing.
    }
    return !m_stopped;
}

bool TargetScan::searchCalls(uint32_t g, uint32_t genericSite) {
    m_pos = kFramStart;
    uint32_t r = 0;
    while (!m_stopped && search(g & 0xFFFF, r)) {
        std::array<uint8_t, 8> b{};
        if (!read8(r - 6, b)) return false;
        uint16_t type = 0;
        if (b[0] == 0x3E && b[1] == 0x40 && b[4] == 0xB1 && b[5] == 0x13) type = kGenericCall;
        else if (b[0] == 0x3E && b[1] == 0x40 && b[4] == 0x80 && b[5] == 0x01) type = kGenericJump;
        // A reference that is neither a call nor a branch (a data word, an
        // operand) is passed over; the calls after it are still found.
        if (type == 0) continue;
        if (!nextEntry()) return false;
        CmdSiteEntry& e = CmdSite[static_cast<size_t>(CmdSiteCnt)];
        const uint16_t cmd = static_cast<uint16_t>(b[2] | b[3] << 8);
        e.SiteType = type;
        e.SiteAdr = genericSite;
        e.CallAdr = r - 6;
        e.SiteCode = cmd & 0x0FFC;
        e.SiteCmd = m_labels.GetCName(e.SiteCode);
        e.SiteFkt = kInvokeFkt;
        m_ui.log(m_ui.timeOfDay() + ":Lib-Call Type#" + hexText(type) + "@0x" + hexText(e.SiteAdr) + cmdText(cmd));
        m_ui.log("..." + e.SiteCmd);
        for (const LibSignature& s : type == kGenericJump ? std::span<const LibSignature>(kJumpLibs)
                                                          : std::span<const LibSignature>(kCallLibs)) {
            if ((s.cmd < 0 || s.cmd == cmd) && wordIs(r - s.off1, s.word1) && wordIs(r - s.off2, s.word2)) {
                e.SiteLib = s.name;
                e.LibAdr = r - s.libOff;
                break;
            }
        }
        showItem(CmdSiteCnt);
    }
    return !m_stopped;
}

void TargetScan::showItem(int k) {
    const CmdSiteEntry& e = CmdSite[static_cast<size_t>(k)];
    std::string caption = itemPrefix(k);
    bool enabled = true;
    std::string lib;
    if (e.SiteType == kDirect) {
        caption += e.SiteCmd + " @0x" + hexText(e.SiteAdr);
        lib = e.SiteFkt;
    } else if (e.SiteType == kGeneric) {
        caption += "Generic Call @0x" + hexText(e.SiteAdr) + "; " + kInvokeFkt + " @0x" + hexText(e.LibAdr);
        enabled = false;
    } else {
        caption += e.SiteCmd + " @0x" + hexText(e.CallAdr) + " via " + kInvokeFkt;
        lib = e.SiteLib;
    }
    if (!lib.empty()) {
        m_ui.log("...CCS_Label: '" + lib + "' @0x" + hexText(e.LibAdr));
        caption += "; " + lib + " @0x" + hexText(e.LibAdr);
    }
    for (auto* items : {&menus.mnuFSTMCmd, &menus.mnuFSTSCmd}) (*items)[static_cast<size_t>(k)] = {caption, enabled, true};
}

}  // namespace kiv::scan
