#pragma once
// Random byte streams for the target agent, reproducible from a seed: valid
// and damaged R, W and X frames, names asked, mode changes, garbage and
// blanks, cut into pieces with target time passing in between. Together
// with a memory that logs every access, they show everything an agent does.

#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "sim/TargetMachine.h"
#include "tests/sim/LinkText.h"

namespace kiv::sim::test {

// Memory that logs every access. Unwritten bytes read as a fixed function
// of their address, so nothing of the 1 MB space needs storing. A routine
// whose address is a multiple of 3 runs away; the others return and leave
// a mark at 1C0Ch, as the PC's routines leave results.
class LoggingMachine final : public TargetMachine {
public:
    std::string log;  // "r adr", "w adr=value", "x adr" lines

    uint8_t readByte(uint32_t adr) override {
        log += "r" + hex(adr, 6) + "\n";
        return valueAt(adr);
    }
    void writeByte(uint32_t adr, uint8_t value) override {
        log += "w" + hex(adr, 6) + "=" + hex(value, 2) + "\n";
        m_written[adr] = value;
    }
    bool callRoutine(uint32_t adr, uint64_t) override {
        log += "x" + hex(adr, 6) + "\n";
        if (adr % 3 == 0) return false;
        m_written[0x1C0C] = static_cast<uint8_t>(adr);
        return true;
    }
    uint8_t valueAt(uint32_t adr) const {
        const auto it = m_written.find(adr);
        return it != m_written.end() ? it->second : static_cast<uint8_t>((adr * 2654435761U) >> 24);
    }

private:
    std::map<uint32_t, uint8_t> m_written;
};

// One step of a stream: characters for the agent, or time passing.
struct StreamStep {
    std::string chars;
    std::chrono::milliseconds advance{0};
};

struct AgentStream {
    bool startInDebug = false;
    std::chrono::milliseconds tickPeriod{500};
    std::string name;
    std::vector<StreamStep> steps;
};

class StreamMaker {
public:
    explicit StreamMaker(uint64_t seed) : m_rng(seed) {}

    AgentStream make() {
        AgentStream s;
        s.startInDebug = pick(2) == 0;
        static const std::chrono::milliseconds kPeriods[] = {std::chrono::milliseconds(0), std::chrono::milliseconds(1),
                                                             std::chrono::milliseconds(7), std::chrono::milliseconds(500)};
        s.tickPeriod = kPeriods[pick(4)];
        static const char* const kNames[] = {"KivSim", "A b", "TooLongName", "x"};
        s.name = kNames[pick(4)];
        std::string text;
        const unsigned items = 1 + pick(24);
        for (unsigned i = 0; i < items; ++i) text += item();
        // Cut into pieces, with time passing between some of them.
        size_t at = 0;
        while (at < text.size()) {
            const size_t piece = std::min<size_t>(text.size() - at, 1 + pick(pick(4) == 0 ? 600 : 40));
            s.steps.push_back({text.substr(at, piece), std::chrono::milliseconds(0)});
            at += piece;
            if (pick(3) == 0) s.steps.push_back({"", std::chrono::milliseconds(pick(5) == 0 ? 10'000 : pick(700))});
        }
        return s;
    }

private:
    unsigned pick(unsigned n) { return static_cast<unsigned>(m_rng() % n); }

    uint32_t address() {
        switch (pick(5)) {
        case 0: return 0x1C00 + pick(0x200);
        case 1: return 0x100000 - pick(300);  // at the end of the 20-bit space
        case 2: return 0xFFFFFF - pick(300);  // beyond it
        default: return pick(0x1000000);
        }
    }

    unsigned count(unsigned max) {
        switch (pick(8)) {
        case 0: return 0;
        case 1: return max + 1;
        case 2: return max;
        case 3: return pick(0x10000);
        default: return 1 + pick(pick(3) == 0 ? max : 16);
        }
    }

    std::string frame() {
        const char type = "RWX"[pick(3)];
        const uint32_t adr = address();
        unsigned n = type == 'X' ? (pick(6) == 0 ? 1 + pick(4) : 0) : count(256);
        unsigned length = type == 'W' ? (2 * n + 12) & 0xFF : 0x0A;
        if (pick(10) == 0) length = pick(256);
        std::string f = withSum(type + hex(length, 2) + hex(adr, 6) + hex(n, 4));
        if (type == 'W') {
            const unsigned bytes = std::min(n, 300u);
            for (unsigned i = 0; i < bytes; ++i) f += hex(pick(256), 2);
            f = withSum(f);
        }
        return f;
    }

    // A frame as the line may deliver it.
    std::string damaged(std::string f) {
        if (f.empty()) return f;
        const size_t at = pick(static_cast<unsigned>(f.size()));
        switch (pick(7)) {
        case 0: f[at] = static_cast<char>(pick(256)); break;                  // a character changed
        case 1: f.erase(at, 1); break;                                        // one lost
        case 2: f.resize(at); break;                                          // cut short
        case 3: f.back() = f.back() == '0' ? '1' : '0'; break;                // wrong checksum
        case 4: f.insert(at, 1, " \r\n\t"[pick(4)]); break;                   // a blank inside
        case 5: if (f[at] >= 'A' && f[at] <= 'F') f[at] = static_cast<char>(f[at] + 32); break;  // lower case
        default: f.insert(at, 1, "RWX?\x11\x13"[pick(6)]); break;             // the next request early
        }
        return f;
    }

    std::string item() {
        switch (pick(12)) {
        case 0: return "\x13";
        case 1: return "\x11";
        case 2: return "?";
        case 3: {
            std::string junk;
            for (unsigned i = 1 + pick(8); i > 0; --i) junk += static_cast<char>(pick(256));
            return junk;
        }
        case 4:
        case 5: return damaged(frame());
        default: return frame();
        }
    }

    std::mt19937_64 m_rng;
};

}  // namespace kiv::sim::test
