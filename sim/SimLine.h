#pragma once
// The serial line between the PC and the agent, with its pace and its
// faults. It knows no clock: the caller passes the time of every event, so
// the same inputs at the same times always give the same output.
//
// Pace: a character takes 10 bits / baud in either direction. The agent sees
// a character only when its transmission has ended; the agent's answers
// leave one character after the other at the same pace.
// Faults (each direction on its own, from a seeded generator): a character
// is dropped or has one of its 8 bits flipped; replies leave after an extra
// latency; the agent goes silent, or the line closes, after a number of
// request frames.

#include <chrono>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "sim/SimAgent.h"

namespace kiv::sim {

// Line time: characters at 115200 baud take 86.8 microseconds.
using Nanos = std::chrono::nanoseconds;

struct LineOptions {
    static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

    uint32_t baud = 115200;      // 0: unpaced, every character arrives at once
    uint64_t seed = 1;
    double dropRate = 0.0;       // per character, each direction
    double corruptRate = 0.0;    // per character, each direction
    std::chrono::microseconds latency{0};  // before the first character of each reply
    uint64_t silentAfter = kNever;  // request frames; then nothing is answered
    uint64_t closeAfter = kNever;   // request frames; then the line closes
};

class SimLine {
public:
    // Starts at time 0 with the agent at its power-up state.
    SimLine(SimAgent& agent, const LineOptions& options);

    // Characters the PC has put on the line at `now`.
    void fromPc(std::string_view chars, Nanos now);
    // Runs the line and the agent up to `now`; returns the characters whose
    // transmission to the PC has ended by then. `now` never goes back.
    std::string toPc(Nanos now);
    // When toPc() next has something to do for characters already on the
    // line; empty when nothing is in flight. Life ticks are not included:
    // callers call toPc() at least every few milliseconds anyway.
    std::optional<Nanos> nextEvent() const;
    // When the last character now on the line, either way, has ended; empty
    // when nothing is in flight. Answers still to be caused by characters in
    // flight are not counted.
    std::optional<Nanos> lastEvent() const;
    // When the characters now queued in one direction have all ended: the
    // earlier of the two directions' ends (a request's end, when the agent
    // sees it whole; an answer's end, when the PC has it whole); empty when
    // nothing is in flight.
    std::optional<Nanos> burstEnd() const;
    // The close-after count was reached and its answer has left.
    bool closed() const { return m_closing && m_out.empty(); }

private:
    struct Timed {
        Nanos at;  // incoming: end of transmission; outgoing: ready to send
        char c;
    };

    Nanos charTime() const;
    Nanos outEnd() const;  // when the last queued answer character ends
    // Applies the line's faults to one character; false when it is lost.
    bool damage(char& c, std::mt19937_64& rng);
    void runAgentTo(Nanos t);
    void queueOutput(Nanos ready);

    SimAgent& m_agent;
    LineOptions m_options;
    std::mt19937_64 m_inRng;
    std::mt19937_64 m_outRng;
    std::deque<Timed> m_in;
    std::deque<Timed> m_out;
    Nanos m_inFree{0};    // when the PC-to-target direction is next idle
    Nanos m_outFree{0};   // when the target-to-PC direction is next idle
    Nanos m_agentTime{0};
    bool m_silent = false;
    bool m_closing = false;
};

}  // namespace kiv::sim
