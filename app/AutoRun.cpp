#include "app/AutoRun.h"

#include <iterator>

namespace kiv::app {

namespace {

enum class Act { Hold, RunMode, Ident, DebugMode, Step, Done };

struct Entry {
    int32_t offset;  // ticks after the start
    std::string_view headline;
    Act act;
    uint16_t step = 0;
};

constexpr Entry kSchedule[] = {
    {1, {}, Act::Hold},
    {20, "Autorun: Switching to KIV Run-Mode", Act::RunMode},
    {80, "Autorun: Identifying Target", Act::Ident},
    {100, "Autorun: Switching to KIV Debug-Mode", Act::DebugMode},
    {120, "Autorun: Authenticating Target-SW and Device-Unit", Act::Step, 5},
    {160, "Autorun: UpLoad Device's LEA-ROM code", Act::Step, 6},
    {768, "Autorun: Opening Code Memory View", Act::Step, 7},
    {840, "Autorun: Opening Data Memory View", Act::Step, 8},
    {860, "Autorun: Loading default memory Image", Act::Step, 9},
    {880, "Autorun: Opening Debug View", Act::Step, 10},
    {960, "Autorun: Done", Act::Done},
};

}  // namespace

void AutoRun::choose(int32_t TickCnt) {
    // A start tick of 0 means "never started": a choice in the very first
    // tick counts from the next.
    m_start = TickCnt > 0 ? TickCnt : 1;
    m_held = false;
    m_last = -1;
    m_ahead = 0;
    m_done = false;
}

bool AutoRun::running(int32_t TickCnt) const { return m_start > 0 && !m_done && offsetAt(TickCnt) < kLength; }

bool AutoRun::finished(int entry) const {
    switch (kSchedule[entry].act) {
    case Act::Hold: return true;
    case Act::RunMode: return m_do.answered(AutoRunAnswer::RunMode);
    case Act::Ident: return m_do.answered(AutoRunAnswer::Ident);
    case Act::DebugMode: return m_do.answered(AutoRunAnswer::DebugMode);
    case Act::Step: return !m_timer2Armed && !m_stepRunning;
    case Act::Done: break;
    }
    return false;
}

void AutoRun::onTick(int32_t TickCnt) {
    if (!running(TickCnt)) return;
    // The entry that ran last has finished: the next one is due now.
    const int next = m_last + 1;
    if (m_last >= 0 && next < static_cast<int>(std::size(kSchedule)) && finished(m_last)) {
        const int32_t early = kSchedule[next].offset - offsetAt(TickCnt);
        if (early > 0) m_ahead += early;
    }
    const int32_t offset = offsetAt(TickCnt);
    for (int i = 0; i < static_cast<int>(std::size(kSchedule)); ++i) {
        const Entry& e = kSchedule[i];
        if (e.offset != offset) continue;
        const bool startsWork = e.act == Act::Step || e.act == Act::Done;
        if (startsWork && (m_stepRunning || m_timer2Armed || m_do.targetBusy())) {
            // Two operations must not share the link's buffers: this entry
            // and all after it wait a tick.
            ++m_start;
            if (!m_held) m_do.detail(kWaiting);
            m_held = true;
            return;
        }
        if (m_held) {
            m_do.detail({});
            m_held = false;
        }
        m_last = i;
        if (!e.headline.empty()) m_do.headline(e.headline);
        switch (e.act) {
        case Act::Hold: m_do.holdWindows(true); break;
        case Act::RunMode: m_do.RunMode(); break;
        case Act::Ident: m_do.Ident(); break;
        case Act::DebugMode: m_do.DebugMode(); break;
        case Act::Step:
            if (e.step == 7) m_do.detail({});
            m_step = e.step;
            m_timer2Armed = true;
            m_armedAt = TickCnt;
            m_do.startTimer2();
            break;
        case Act::Done:
            // Enabled, then in the same tick the splash goes: "Autorun: Done"
            // is never drawn.
            m_do.holdWindows(false);
            m_done = true;
            break;
        }
        return;
    }
}

void AutoRun::Timer2_Timer() {
    if (!m_timer2Armed) return;
    m_timer2Armed = false;
    m_stepRunning = true;
    m_do.runStep(m_step);
    m_stepRunning = false;
}

}  // namespace kiv::app
