// Fuzz target: the target agent, the C code users put on their boards
// (agent/kiv_agent.c). Arbitrary characters reach it on a powered-up
// simulated device in pieces whose lengths come from the input, with
// target time passing between them; an "X" runs its routine on the
// simulated CPU under a small instruction budget. The agent must answer
// within its frame sizes and never touch memory past its 20-bit address
// space.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sim/SimAgent.h"
#include "sim/SimMachine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    auto machine = kiv::sim::makeSimMachine();
    kiv::sim::AgentOptions options;
    options.startMode = (data[0] & 1) ? kiv::sim::AgentMode::Debug : kiv::sim::AgentMode::Run;
    options.maxInstructions = 20'000;
    options.tickPeriod = std::chrono::milliseconds(1);
    kiv::sim::SimAgent agent(*machine, options);
    const std::string_view chars(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t at = 0;
    while (at < chars.size()) {
        const size_t piece = 1 + static_cast<unsigned char>(chars[at]) % 64;
        agent.receive(chars.substr(at, piece));
        agent.advance(std::chrono::microseconds(700));
        // A read answer carries at most 256 data bytes as hex, its frame a
        // few characters more; nothing is answered that was not asked.
        if (agent.takeOutput().size() > 600 * (piece + 1)) __builtin_trap();
        at += piece;
    }
    return 0;
}
