#include <gtest/gtest.h>

#include <vector>

#include "sim/SimAgent.h"
#include "sim/MemoryMachine.h"
#include "tests/sim/LinkText.h"

using namespace kiv::sim;
using namespace kiv::sim::test;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kHangs = 0x1D00;  // the routine there never returns

// Memory whose routines leave a recognisable mark: the low byte of their
// address at 1C0Ch. The one at kHangs runs away.
struct FakeMachine : MemoryMachine {
    std::vector<uint32_t> calls;
    uint64_t budget = 0;
    bool callRoutine(uint32_t adr, uint64_t maxInstructions) override {
        calls.push_back(adr);
        budget = maxInstructions;
        if (adr == kHangs) return false;
        writeByte(0x1C0C, static_cast<uint8_t>(adr));
        return true;
    }
};

AgentOptions inDebug() {
    AgentOptions o;
    o.startMode = AgentMode::Debug;
    return o;
}

struct AgentFixture : ::testing::Test {
    FakeMachine machine;
    SimAgent agent{machine, inDebug()};

    AgentFixture() {
        for (uint32_t i = 0; i < 32; ++i) machine.writeByte(0x1A00 + i, static_cast<uint8_t>(0x12 + 0x22 * i));
        agent.takeOutput();
    }
    std::string exchange(std::string_view in) {
        agent.receive(in);
        return agent.takeOutput();
    }
    std::string vFrame(uint32_t adr, uint32_t count) {
        std::string f = withSum("V0A" + hex(adr, 6) + hex(count, 4));
        for (uint32_t i = 0; i < count; ++i) f += hex(machine.readByte(adr + i), 2);
        return withSum(f);
    }
};

TEST_F(AgentFixture, ServesTheRequestsOfTheLink) {
    // The worked examples of the link: a two-byte read answered exactly so.
    EXPECT_EQ(exchange(withSum("R0A001A000002")), "V0A001A000002BB123409");
    EXPECT_EQ(exchange("R0A001A000010B6"), vFrame(0x1A00, 16));
    EXPECT_EQ(exchange("W0E001C000001C15AAB"), "N020010");
    EXPECT_EQ(machine.readByte(0x1C00), 0x5A);
    EXPECT_EQ(exchange("X0A001C400000C1"), "&0086");
    EXPECT_EQ(machine.calls, std::vector<uint32_t>{0x1C40});
    EXPECT_EQ(machine.readByte(0x1C0C), 0x40);
    EXPECT_EQ(exchange("?"), "L06KivSim05");
    EXPECT_EQ(exchange("\x13"), "-008D");
    EXPECT_EQ(agent.requestCount(), 4u);

    // The largest read and write: 256 bytes.
    std::string w = withSum("W0C0200000100");
    for (int i = 0; i < 256; ++i) w += hex(static_cast<uint32_t>(255 - i), 2);
    EXPECT_EQ(exchange(withSum(w)), nak(0));
    EXPECT_EQ(machine.readByte(0x20000), 0xFF);
    EXPECT_EQ(machine.readByte(0x200FE), 0x01);
    EXPECT_EQ(exchange(withSum("R0A0200000100")), vFrame(0x20000, 256));
    // 122 bytes make the length field 2n + 12 = 256, sent as 00.
    std::string w122 = withSum("W00030000007A");
    for (int i = 0; i < 122; ++i) w122 += "A5";
    EXPECT_EQ(exchange(withSum(w122)), nak(0));
    EXPECT_EQ(machine.readByte(0x30079), 0xA5);
}

TEST_F(AgentFixture, AnswersEveryPieceOfAFrameSplitAnywhereTheSame) {
    const std::string stream = "W0E001C000001C15AAB" + withSum("R0A001C000001") + "?";
    const std::string whole = exchange(stream);
    ASSERT_EQ(whole, "N020010" + vFrame(0x1C00, 1) + "L06KivSim05");
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        std::string got = exchange(stream.substr(0, cut));
        got += exchange(stream.substr(cut));
        EXPECT_EQ(got, whole) << "split at " << cut;
    }
}

