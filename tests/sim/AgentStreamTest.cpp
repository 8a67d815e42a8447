// The agent on 20,000 random streams (tests/sim/AgentStreams.h): every
// answer is a sound frame, memory is touched only inside the 20-bit space
// and only for requests that were answered, and everything the agent
// answered and accessed matches what the C++ agent it replaced did on the
// same streams (recorded as one digest per 1000 streams when both ran side
// by side on 100,000 streams).

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "sim/SimAgent.h"
#include "tests/sim/AgentStreams.h"

using namespace kiv::sim;
using namespace kiv::sim::test;

namespace {

// FNV-1a over the power-up frame, each step's answer and the access log
// of every stream of a block, as recorded.
constexpr uint64_t kFnvStart = 0xCBF29CE484222325ULL;
const uint64_t kRecordedBlocks[] = {
    0xACE011210657936CULL, 0xF5F186B74EBCD70CULL, 0xEF2AB4C06376FB92ULL, 0xF1A8114A33483EEFULL,
    0xDBA6576D442CE40FULL, 0x0CF0DFDD0B90EBBAULL, 0x85361ABEC9F0B4DFULL, 0x60903E231DD2E226ULL,
    0x27D8A7AF14A39137ULL, 0x14078D8390F5308EULL, 0x5FFEB6EA9AEAC261ULL, 0xDB3AA0B7EEEE07DAULL,
    0xE27725BD6D606646ULL, 0xEE53E5EDC0CC96F4ULL, 0x08FBA5D3DC9725CAULL, 0x4DAD959C67EE3F0CULL,
    0x3BD5D3CB588BCB8BULL, 0xAE98B5EB649DBC38ULL, 0x746DDE475361BC1DULL, 0x641420E855C859D2ULL,
};
constexpr int kBlock = 1000;

uint64_t fnv(uint64_t h, std::string_view s) {
    for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
    return h;
}

int hexValue(std::string_view digits) {
    int v = 0;
    for (const char c : digits) {
        if (c >= '0' && c <= '9')
            v = v * 16 + (c - '0');
        else if (c >= 'A' && c <= 'F')
            v = v * 16 + (c - 'A' + 10);
        else
            return -1;
    }
    return v;
}

bool sumHolds(std::string_view frame, size_t before) {
    unsigned sum = 0;
    for (size_t i = 0; i < before; ++i) sum += static_cast<unsigned char>(frame[i]);
    return hexValue(frame.substr(before, 2)) == static_cast<int>(sum & 0xFF);
}

// Splits an answer into frames and checks each one's layout and checksums;
// the first fault, or empty when every frame is sound. Counts the kinds.
std::string checkFrames(std::string_view out, std::map<std::string, uint64_t>& kinds) {
    size_t at = 0;
    while (at < out.size()) {
        const std::string_view f = out.substr(at);
        size_t body = 0;  // characters in front of the final checksum
        std::string kind(1, f[0]);
        switch (f[0]) {
        case '*':
        case '+':
        case '-':
        case '&':
            if (f.substr(1, 2) != "00") return "length field of " + kind;
            body = 3;
            break;
        case 'N':
            if (f.substr(1, 2) != "02" || hexValue(f.substr(3, 2)) < 0) return "N frame";
            kind += f.substr(3, 2);
            body = 5;
            break;
        case 'L':
            if (f.substr(1, 2) != "06" || f.size() < 9 || f.substr(3, 6).find_first_of(" \r\n\t") != std::string_view::npos)
                return "L frame";
            body = 9;
            break;
        case 'V': {
            const int count = f.size() >= 15 ? hexValue(f.substr(9, 4)) : -1;
            if (f.substr(1, 2) != "0A" || hexValue(f.substr(3, 6)) < 0 || count < 1 || count > 256) return "V header";
            if (!sumHolds(f, 13)) return "V header checksum";
            body = 15 + 2 * static_cast<size_t>(count);
            if (f.size() < body || f.substr(15, body - 15).find_first_not_of("0123456789ABCDEF") != std::string_view::npos)
                return "V data";
            break;
        }
        default:
            return "no frame starts with " + kind;
        }
        if (f.size() < body + 2) return kind + " cut short";
        if (!sumHolds(f, body)) return kind + " checksum";
        ++kinds[kind];
        at += body + 2;
    }
    return {};
}

TEST(AgentStreams, AnswersSoundFramesAndMatchesTheRecordedAnswers) {
    std::map<std::string, uint64_t> kinds;
    for (size_t b = 0; b < std::size(kRecordedBlocks); ++b) {
        uint64_t digest = kFnvStart;
        for (int i = static_cast<int>(b) * kBlock; i < static_cast<int>(b + 1) * kBlock; ++i) {
            const AgentStream s = StreamMaker(static_cast<uint64_t>(i)).make();
            LoggingMachine machine;
            AgentOptions options;
            options.startMode = s.startInDebug ? AgentMode::Debug : AgentMode::Run;
            options.tickPeriod = s.tickPeriod;
            options.name = s.name;
            SimAgent agent(machine, options);
            std::string out = agent.takeOutput();
            digest = fnv(digest, out);
            ASSERT_EQ(checkFrames(out, kinds), "") << "stream " << i << ", power-up";
            for (size_t k = 0; k < s.steps.size(); ++k) {
                const size_t logBefore = machine.log.size();
                if (s.steps[k].advance.count() > 0)
                    agent.advance(s.steps[k].advance);
                else
                    agent.receive(s.steps[k].chars);
                out = agent.takeOutput();
                digest = fnv(digest, out);
                ASSERT_EQ(checkFrames(out, kinds), "") << "stream " << i << ", step " << k << ": " << out;
                // Memory is touched only inside the 20-bit space, and only
                // for a write that was acknowledged or a read or call that
                // was served or left hanging.
                const std::string_view log = std::string_view(machine.log).substr(logBefore);
                for (size_t at = 0; at < log.size(); at = log.find('\n', at) + 1) {
                    ASSERT_EQ(log[at + 1], '0') << "stream " << i << ": " << log.substr(at, 8);
                    if (log[at] == 'w') {
                        ASSERT_NE(out.find("N020010"), std::string::npos) << "stream " << i;
                    }
                    if (log[at] == 'r') {
                        ASSERT_NE(out.find('V'), std::string::npos) << "stream " << i;
                    }
                }
            }
            digest = fnv(digest, machine.log);
        }
        EXPECT_EQ(digest, kRecordedBlocks[b]) << "streams " << b * kBlock << ".." << (b + 1) * kBlock - 1
                                              << " were answered otherwise than recorded";
    }
    // The streams reach every kind of answer and every NAK code.
    for (const char* kind : {"V", "&", "-", "*", "+", "L", "N00", "N01", "N02", "N03", "N05", "N06", "N07", "N0A"})
        EXPECT_GT(kinds[kind], 10u) << kind;
}

}  // namespace
