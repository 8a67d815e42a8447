#pragma once
// The scan of the target software: finds, with the target's FRAM search,
// the places in FRAM 4000h..43FFFh where the target program starts LEA
// commands (direct writes of the command register 0AD0h, the generic invoke
// function, the calls and branches into it), names the library functions
// that hold them, logs each place and fills the two "Target Software" menus
// of the control window. The control-window model owns one.
//
// Every search step is one FramSrch exchange that waits 3 ticks; each
// candidate costs one 8-byte read and a few 2-byte reads.

#include <array>
#include <cstdint>
#include <string>

#include "link/LeaCmdTable.h"
#include "link/Link.h"
#include "link/UiPort.h"

namespace kiv::scan {

inline constexpr int kSites = 36;

enum SiteType : uint16_t {
    kDirect = 1,        // the command register written with an immediate
    kGeneric = 2,       // the generic invoke function
    kGenericCall = 0x21,  // a call of the generic function
    kGenericJump = 0x22,  // a branch to the generic function
};

struct CmdSiteEntry {
    uint16_t SiteType = 0;
    uint32_t SiteAdr = 0;  // the instruction that writes the command register
    uint32_t CallAdr = 0;  // calls and branches: the instruction that loads the command
    uint16_t SiteCode = 0;  // the command's code (its start in LEA code / 32); 0 for the generic function
    std::string SiteCmd;   // label of the command; "Generic Call" for the generic function
    std::string SiteFkt;   // library function holding the site
    std::string SiteLib;   // calls and branches: library function holding the call site
    uint32_t LibAdr = 0;   // start of the function named in SiteFkt or SiteLib; 0 none
};

struct SiteItem {
    std::string caption;
    bool enabled = false;
    bool visible = false;
};

// Item k of "&Mount Debug Hooks to..." (mnuFSTMCmd) and of "&Select for
// Debug ..." (mnuFSTSCmd).
struct SiteMenus {
    std::array<SiteItem, kSites> mnuFSTMCmd, mnuFSTSCmd;
};

// "&0 ", … "&9 ", "&A " … "&Z ".
std::string itemPrefix(int k);
// The menus before any scan: item 0 "&0 No Cmds Found" shown and disabled,
// items 1..35 hidden ("&1 Cmd#1", the others their prefix alone).
SiteMenus initialSiteMenus();

class TargetScan {
public:
    TargetScan(link::Link& link, UiPort& ui, const link::LeaCmdTable& labels);

    // "Scan Target SW for Cmds". Refused with a message when no port is open
    // or the target is in Run-Mode; stops with a log line when the target
    // refuses access, a read does not arrive or a search does not advance.
    void mnuAScan_Click();

    std::array<CmdSiteEntry, kSites> CmdSite{};
    int CmdSiteCnt = -1;  // index of the last entry; -1 when empty
    SiteMenus menus = initialSiteMenus();
    // The last scan ended early (refused, no answer, no progress, table full).
    bool stopped() const { return m_stopped; }

private:
    void reset();
    bool searchWrites();
    bool searchCalls(uint32_t g, uint32_t genericSite);
    bool readWord(uint32_t adr, uint16_t& w);
    bool wordIs(uint32_t adr, uint16_t value);
    bool read8(uint32_t adr, std::array<uint8_t, 8>& b);
    bool nextEntry();
    bool search(uint32_t value, uint32_t& found);
    void showItem(int k);
    void logTimed(const std::string& text);
    void stop(const std::string& why);

    link::Link& m_link;
    UiPort& m_ui;
    const link::LeaCmdTable& m_labels;
    uint32_t m_pos = 0;
    bool m_stopped = false;
};

}  // namespace kiv::scan