struct NakCase {
    const char* what;
    std::string request;
    unsigned code;
};

TEST_F(AgentFixture, RefusesBrokenRequestsWithTheirNakCode) {
    const std::string wHeader = withSum("W0E001C000001");
    std::string w257 = withSum("W0E001C000101");  // longer than the agent's buffer, data and all
    for (int i = 0; i < 257; ++i) w257 += "5A";
    w257 = withSum(w257);
    const std::vector<NakCase> cases = {
        {"header checksum", "R0A001A000010B7", 10},
        {"header checksum of a W", withSum("W0E001C000001").substr(0, 13) + "00" + "5A00", 10},
        {"final checksum of a W", wHeader + "5AAC", 7},
        {"lower-case hex digit", withSum("R0A001a000010"), 2},
        {"frame cut by a control character", "R0A001A\x01", 2},
        {"read of 0 bytes", withSum("R0A001A000000"), 5},
        {"read of 257 bytes", withSum("R0A001A000101"), 5},
        {"read with a wrong length field", withSum("R0B001A000010"), 5},
        {"execute with a count", withSum("X0A001C400001"), 5},
        {"write whose length field misses its count", withSum(withSum("W0E001C000002") + "5A5A"), 5},
        {"write of 257 bytes", w257, 5},
        {"unknown command", "Q", 6},
        {"read past the 20-bit address space", withSum("R0A0FFFFF0002"), 1},
        {"read beyond the 20-bit address space", withSum("R0A1000000001"), 1},
        {"write past the 20-bit address space", withSum(withSum("W100FFFFF0002") + "5A5A"), 1},
        {"execute beyond the address space", withSum("X0A1000000000"), 1},
    };
    for (const NakCase& c : cases) {
        // One NAK, and the request right behind it is served: the agent
        // resynchronises without losing it.
        EXPECT_EQ(exchange(c.request + "R0A001A000010B6"), nak(c.code) + vFrame(0x1A00, 16)) << c.what;
    }
    // A refused request changes nothing.
    EXPECT_EQ(machine.readByte(0x1C00), 0x00);
    EXPECT_EQ(machine.readByte(0xFFFFF), 0x00);
    EXPECT_TRUE(machine.calls.empty());
}

TEST_F(AgentFixture, ResynchronisesAfterGarbage) {
    const std::string read = "R0A001A000010B6";
    // One NAK for a whole run of garbage, blanks and line ends ignored.
    EXPECT_EQ(exchange(std::string("junk\x00\xFF", 6) + " \r\n" + read), nak(6) + vFrame(0x1A00, 16));
    // A frame that lost its tail is refused when the next one starts.
    EXPECT_EQ(exchange("R0A001A00" + read), nak(2) + vFrame(0x1A00, 16));
    EXPECT_EQ(exchange("W0E001C00\x11"), nak(2) + "*008A");
    EXPECT_EQ(exchange("\x13"), "-008D");
    // The data of a write with a bad header is skipped, not taken for garbage.
    EXPECT_EQ(exchange("W0E001C00000100" "5AAB" + read), nak(10) + vFrame(0x1A00, 16));
    // Blanks inside a frame count in no checksum.
    EXPECT_EQ(exchange("R0A 001A00 0010\r\nB6"), vFrame(0x1A00, 16));
}

TEST_F(AgentFixture, RunawayRoutineLeavesItsRequestUnanswered) {
    EXPECT_EQ(exchange(withSum("X0A001D000000")), "");
    EXPECT_EQ(machine.budget, AgentOptions{}.maxInstructions);
    EXPECT_EQ(exchange("R0A001A000010B6"), vFrame(0x1A00, 16));
    EXPECT_EQ(agent.requestCount(), 2u);
}

