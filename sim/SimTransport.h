#pragma once
// The simulated target as the controller's serial line, in process and
// unpaced: what is written reaches the agent at once, and its answers are
// there for the next readAll(). Target time passes only when the owner calls
// advance() (the controller from its 50 ms timer, tests directly).

#include <chrono>
#include <string>

#include "link/Transport.h"
#include "sim/SimAgent.h"

namespace kiv::sim {

class SimTransport final : public kiv::Transport {
public:
    // The agent runs in `machine`, which must outlive the transport.
    explicit SimTransport(TargetMachine& machine, AgentOptions options = {});

    // Always succeeds. What the target sent while the line was closed is
    // gone, as on a serial line nobody listened to.
    bool open() override;
    void close() override;
    bool isOpen() const override { return m_open; }
    // Handled by the agent at once; lost while the line is closed.
    void write(std::string_view chars) override;
    std::string readAll() override;
    // Kept for settings(); the in-process line has no speed.
    void setSettings(std::string_view settings) override { m_settings = settings; }
    const std::string& settings() const { return m_settings; }

    // The target keeps running (life ticks) whether or not the line is open.
    void advance(std::chrono::microseconds dt) { m_agent.advance(dt); }
    SimAgent& agent() { return m_agent; }

private:
    SimAgent m_agent;
    bool m_open = false;
    std::string m_settings = "115200,n,8,1";
};

}  // namespace kiv::sim
