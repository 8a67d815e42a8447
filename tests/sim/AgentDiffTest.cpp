// The shipped C agent against the C++ agent it replaces: the same random
// streams into both, every answered character and every memory access
// compared.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "sim/KivAgent.h"
#include "sim/SimAgent.h"
#include "tests/sim/AgentStreams.h"

using namespace kiv::sim;
using namespace kiv::sim::test;

namespace {

// Shows control and non-ASCII bytes as two-digit hex in angle brackets, so 0x0D becomes <0D> and a
// failing stream's history prints on one readable line.
std::string printable(std::string_view s) {
    std::string out;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c > 0x7E) {
            char hexc[8];
            std::snprintf(hexc, sizeof hexc, "<%02X>", c);
            out += hexc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// How often each kind of answer came, so a generator that stopped reaching
// a path shows.
struct AnswerCounts {
    std::map<std::string, uint64_t> kinds;
    // Checks every position: N02 plus two more characters counts under N and those two, so N0205
    // goes under N05. V0A and L06 count under V and L, and any of & - * + followed by 00 counts
    // under that sign.
    void add(std::string_view out) {
        for (size_t at = 0; at < out.size(); ++at) {
            const char t = out[at];
            if (t == 'N' && out.substr(at, 3) == "N02" && at + 5 <= out.size())
                ++kinds["N" + std::string(out.substr(at + 3, 2))];
            else if (t == 'V' && out.substr(at, 3) == "V0A")
                ++kinds["V"];
            else if ((t == '&' || t == '-' || t == '*' || t == '+') && out.substr(at + 1, 2) == "00")
                ++kinds[std::string(1, t)];
            else if (t == 'L' && out.substr(at, 3) == "L06")
                ++kinds["L"];
        }
    }
};

// One 64-bit FNV-1a step: each byte is XORed in and then multiplied by the prime.
uint64_t fnv(uint64_t h, std::string_view s) {
    for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
    return h;
}

TEST(AgentDiff, CAgentAnswersAndAccessesMemoryAsTheCppAgent) {
    // 100000 streams with one digest per 1000 gives 100 printed digests.
    constexpr int kStreams = 100'000;
    constexpr int kBlock = 1000;
    uint64_t chars = 0;
    // FNV-1a offset basis, restored after each block.
    uint64_t block = 0xCBF29CE484222325ULL;
    std::string digests;
    AnswerCounts counts;
    uint64_t writes = 0;
    for (int i = 0; i < kStreams; ++i) {
        // Stream i is built from seed i, so the index in a failure message is enough to rebuild
        // that stream.
        const AgentStream s = StreamMaker(static_cast<uint64_t>(i)).make();
        LoggingMachine oldMachine, newMachine;
        legacy::AgentOptions oldOptions;
        oldOptions.startMode = s.startInDebug ? legacy::AgentMode::Debug : legacy::AgentMode::Run;
        oldOptions.tickPeriod = s.tickPeriod;
        oldOptions.name = s.name;
        AgentOptions newOptions;
        newOptions.startMode = s.startInDebug ? AgentMode::Debug : AgentMode::Run;
        newOptions.tickPeriod = s.tickPeriod;
        newOptions.name = s.name;
        legacy::KivAgent oldAgent(oldMachine, oldOptions);
        SimAgent newAgent(newMachine, newOptions);

        const std::string powerUp = oldAgent.takeOutput();
        // The power-up output must match before any step is applied.
        ASSERT_EQ(newAgent.takeOutput(), powerUp) << "stream " << i;
        std::string history = printable(powerUp);
        block = fnv(block, powerUp);
        for (const StreamStep& step : s.steps) {
            // A step either advances both agents' time or hands both the same characters.
            if (step.advance.count() > 0) {
                oldAgent.advance(step.advance);
                newAgent.advance(step.advance);
                history += " [+" + std::to_string(step.advance.count()) + "ms]";
            } else {
                oldAgent.receive(step.chars);
                newAgent.receive(step.chars);
                history += " <" + printable(step.chars) + ">";
                chars += step.chars.size();
            }
            const std::string expected = oldAgent.takeOutput();
            // Output is compared after every step, so a difference fails at the step that causes
            // it, with the history so far in the message.
            ASSERT_EQ(printable(newAgent.takeOutput()), printable(expected)) << "stream " << i << ":" << history;
            history += " " + printable(expected);
            block = fnv(block, expected);
            counts.add(expected);
        }
        // Counts the write entries in the old machine's log for the summary line only.
        for (size_t at = oldMachine.log.find('w'); at != std::string::npos; at = oldMachine.log.find("\nw", at + 1)) ++writes;
        // Beyond the answers, the memory access logs, request counts and final Debug or Run mode
        // must agree.
        ASSERT_EQ(newMachine.log, oldMachine.log) << "stream " << i << ":" << history;
        ASSERT_EQ(newAgent.requestCount(), oldAgent.requestCount()) << "stream " << i;
        ASSERT_EQ(newAgent.mode() == AgentMode::Debug, oldAgent.mode() == legacy::AgentMode::Debug) << "stream " << i;
        block = fnv(block, oldMachine.log);
        // After every 1000 streams the digest is appended as a C++ literal and the hash restarts.
        if ((i + 1) % kBlock == 0) {
            char d[24];
            std::snprintf(d, sizeof d, "0x%016llXULL,", static_cast<unsigned long long>(block));
            digests += d;
            block = 0xCBF29CE484222325ULL;
        }
    }
    std::printf("%d streams, %llu characters, %llu bytes written: the same answers and memory accesses\n", kStreams,
                static_cast<unsigned long long>(chars), static_cast<unsigned long long>(writes));
    std::string kinds;
    for (const auto& [kind, n] : counts.kinds) kinds += " " + kind + ":" + std::to_string(n);
    std::printf("answers:%s\nblock digests: %s\n", kinds.c_str(), digests.c_str());
    // Every kind of answer and every NAK code the agent sends was reached.
    for (const char* kind : {"V", "&", "-", "*", "+", "L", "N00", "N01", "N02", "N03", "N05", "N06", "N07", "N0A"})
        EXPECT_GT(counts.kinds[kind], 100u) << kind;
}

}  // namespace
