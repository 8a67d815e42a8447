#include "sim/SimAgent.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "agent/kiv_port.h"

namespace kiv::sim {

namespace {

// The agent calls its port through plain functions, as on a board. Every
// call into the agent names the SimAgent it runs for here; a thread has at
// most one agent running at a time (kivsim serves on its own thread, tests
// may run several agents one after the other).
thread_local SimAgent* t_agent = nullptr;

class Running {
public:
    explicit Running(SimAgent* agent) : m_previous(std::exchange(t_agent, agent)) {}
    ~Running() { t_agent = m_previous; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    SimAgent* m_previous;
};

}  // namespace

SimAgent::SimAgent(TargetMachine& machine, AgentOptions options)
    : m_machine(machine), m_maxInstructions(options.maxInstructions) {
    KivConfig config{};
    config.name = options.name.c_str();
    config.tickMs = static_cast<uint32_t>(std::clamp<int64_t>(options.tickPeriod.count(), 0, UINT32_MAX));
    config.startDebug = options.startMode == AgentMode::Debug ? 1 : 0;
    const Running running(this);
    KivInitState(&m_state, &config);
}

int SimAgent::portGetChar() {
    if (m_in.empty()) return -1;
    const auto c = static_cast<unsigned char>(m_in.front());
    m_in.remove_prefix(1);
    if (m_trace) {
        if (m_received.empty()) m_receivedAt = m_now;
        m_received.push_back(static_cast<char>(c));
    }
    return c;
}

void SimAgent::runAgent() {
    const size_t before = m_out.size();
    {
        const Running running(this);
        KivLoopState(&m_state);
    }
    m_requests += static_cast<uint32_t>(m_state.requests - m_requestsSeen);
    m_requestsSeen = m_state.requests;
    if (m_trace) traceAnswer(before);
}

void SimAgent::receive(std::string_view chars) {
    m_in = chars;
    runAgent();
}

void SimAgent::advance(std::chrono::microseconds dt) {
    if (dt.count() <= 0) return;
    m_now += dt;
    if (m_trace && KivIdleState(&m_state)) traceReceived();
    runAgent();
}

void SimAgent::setTrace(Trace trace) {
    m_trace = std::move(trace);
    if (m_trace) traceAnswer(0);
}

std::string SimAgent::takeOutput() { return std::exchange(m_out, {}); }

AgentMode SimAgent::mode() const { return m_state.mode == KIV_MODE_DEBUG ? AgentMode::Debug : AgentMode::Run; }

std::string SimAgent::name() const { return std::string(m_state.name, sizeof m_state.name); }

void SimAgent::traceReceived() {
    if (m_received.empty()) return;
    m_trace(m_receivedAt, false, m_received);
    m_received.clear();
}

void SimAgent::traceAnswer(size_t from) {
    if (m_out.size() <= from) return;
    traceReceived();
    m_trace(m_now, true, std::string_view(m_out).substr(from));
}

std::string agentTraceLine(std::chrono::microseconds at, bool answered, std::string_view chars) {
    char head[32];
    std::snprintf(head, sizeof head, "%lld.%06lld %c ", static_cast<long long>(at.count() / 1'000'000),
                  static_cast<long long>(at.count() % 1'000'000), answered ? '>' : '<');
    std::string line = head;
    for (const char ch : chars) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0x11) {
            line += "<DC1>";
        } else if (c == 0x13) {
            line += "<DC3>";
        } else if (c < 0x20 || c > 0x7E) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            line += hex;
        } else {
            line += static_cast<char>(c);
        }
    }
    return line;
}

}  // namespace kiv::sim

// ---- the agent's port on the simulated device ------------------------------

extern "C" {

void KivPortInit(void) {}
void KivPortPutChar(uint8_t c) { kiv::sim::t_agent->portPutChar(c); }
int KivPortGetChar(void) { return kiv::sim::t_agent->portGetChar(); }
uint32_t KivPortMs(void) { return kiv::sim::t_agent->portMs(); }
uint8_t KivPortRead(uint32_t adr) { return kiv::sim::t_agent->portRead(adr); }
void KivPortWrite(uint32_t adr, uint8_t value) { kiv::sim::t_agent->portWrite(adr, value); }
int KivPortCall(uint32_t adr) { return kiv::sim::t_agent->portCall(adr); }

}  // extern "C"