TEST(SimAgent, RefusesMemoryAccessInRunMode) {
    FakeMachine machine;
    SimAgent agent(machine);
    EXPECT_EQ(agent.mode(), AgentMode::Run);
    agent.takeOutput();
    agent.receive("R0A001A000010B6");
    EXPECT_EQ(agent.takeOutput(), "N020313");
    agent.receive("W0E001C000001C15AAB");
    EXPECT_EQ(agent.takeOutput(), "N020313");
    agent.receive("X0A001C400000C1");
    EXPECT_EQ(agent.takeOutput(), "N020313");
    EXPECT_EQ(machine.readByte(0x1C00), 0x00);
    EXPECT_TRUE(machine.calls.empty());
    agent.receive("?");
    EXPECT_EQ(agent.takeOutput(), "L06KivSim05");
}

TEST(SimAgent, SendsLifeTicksInRunModeAndConfirmationsInDebugMode) {
    FakeMachine machine;
    SimAgent agent(machine);
    EXPECT_EQ(agent.takeOutput(), "*008A");  // at power-up
    agent.advance(499ms);
    EXPECT_EQ(agent.takeOutput(), "");
    agent.advance(1ms);
    EXPECT_EQ(agent.takeOutput(), "+008B");
    agent.advance(10s);  // a long gap gives one tick, not twenty
    EXPECT_EQ(agent.takeOutput(), "*008A");

    agent.advance(300ms);
    agent.receive("\x13");
    EXPECT_EQ(agent.mode(), AgentMode::Debug);
    EXPECT_EQ(agent.takeOutput(), "-008D");
    agent.advance(300ms);  // the period starts again at the mode change
    EXPECT_EQ(agent.takeOutput(), "");
    agent.advance(200ms);
    EXPECT_EQ(agent.takeOutput(), "-008D");
    agent.receive("\x13\x11");
    EXPECT_EQ(agent.takeOutput(), "-008D+008B");
    EXPECT_EQ(agent.mode(), AgentMode::Run);
}

TEST(SimAgent, WithoutTickPeriodOnlyConfirmsModeChanges) {
    FakeMachine machine;
    AgentOptions o = inDebug();
    o.tickPeriod = 0ms;
    SimAgent agent(machine, o);
    agent.advance(1h);
    EXPECT_EQ(agent.takeOutput(), "-008D");
    agent.receive("\x11");
    agent.advance(1h);
    EXPECT_EQ(agent.takeOutput(), "*008A");
}

TEST(SimAgent, NameIsSentAsSixCharactersWithoutBlanks) {
    FakeMachine machine;
    for (const auto& [given, sent] : std::vector<std::pair<std::string, std::string>>{
             {"A b", "A_b___"}, {"TooLongName", "TooLon"}, {"Kiv002", "Kiv002"}}) {
        AgentOptions o;
        o.name = given;
        SimAgent agent(machine, o);
        agent.takeOutput();
        agent.receive("?");
        EXPECT_EQ(agent.takeOutput(), withSum("L06" + sent)) << given;
    }
}

}  // namespace

TEST(KivAgent, TraceShowsWhatWasReceivedBeforeEachAnswer) {
    FakeMachine machine;
    AgentOptions o = inDebug();
    o.tickPeriod = 0ms;
    machine.writeByte(0x1A00, 0x12);
    machine.writeByte(0x1A01, 0x34);
    SimAgent agent(machine, o);
    std::vector<std::string> lines;
    agent.setTrace([&](std::chrono::microseconds at, bool answered, std::string_view chars) {
        lines.push_back(agentTraceLine(at, answered, chars));
    });
    agent.advance(1500ms);
    // A request as the line delivers it, one character at a time, with time
    // passing inside it: one line for all of it, at its first character.
    const std::string read = withSum("R0A001A000002");
    for (size_t i = 0; i < read.size(); ++i) {
        agent.receive(read.substr(i, 1));
        if (i == 5) agent.advance(2ms);
    }
    // An "X" that is never answered shows once time passes.
    agent.receive(withSum("X0A001D000000"));
    agent.advance(1ms);
    agent.receive("\x11\x13\x01");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "0.000000 > -008D",  // the power-up frame, queued before the trace began
                         "1.500000 < " + read,
                         "1.502000 > V0A001A000002BB123409",
                         "1.502000 < " + withSum("X0A001D000000"),
                         "1.503000 < <DC1><DC3><01>",
                         "1.503000 > *008A-008DN020616",
                     }));
}
