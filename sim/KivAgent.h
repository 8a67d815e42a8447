#pragma once
// The target's end of the KIV link: the agent that the target application
// runs. It is fed the characters the PC sends and produces the characters the
// target sends back; it has no clock of its own; time reaches it only through
// advance(), so a test decides exactly when life ticks fall due.
//
// Requests it serves (in Debug-Mode; in Run-Mode R, W and X get NAK code 3):
//   "R" frame  -> "V" frame with the same address and count and the bytes read
//   "W" frame  -> the bytes written, then an "N" frame with code 0
//   "X" frame  -> the routine called as a subroutine; "&" once it has returned,
//                 nothing at all when it does not return within the budget
//   DC3 / DC1  -> Debug-Mode ("-" at once and every tick period) / Run-Mode
//                 ("*" and "+" life ticks, alternating, at once and every period)
//   "?"        -> "L" frame with the 6-character name
// A broken request is answered with one NAK frame ('N', length 02, code) and
// skipped; Nak below says which fault gets which code.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/TargetMachine.h"

namespace kiv::sim::legacy {

enum class AgentMode { Run, Debug };

// NAK codes the agent sends; the PC's table gives their texts.
enum class Nak : uint8_t {
    General = 1,         // the request does not fit the 20-bit address space
    HexField = 2,        // a character that is no upper-case hex digit inside a frame
    InRun = 3,           // R, W or X while in Run-Mode
    Length = 5,          // length field or count out of range
    UnknownCmd = 6,      // a character between frames that opens no request
    Checksum = 7,        // the final checksum of a "W" frame
    HeaderChecksum = 10  // the header checksum of any request
};

struct AgentOptions {
    AgentMode startMode = AgentMode::Run;
    // Period of Run-Mode life ticks and Debug-Mode confirmations; zero sends
    // only the one frame that confirms each mode change.
    std::chrono::microseconds tickPeriod{std::chrono::milliseconds(500)};
    // Sent as exactly 6 characters: cut, or padded with "_"; blanks and
    // control characters become "_" (the PC skips blanks in what it receives).
    std::string name = "KivSim";
    // Instructions an "X" routine may run before the agent gives up on it.
    uint64_t maxInstructions = 20'000'000;
};

class KivAgent {
public:
    static constexpr uint32_t kMaxCount = 256;         // bytes per R or W
    static constexpr uint32_t kAddressSpace = 0x100000;  // 20-bit addresses

    // Powers up in options.startMode and queues that mode's frame at once.
    explicit KivAgent(TargetMachine& machine, AgentOptions options = {});

    // Characters from the PC, handled in order; answers are queued for
    // takeOutput(). An "X" runs its routine before this returns.
    void receive(std::string_view chars);
    // Target time passes. Queues at most one mode frame per call when a tick
    // period has elapsed since the last one (a long gap is not made up).
    void advance(std::chrono::microseconds dt);
    // Everything queued for the PC since the last call.
    std::string takeOutput();

    AgentMode mode() const { return m_mode; }
    const std::string& name() const { return m_name; }
    // R, W and X frames finished so far, whether served or refused.
    uint64_t requestCount() const { return m_requests; }

private:
    enum class Rx { Idle, Discard, Header, Data, Sum };

    void receiveChar(char c);
    void startOrCommand(char c);
    void headerDone();
    void writeDone();
    void serveRead();
    void serveWrite();
    void serveExecute();
    void enterMode(AgentMode mode);
    void sendModeFrame();
    void send(std::string frame);  // appends the final checksum
    void sendN(uint32_t code);     // an "N" frame; code 0 acknowledges
    void refuse(Nak code);
    void endFrame(Rx next);

    TargetMachine& m_machine;
    AgentOptions m_options;
    std::string m_name;
    AgentMode m_mode;
    std::string m_out;
    std::chrono::microseconds m_sinceTick{0};
    bool m_plusNext = false;

    // The request being received.
    Rx m_rx = Rx::Idle;
    char m_type = 0;
    unsigned m_sum = 0;
    unsigned m_headerSum = 0;
    std::string m_digits;
    uint32_t m_length = 0;
    uint32_t m_adr = 0;
    uint32_t m_count = 0;
    std::vector<uint8_t> m_data;
    uint64_t m_requests = 0;
};

}  // namespace kiv::sim::legacy
