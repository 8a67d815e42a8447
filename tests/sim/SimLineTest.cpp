#include <gtest/gtest.h>

#include <bit>

#include "sim/MemoryMachine.h"
#include "sim/SimLine.h"
#include "sim/SimTransport.h"
#include "tests/sim/LinkText.h"

using namespace kiv::sim;
using namespace kiv::sim::test;
using namespace std::chrono_literals;

namespace {

AgentOptions quietDebug() {
    AgentOptions o;
    o.startMode = AgentMode::Debug;
    o.tickPeriod = 0ms;
    return o;
}

// An agent in Debug-Mode without periodic frames, behind a line.
struct LineRig {
    MemoryMachine machine;
    SimAgent agent{machine, quietDebug()};
    SimLine line;
    explicit LineRig(const LineOptions& o) : line(agent, o) {}
};

const std::string kRead = withSum("R0A001A000002");  // 15 characters
const std::string kReply = withSum(withSum("V0A001A000002") + "0000");  // 21 characters

TEST(SimLine, PacesBothDirectionsAtTenBitsPerCharacter) {
    LineOptions o;
    o.baud = 115200;
    LineRig rig(o);
    const Nanos ct{10'000'000'000LL / 115200};

    // The power-up frame "-008D" leaves one character per character time.
    EXPECT_EQ(rig.line.toPc(5 * ct - 1ns), "-008");
    EXPECT_EQ(rig.line.toPc(5 * ct), "D");
    EXPECT_FALSE(rig.line.nextEvent());

    const Nanos t0 = 1ms;
    rig.line.fromPc(kRead, t0);
    EXPECT_EQ(rig.line.nextEvent(), t0 + ct);
    EXPECT_EQ(rig.line.toPc(t0 + 15 * ct - 1ns), "");
    EXPECT_EQ(rig.agent.requestCount(), 0u);  // the last character is still on the line
    const Nanos replyDone = t0 + 15 * ct + 21 * ct;
    std::string got = rig.line.toPc(replyDone - 1ns);
    EXPECT_EQ(rig.agent.requestCount(), 1u);
    EXPECT_EQ(got, kReply.substr(0, 20));
    EXPECT_EQ(rig.line.toPc(replyDone), kReply.substr(20));
}

// kivsim writes in chunks and wakes for the last character on the line:
// lastEvent() must be the moment the whole request, then the whole reply,
// has ended, never later (the answer would come late) nor earlier.
TEST(SimLine, LastEventIsWhenTheLastCharacterOnTheLineEnds) {
    LineOptions o;
    o.baud = 256000;
    LineRig rig(o);
    const Nanos ct{10'000'000'000LL / 256000};
    EXPECT_EQ(rig.line.lastEvent(), 5 * ct);  // the power-up frame
    rig.line.toPc(5 * ct);
    EXPECT_FALSE(rig.line.lastEvent());

    const Nanos t0 = 1ms;
    rig.line.fromPc(kRead, t0);
    EXPECT_EQ(rig.line.lastEvent(), t0 + 15 * ct);
    // Woken in the middle: the reply is not known yet, the request's end is.
    EXPECT_EQ(rig.line.toPc(t0 + 7 * ct), "");
    EXPECT_EQ(rig.line.lastEvent(), t0 + 15 * ct);
    EXPECT_EQ(rig.line.toPc(t0 + 15 * ct), "");
    const Nanos replyDone = t0 + 15 * ct + 21 * ct;
    EXPECT_EQ(rig.line.lastEvent(), replyDone);
    // Two chunks, the second ending exactly with the reply.
    EXPECT_EQ(rig.line.toPc(t0 + 15 * ct + 10 * ct), kReply.substr(0, 10));
    EXPECT_EQ(rig.line.lastEvent(), replyDone);
    EXPECT_EQ(rig.line.toPc(replyDone), kReply.substr(10));
    EXPECT_FALSE(rig.line.lastEvent());
}

// kivsim wakes when a burst ends: with a request and an answer on the line
// at once, the earlier of their ends; the request's end is when the agent
// sees it, the answer's when the PC has it whole.
TEST(SimLine, BurstEndIsTheEarlierEndOfTheTwoDirections) {
    LineOptions o;
    o.baud = 115200;
    LineRig rig(o);
    const Nanos ct{10'000'000'000LL / 115200};
    rig.line.toPc(5 * ct);
    EXPECT_FALSE(rig.line.burstEnd());
    const Nanos t0 = 1ms;
    rig.line.fromPc(kRead, t0);
    EXPECT_EQ(rig.line.burstEnd(), t0 + 15 * ct);
    EXPECT_EQ(rig.line.toPc(t0 + 15 * ct), "");
    const Nanos replyDone = t0 + 36 * ct;
    EXPECT_EQ(rig.line.burstEnd(), replyDone);
    // A second request while the answer is under way ends first.
    rig.line.fromPc(kRead, t0 + 16 * ct);
    EXPECT_EQ(rig.line.burstEnd(), t0 + 31 * ct);
    EXPECT_EQ(rig.line.toPc(t0 + 31 * ct), kReply.substr(0, 16));
    // Its answer queues behind the first one's.
    EXPECT_EQ(rig.line.burstEnd(), replyDone + 21 * ct);
    EXPECT_EQ(rig.line.toPc(replyDone + 21 * ct), kReply.substr(16) + kReply);
}

TEST(SimLine, DelaysEachReplyByTheLatency) {
    LineOptions o;
    o.baud = 0;
    o.latency = 2ms;
    LineRig rig(o);
    EXPECT_EQ(rig.line.toPc(0ns), "-008D");  // not a reply: no latency
    rig.line.fromPc(kRead, 1ms);
    EXPECT_EQ(rig.line.toPc(3ms - 1ns), "");
    EXPECT_EQ(rig.line.nextEvent(), 3ms);
    EXPECT_EQ(rig.line.toPc(3ms), kReply);
}

TEST(SimLine, DropsOrCorruptsCharactersAtTheGivenRates) {
    LineOptions o;
    o.baud = 0;
    o.dropRate = 1.0;
    LineRig dropAll(o);
    dropAll.line.fromPc(kRead, 0ns);
    EXPECT_EQ(dropAll.line.toPc(1s), "");
    EXPECT_EQ(dropAll.agent.requestCount(), 0u);  // nothing reached the agent either

    o.dropRate = 0.0;
    o.corruptRate = 1.0;
    LineRig corruptAll(o);
    const std::string got = corruptAll.line.toPc(0ns);
    ASSERT_EQ(got.size(), 5u);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(std::popcount(static_cast<unsigned char>(got[i] ^ "-008D"[i])), 1) << i;
}

std::string faultyRun(uint64_t seed) {
    LineOptions o;
    o.seed = seed;
    o.dropRate = 0.1;
    o.corruptRate = 0.1;
    LineRig rig(o);
    std::string out;
    for (int i = 0; i < 20; ++i) {
        rig.line.fromPc(kRead, i * 10ms);
        out += rig.line.toPc(i * 10ms + 5ms);
    }
    return out;
}

TEST(SimLine, SameSeedGivesTheSameFaults) {
    const std::string a = faultyRun(7);
    EXPECT_EQ(a, faultyRun(7));
    EXPECT_NE(a, faultyRun(8));
    // The agent refused some damaged requests.
    EXPECT_TRUE(a.find(nak(2)) != std::string::npos || a.find(nak(10)) != std::string::npos ||
                a.find(nak(6)) != std::string::npos)
        << a;
}

TEST(SimLine, GoesSilentOrClosesAfterTheGivenFrames) {
    LineOptions o;
    o.baud = 0;
    o.silentAfter = 2;
    LineRig silent(o);
    silent.line.toPc(0ns);
    silent.line.fromPc(kRead + kRead + kRead + "\x13", 1ms);
    EXPECT_EQ(silent.line.toPc(1ms), kReply + kReply);
    EXPECT_EQ(silent.line.toPc(1s), "");
    EXPECT_FALSE(silent.line.closed());

    o = LineOptions{};
    o.closeAfter = 1;
    LineRig closing(o);
    closing.line.toPc(1ms);
    closing.line.fromPc(kRead + kRead, 2ms);
    EXPECT_FALSE(closing.line.closed());
    const Nanos ct{10'000'000'000LL / 115200};
    EXPECT_EQ(closing.line.toPc(2ms + 15 * ct + 20 * ct), kReply.substr(0, 20));
    EXPECT_FALSE(closing.line.closed());  // the answer is still leaving
    EXPECT_EQ(closing.line.toPc(1s), kReply.substr(20));
    EXPECT_TRUE(closing.line.closed());
}

TEST(SimTransport, ServesTheAgentInProcessWhileOpen) {
    MemoryMachine machine;
    SimTransport t(machine);
    t.advance(600ms);  // life ticks nobody hears
    EXPECT_TRUE(t.open());
    EXPECT_TRUE(t.isOpen());
    EXPECT_EQ(t.readAll(), "");
    t.write("\x13");
    EXPECT_EQ(t.readAll(), "-008D");
    t.advance(500ms);
    EXPECT_EQ(t.readAll(), "-008D");
    t.write(kRead);
    EXPECT_EQ(t.readAll(), kReply);

    t.close();
    t.write(kRead);
    t.advance(500ms);
    EXPECT_EQ(t.readAll(), "");
    EXPECT_EQ(t.agent().requestCount(), 1u);  // written while closed: never arrived
    t.open();
    EXPECT_EQ(t.readAll(), "");

    t.setSettings("256000,n,8,1");
    EXPECT_EQ(t.settings(), "256000,n,8,1");
}

}  // namespace
