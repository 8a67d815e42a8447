#pragma once
// AutoRun: the start-up sequence in one go, as a fixed schedule of Timer1
// ticks counted from the tick it was chosen at. The mode and ident commands
// go out from the tick itself; the long steps (5..10) are handed to the
// one-shot Timer2, so Timer1 keeps ticking while they wait for the target.
//
// A step is started only when the previous one has finished and no other
// target operation is under way: a step entry (or the final one) that comes
// due meanwhile is held, tick by tick, with the splash window saying so.
// The entries after it move on by as many ticks.
//
// The ticks are the latest times: as soon as an entry has finished (a step
// has run, the target has confirmed a mode or answered Ident), the next one
// comes due on the next tick, and the entries after it move up by as many
// ticks. A fast line does not wait out the gaps of a slow one.

#include <cstdint>
#include <string_view>

namespace kiv::app {

// What the mode and identity entries wait for.
enum class AutoRunAnswer { RunMode, Ident, DebugMode };

// What the schedule drives; the control-window model provides it.
struct AutoRunActions {
    virtual ~AutoRunActions() = default;
    // +1: the control window and every window whose View item is checked
    // disabled, the splash window shown and held above all; +960 the reverse.
    virtual void holdWindows(bool hold) = 0;
    virtual void headline(std::string_view text) = 0;  // lblActionHL
    virtual void detail(std::string_view text) = 0;    // lblAction
    virtual void RunMode() = 0;
    virtual void Ident() = 0;
    virtual void DebugMode() = 0;
    // Steps 5..10, run when Timer2 fires.
    virtual void runStep(uint16_t step) = 0;
    // Timer2: 50 ms, one shot; it calls AutoRun::Timer2_Timer().
    virtual void startTimer2() = 0;
    // A target operation is under way (a step's, or the user's).
    virtual bool targetBusy() const = 0;
    // The target has answered the entry's command (a life tick after
    // Run-Mode, its name after Ident, Debug-Mode), or there is no line to
    // wait on: the next entry need not wait for its tick.
    virtual bool answered(AutoRunAnswer /*what*/) const { return false; }
};

class AutoRun {
public:
    static constexpr int32_t kLength = 1000;  // ticks from the start during which the schedule runs
    static constexpr std::string_view kWaiting = "Autorun: waiting for the previous step to finish";

    // `start` and `step` are the owner's fields (AutoRunStart, AutoRunStep).
    AutoRun(AutoRunActions& actions, int32_t& start, uint16_t& step) : m_do(actions), m_start(start), m_step(step) {}

    // mnuAAuto: the schedule (re)starts from this tick.
    void choose(int32_t TickCnt);
    // Every Timer1 tick, after TickCnt has advanced.
    void onTick(int32_t TickCnt);
    // Timer2 fired: runs the handed-over step once.
    void Timer2_Timer();

    // From the choice until the final entry ("Autorun: Done") has run.
    bool running(int32_t TickCnt) const;
    bool stepRunning() const { return m_stepRunning; }
    bool timer2Armed() const { return m_timer2Armed; }
    // Timer2's 50 ms have passed (the tick after it was started).
    bool timer2Due(int32_t TickCnt) const { return m_timer2Armed && TickCnt - m_armedAt >= 1; }

private:
    AutoRunActions& m_do;
    int32_t& m_start;
    uint16_t& m_step;
    bool m_timer2Armed = false;
    int32_t m_armedAt = 0;
    bool m_stepRunning = false;
    bool m_held = false;  // the splash shows the waiting note
    int m_last = -1;      // the schedule entry that ran last, -1 none
    int32_t m_ahead = 0;  // ticks the schedule moved up: entries that finished before the next one's tick
    bool m_done = false;  // the final entry has run

    bool finished(int entry) const;
    // The schedule's offset at TickCnt: ticks since the start, less the
    // ticks held, plus the ticks moved up.
    int32_t offsetAt(int32_t TickCnt) const { return TickCnt - m_start + m_ahead; }
};

}  // namespace kiv::app
