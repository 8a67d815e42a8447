#pragma once
// kivsim's command line: the agent, the line and the device it serves.

#include <span>
#include <string>
#include <string_view>

#include "sim/SimAgent.h"
#include "sim/SimLine.h"
#include "sim/SimMachine.h"

namespace kiv::sim {

struct KivsimOptions {
    AgentOptions agent;
    LineOptions line;
    SimMachineOptions machine;
    bool agentTrace = false;  // print what the agent received and answered on stderr
    bool help = false;
};

// Parses the arguments after the program name. False, with a one-line
// reason in `error`, for an unknown option, a missing or malformed value or
// one out of range; `out` is then partly filled and must not be used.
bool parseKivsimArgs(std::span<const std::string_view> args, KivsimOptions& out, std::string& error);

// What --help prints.
std::string kivsimUsage();

}  // namespace kiv::sim
