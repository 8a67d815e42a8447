#include "sim/SimTransport.h"

namespace kiv::sim {

SimTransport::SimTransport(TargetMachine& machine, AgentOptions options) : m_agent(machine, std::move(options)) {}

bool SimTransport::open() {
    m_agent.takeOutput();
    m_open = true;
    return true;
}

void SimTransport::close() { m_open = false; }

void SimTransport::write(std::string_view chars) {
    if (m_open) m_agent.receive(chars);
}

std::string SimTransport::readAll() {
    std::string out = m_agent.takeOutput();
    if (!m_open) out.clear();
    return out;
}

}  // namespace kiv::sim
