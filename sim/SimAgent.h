#pragma once
// The shipped target agent (agent/kiv_agent.c, the C code a user puts on a
// board) running on a simulated device. This class is its port layer: the
// agent's characters come from receive() and go to takeOutput(), its memory
// accesses and "X" calls go to the TargetMachine, and its millisecond clock
// is the target time that advance() moves on. There is no clock of its
// own, so a test decides exactly when life ticks fall due.
//
// What the agent serves and how it refuses broken requests:
// agent/kiv_agent.h and docs/target-agent.md.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "agent/kiv_agent.h"
#include "sim/TargetMachine.h"

namespace kiv::sim {

enum class AgentMode { Run, Debug };

struct AgentOptions {
    AgentMode startMode = AgentMode::Run;
    // Period of Run-Mode life ticks and Debug-Mode confirmations; zero sends
    // only the one frame that confirms each mode change.
    std::chrono::milliseconds tickPeriod{500};
    // Sent as exactly 6 characters: cut, or padded with "_"; blanks and
    // control characters become "_" (the PC skips blanks in what it receives).
    std::string name = "KivSim";
    // Instructions an "X" routine may run before the port gives up on it,
    // as a watchdog would; the agent then leaves the request unanswered.
    uint64_t maxInstructions = 20'000'000;
};

class SimAgent {
public:
    // Powers up in options.startMode and queues that mode's frame at once.
    explicit SimAgent(TargetMachine& machine, AgentOptions options = {});
    SimAgent(const SimAgent&) = delete;  // the agent's port points back here
    SimAgent& operator=(const SimAgent&) = delete;

    // Characters from the PC, handled in order; answers are queued for
    // takeOutput(). An "X" runs its routine before this returns.
    void receive(std::string_view chars);
    // Target time passes. Queues at most one mode frame per call when a tick
    // period has elapsed since the last one (a long gap is not made up).
    // The agent's clock counts whole milliseconds of the time passed.
    void advance(std::chrono::microseconds dt);
    // Everything queued for the PC since the last call.
    std::string takeOutput();

    AgentMode mode() const;
    std::string name() const;
    // R, W and X frames finished so far, whether served or refused.
    uint64_t requestCount() const { return m_requests; }

    // Sees what the agent received (answered false) and answered (true), at
    // which target time: the characters received since its last answer are
    // reported just before that answer, or once the agent stands between
    // frames when time passes. Answers queued before the call (the power-up
    // frame) are reported at once. For kivsim --agent-trace.
    using Trace = std::function<void(std::chrono::microseconds at, bool answered, std::string_view chars)>;
    void setTrace(Trace trace);

    // The port's side: called by the agent through its port functions.
    int portGetChar();
    void portPutChar(uint8_t c) { m_out.push_back(static_cast<char>(c)); }
    uint32_t portMs() const { return static_cast<uint32_t>(m_now.count() / 1000); }
    uint8_t portRead(uint32_t adr) { return m_machine.readByte(adr); }
    void portWrite(uint32_t adr, uint8_t value) { m_machine.writeByte(adr, value); }
    int portCall(uint32_t adr) { return m_machine.callRoutine(adr, m_maxInstructions) ? 1 : 0; }

private:
    void runAgent();
    void traceAnswer(size_t from);
    void traceReceived();

    TargetMachine& m_machine;
    Trace m_trace;
    uint64_t m_maxInstructions;
    KivState m_state{};
    std::string_view m_in;  // what the agent has yet to take in this receive()
    std::string m_out;
    std::string m_received;  // for the trace: taken in since the last answer
    std::chrono::microseconds m_receivedAt{0};
    std::chrono::microseconds m_now{0};
    uint64_t m_requests = 0;
    uint32_t m_requestsSeen = 0;
};

// A trace line as kivsim --agent-trace prints it: target time in seconds,
// "<" for what the agent received or ">" for what it answered, then the
// characters, with DC1 and DC3 as <DC1>, <DC3> and other control or
// non-ASCII characters as <xx> in hex.
std::string agentTraceLine(std::chrono::microseconds at, bool answered, std::string_view chars);

}  // namespace kiv::sim
