#include "sim/SimLine.h"

#include <algorithm>

namespace kiv::sim {

SimLine::SimLine(SimAgent& agent, const LineOptions& options)
    : m_agent(agent), m_options(options), m_inRng(options.seed),
      m_outRng(options.seed ^ 0x9E3779B97F4A7C15ULL),
      m_silent(options.silentAfter == 0), m_closing(options.closeAfter == 0) {
    queueOutput(Nanos{0});  // the agent's power-up frame
}

Nanos SimLine::charTime() const {
    return m_options.baud == 0 ? Nanos{0} : Nanos{10'000'000'000LL / m_options.baud};
}

bool SimLine::damage(char& c, std::mt19937_64& rng) {
    if (m_options.dropRate <= 0.0 && m_options.corruptRate <= 0.0) return true;
    const double u = static_cast<double>(rng() >> 11) * 0x1.0p-53;  // uniform in [0, 1)
    if (u < m_options.dropRate) return false;
    if (u < m_options.dropRate + m_options.corruptRate) c = static_cast<char>(c ^ (1 << (rng() % 8)));
    return true;
}

void SimLine::fromPc(std::string_view chars, Nanos now) {
    for (char c : chars) {
        // A lost character still took its time on the line.
        const Nanos end = std::max(now, m_inFree) + charTime();
        m_inFree = end;
        if (damage(c, m_inRng)) m_in.push_back({end, c});
    }
}

void SimLine::runAgentTo(Nanos t) {
    const auto dt = std::chrono::duration_cast<std::chrono::microseconds>(t - m_agentTime);
    if (dt.count() > 0) {
        m_agent.advance(dt);
        m_agentTime += dt;
    }
    queueOutput(t);
}

void SimLine::queueOutput(Nanos ready) {
    const std::string out = m_agent.takeOutput();
    if (m_silent || m_closing) return;
    for (char c : out) m_out.push_back({ready, c});
}

std::string SimLine::toPc(Nanos now) {
    while (!m_in.empty() && m_in.front().at <= now) {
        const Timed t = m_in.front();
        m_in.pop_front();
        runAgentTo(t.at);
        if (m_silent || m_closing) continue;
        m_agent.receive(std::string_view(&t.c, 1));
        queueOutput(t.at + m_options.latency);
        // The answer to the last frame still goes out; nothing after it.
        m_silent = m_agent.requestCount() >= m_options.silentAfter;
        m_closing = m_agent.requestCount() >= m_options.closeAfter;
    }
    runAgentTo(now);

    std::string sent;
    while (!m_out.empty()) {
        const Nanos end = std::max(m_out.front().at, m_outFree) + charTime();
        if (end > now) break;
        m_outFree = end;
        char c = m_out.front().c;
        m_out.pop_front();
        if (damage(c, m_outRng)) sent.push_back(c);
    }
    return sent;
}

std::optional<Nanos> SimLine::nextEvent() const {
    std::optional<Nanos> next;
    if (!m_in.empty()) next = m_in.front().at;
    if (!m_out.empty()) {
        const Nanos end = std::max(m_out.front().at, m_outFree) + charTime();
        next = next ? std::min(*next, end) : end;
    }
    return next;
}

Nanos SimLine::outEnd() const {
    Nanos end = m_outFree;
    for (const Timed& t : m_out) end = std::max(t.at, end) + charTime();
    return end;
}

std::optional<Nanos> SimLine::lastEvent() const {
    std::optional<Nanos> last;
    if (!m_in.empty()) last = m_in.back().at;
    if (!m_out.empty()) last = last ? std::max(*last, outEnd()) : outEnd();
    return last;
}

std::optional<Nanos> SimLine::burstEnd() const {
    std::optional<Nanos> end;
    if (!m_in.empty()) end = m_in.back().at;
    if (!m_out.empty()) end = end ? std::min(*end, outEnd()) : outEnd();
    return end;
}

}  // namespace kiv::sim
