#include <gtest/gtest.h>

#include "LinkFakes.h"

using kiv::test::LinkRig;
using kiv::test::respN;
using kiv::test::respV;

namespace {

std::vector<uint8_t> descriptor() {
    std::vector<uint8_t> d(20);
    for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(0xA0 + i);
    return d;
}

TEST(LinkPrimitives, ReadInDebugModeSendsTheFrameAndFillsRdBuf) {
    LinkRig rig;
    rig.link.LinkMode = 2;
    const auto d = descriptor();
    rig.tx.responder = [&](const std::string&) { return respV(0x1A00, d); };
    EXPECT_TRUE(rig.link.RdMem(0x1A00, 20));
    EXPECT_EQ(rig.tx.writes, std::vector<std::string>{"R0A001A000014BA"});
    EXPECT_TRUE(std::equal(d.begin(), d.end(), rig.link.RdBuf.begin()));
    EXPECT_TRUE(rig.link.PktDone);
    // The answer was parsed as it arrived, not on a tick.
    EXPECT_EQ(rig.link.TickCnt, 0);
    EXPECT_TRUE(rig.ui.messages.empty());
}

TEST(LinkPrimitives, ResponseSplitOverTicksCompletesTheRead) {
    LinkRig rig;
    const std::string v = respV(0x1A00, descriptor());
    rig.tx.deliverAt(2, v.substr(0, 7));
    rig.tx.deliverAt(4, " " + v.substr(7, 20) + " ");
    rig.tx.deliverAt(6, v.substr(27));
    EXPECT_TRUE(rig.link.RdMem(0x1A00, 20));
    EXPECT_EQ(rig.link.RdBuf[19], 0xB3);
    EXPECT_TRUE(rig.ui.messages.empty());
}

TEST(LinkPrimitives, NakZeroCompletesAWriteButNotARead) {
    LinkRig rig;
    rig.link.WrBuf[0] = 0x5A;
    rig.tx.responder = [](const std::string&) { return respN(0); };
    EXPECT_TRUE(rig.link.WrMem(0x1C00, 1));
    EXPECT_EQ(rig.tx.writes, (std::vector<std::string>{"W0E001C000001C15AAB"}));
    EXPECT_TRUE(rig.ui.messages.empty());
    EXPECT_EQ(rig.link.TickCnt, 0);
    // A late acknowledgement arriving during a read is not its answer: RdBuf
    // still holds the bytes of an earlier read.
    rig.link.RdBuf.fill(0xEE);
    EXPECT_FALSE(rig.link.RdMem(0x1A00, 20));
    EXPECT_FALSE(rig.link.PktDone);
    EXPECT_EQ(rig.ui.messages, std::vector<std::string>{"Packet Response missing"});
    // With the data after it, the read completes with the data.
    const auto d = descriptor();
    rig.tx.responder = [&](const std::string&) { return respN(0) + respV(0x1A00, d); };
    EXPECT_TRUE(rig.link.RdMem(0x1A00, 20));
    EXPECT_EQ(rig.link.RdBuf[0], 0xA0);
}

// The target is in Run-Mode (a flipped character can switch it): the
// refusal ends the operation at once, with its log line and one box that
// asks for Debug; nothing more is sent.
TEST(LinkPrimitives, NakThreeEndsTheOperationAtOnceAndAsksForDebug) {
    LinkRig rig;
    rig.tx.responder = [](const std::string&) { return std::string("N020313"); };
    rig.link.LinkMode = 2;
    rig.link.PktDone = true;  // left over from an earlier exchange
    {
        kiv::link::Link::Operation op(rig.link, "Step");
        EXPECT_FALSE(rig.link.RdMem(0x1A00, 20));
        EXPECT_FALSE(rig.link.WrMem(0x3B80, 4));
    }
    EXPECT_FALSE(rig.link.PktDone);
    EXPECT_EQ(rig.link.LinkMode, 1);
    EXPECT_EQ(rig.ui.logs, (std::vector<std::string>{"12:01:07: : N3: Cmd not accepted in Run"}));
    EXPECT_EQ(rig.ui.messages, std::vector<std::string>{"Set to 'Debug' for active target access"});
    EXPECT_EQ(rig.tx.writes.size(), 1u);
    EXPECT_LT(rig.link.TickCnt, 8);
}

// A silent target costs an operation one wait, one box and one log line; the
// next operation tries again.
TEST(LinkPrimitives, FirstMissingAnswerEndsTheOperation) {
    LinkRig rig;
    {
        kiv::link::Link::Operation op(rig.link, "Step");
        rig.link.WrMem(0x3B80, 4);
        rig.link.XCode(0x1CE4);
        rig.link.RdMem(0x0A88, 76);
        EXPECT_TRUE(rig.link.AccBlocked);
    }
    EXPECT_EQ(rig.tx.writes.size(), 1u);
    EXPECT_EQ(rig.link.TickCnt, 8);
    EXPECT_EQ(rig.ui.messages, std::vector<std::string>{"Packet Response missing"});
    EXPECT_EQ(rig.ui.logs,
              std::vector<std::string>{"12:01:07: Step: Packet Response missing for W at 0x3B80; operation ended"});
    rig.tx.responder = [](const std::string&) { return respN(0); };
    EXPECT_TRUE(rig.link.WrMem(0x3B80, 4));
    EXPECT_FALSE(rig.link.AccBlocked);
}

// A port that goes away during a wait ends the wait at once, without a box of
// its own: its loss is reported by whoever noticed it.
TEST(LinkPrimitives, PortClosedDuringTheWaitEndsItSilently) {
    LinkRig rig;
    rig.ui.onPump = [&] { rig.tx.opened = false; };
    EXPECT_FALSE(rig.link.RdMem(0x1A00, 20));
    EXPECT_TRUE(rig.link.AccBlocked);
    EXPECT_LT(rig.link.TickCnt, 8);
    EXPECT_TRUE(rig.ui.messages.empty());
}

TEST(LinkPrimitives, ExecuteWaitsForRunComplete) {
    LinkRig rig;
    rig.tx.deliverAt(7, "&0086");
    EXPECT_TRUE(rig.link.XCode(0x1C40));
    EXPECT_EQ(rig.tx.writes, std::vector<std::string>{"X0A001C400000C1"});
    // An acknowledge alone ('N' code 0) does not finish an execute.
    LinkRig late;
    late.tx.responder = [](const std::string&) { return respN(0); };
    EXPECT_FALSE(late.link.XCode(0x1C40));
    EXPECT_EQ(late.ui.messages, std::vector<std::string>{"Execute: Run Complete missing"});
}

enum class Op { Rd, Wr, X };

struct GuardCase {
    const char* name;
    Op op;
    int linkMode;
    bool portOpen;
    const char* message;  // nullptr: none; "" with sends: the frame goes out
    bool blocked;
    friend void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }
};

class LinkGuard : public testing::TestWithParam<GuardCase> {};

void call(kiv::link::Link& l, Op op) {
    if (op == Op::Rd) l.RdMem(0x1A00, 4);
    else if (op == Op::Wr) l.WrMem(0x1C00, 4);
    else l.XCode(0x1C40);
}

// Inside one operation the first refusal shows its message once and blocks;
// the second call sends and shows nothing. The next operation starts afresh.
TEST_P(LinkGuard, RefusesOnceThenStaysSilent) {
    const GuardCase& c = GetParam();
    LinkRig rig;
    rig.link.LinkMode = static_cast<uint8_t>(c.linkMode);
    if (!c.portOpen) rig.tx.opened = false;
    rig.tx.responder = kiv::test::MiniAgent{};
    {
        kiv::link::Link::Operation op(rig.link, "Two requests");
        call(rig.link, c.op);
        call(rig.link, c.op);
        EXPECT_EQ(rig.link.AccBlocked, c.blocked);
    }
    if (c.blocked) {
        EXPECT_TRUE(rig.tx.writes.empty());
        EXPECT_EQ(rig.ui.messages, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        // The next operation starts unblocked.
        rig.tx.opened = true;
        rig.link.LinkMode = 2;
        call(rig.link, c.op);
        EXPECT_EQ(rig.tx.writes.size(), 1u);
    } else {
        EXPECT_EQ(rig.tx.writes.size(), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Guards, LinkGuard,
    testing::Values(GuardCase{"ReadNoPort", Op::Rd, 0, false, "#2 No Commport selected for connection", true},
                    GuardCase{"ExecuteNoPort", Op::X, 0, false, "#1 No Commport selected for connection", true},
                    GuardCase{"WriteNoPortIsSilent", Op::Wr, 0, false, nullptr, true},
                    GuardCase{"ReadRunMode", Op::Rd, 1, true, "Set to 'Debug' for active target access", true},
                    GuardCase{"WriteRunMode", Op::Wr, 1, true, "Set to 'Debug' for active target access", true},
                    GuardCase{"ExecuteRunMode", Op::X, 1, true, "Set to 'Debug' for active target access", true},
                    GuardCase{"RunModeWithoutPortNamesThePort", Op::Rd, 1, false,
                              "#2 No Commport selected for connection", true},
                    // Debug-Mode survives a disconnect; a closed port is still refused.
                    GuardCase{"ReadDebugModeAfterDisconnect", Op::Rd, 2, false,
                              "#2 No Commport selected for connection", true},
                    GuardCase{"ReadNothingHeardYet", Op::Rd, 0, true, nullptr, false},
                    GuardCase{"ExecuteDebugMode", Op::X, 2, true, nullptr, false}),
    [](const testing::TestParamInfo<GuardCase>& i) { return std::string(i.param.name); });

TEST(LinkPrimitives, ReadWithNoSelectedPortIsRefusedEvenIfTheLineIsOpen) {
    LinkRig rig;
    rig.link.ComPortNo = 0;
    rig.link.RdMem(0x1A00, 4);
    EXPECT_EQ(rig.ui.messages, std::vector<std::string>{"#2 No Commport selected for connection"});
    EXPECT_TRUE(rig.tx.writes.empty());
}

TEST(LinkPrimitives, CountsOutsideTheBuffersAreRefused) {
    LinkRig rig;
    rig.link.RdMem(0x1A00, 0);
    rig.link.RdMem(0x1A00, 257);
    rig.link.WrMem(0x1C00, 300);
    EXPECT_TRUE(rig.tx.writes.empty());
    EXPECT_EQ(rig.ui.logs.size(), 3u);
    EXPECT_EQ(rig.ui.logs[1], "12:01:07: RdMem: count 257 outside 1..256, nothing read");
    EXPECT_FALSE(rig.link.AccBlocked);
}

// A click handled inside a wait must not put a second frame on the line.
TEST(LinkPrimitives, OperationStartedInsideAWaitIsHeldOff) {
    LinkRig rig;
    bool busyInside = false;
    int clicks = 0;
    rig.ui.onPump = [&] {
        if (clicks++ > 0) return;
        busyInside = rig.link.busy();
        EXPECT_FALSE(rig.link.WrMem(0x1C00, 1));
        uint16_t words = 1;
        rig.link.WrLeaCRam(3840, words);
        rig.link.DnLdAccFkt();
        uint32_t found = 0;
        rig.link.FramSrch(0x0AD0, 0xFFFF, 0x4000, 0x4100, 3, found);
        EXPECT_EQ(found, 0x4100u);  // held off is no match, never a stale hit
    };
    rig.tx.deliverAt(3, respV(0x1A00, descriptor()));
    EXPECT_TRUE(rig.link.RdMem(0x1A00, 20));
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(rig.link.busy());
    EXPECT_EQ(rig.tx.writes, std::vector<std::string>{"R0A001A000014BA"});
    EXPECT_EQ(rig.ui.logs, (std::vector<std::string>{"12:01:07: Link busy with RdMem: WrMem held off",
                                                     "12:01:07: Link busy with RdMem: WrLeaCRam held off",
                                                     "12:01:07: Link busy with RdMem: DnLdAccFkt held off",
                                                     "12:01:07: Link busy with RdMem: FramSrch held off"}));
    // Once the wait is over the link takes requests again.
    rig.tx.responder = [](const std::string&) { return respN(0); };
    EXPECT_TRUE(rig.link.WrMem(0x1C00, 1));
}

TEST(LinkModeCommands, SendTheirCharacterOrNameTheMissingPort) {
    struct Row { void (kiv::link::Link::*cmd)(); std::string sent; std::string noPort; };
    const Row rows[] = {
        {&kiv::link::Link::DebugMode, "\x13", "#4 No Commport selected for connection"},
        {&kiv::link::Link::RunMode, "\x11", "#6 No Commport selected for connection"},
        {&kiv::link::Link::Ident, "?", "#5 No Commport selected for connection"},
    };
    for (const Row& r : rows) {
        LinkRig open;
        (open.link.*r.cmd)();
        EXPECT_EQ(open.tx.writes, std::vector<std::string>{r.sent});
        EXPECT_TRUE(open.ui.messages.empty());
        EXPECT_EQ(open.link.LinkMode, 0);  // only the target's answer changes it
        LinkRig closed;
        closed.tx.opened = false;
        (closed.link.*r.cmd)();
        EXPECT_TRUE(closed.tx.writes.empty());
        EXPECT_EQ(closed.ui.messages, std::vector<std::string>{r.noPort});
    }
}

}  // namespace

namespace kiv::test {
namespace {

// An operation of another window holds the link from its first request to
// its last; its owner nests and calls the primitives, a click inside any of
// its waits (or its repaint points) is refused.
TEST(LinkOperation, OwnerNestsAndClicksInsideAreHeldOff) {
    LinkRig rig;
    MiniAgent agent;
    rig.tx.responder = std::ref(agent);
    int refused = 0;
    rig.ui.onPump = [&] { refused += !link::Link::Operation(rig.link, "Click"); };
    {
        link::Link::Operation step(rig.link, "Step");
        ASSERT_TRUE(step);
        EXPECT_TRUE(rig.link.busy());
        EXPECT_TRUE(rig.link.WrMem(0x1C00, 2));
        uint16_t words = 1;
        rig.link.WrLeaCRam(3840, words);  // a composite inside the owner's operation
        EXPECT_EQ(rig.tx.writes.size(), 4u);
        rig.link.pumpEvents();
        EXPECT_TRUE(rig.link.RdMem(0x1A00, 2));
    }
    EXPECT_FALSE(rig.link.busy());
    EXPECT_GT(refused, 0);
    for (const std::string& line : rig.ui.logs) EXPECT_EQ(line, "12:01:07: Link busy with Step: Click held off");
    EXPECT_TRUE(link::Link::Operation(rig.link, "Later"));
}

// A read that timed out may be answered late: that answer must not complete
// the next read of another address with the wrong bytes.
TEST(LinkPrimitives, LateAnswerToAnEarlierReadDoesNotCompleteTheNext) {
    LinkRig rig;
    rig.link.LinkMode = 2;
    const uint8_t old[2] = {0xAA, 0xBB}, now[2] = {0x12, 0x34};
    EXPECT_FALSE(rig.link.RdMem(0x1C00, 2));  // times out
    rig.tx.responder = [&](const std::string&) { return respV(0x1C00, old) + respV(0x2C00, now); };
    EXPECT_TRUE(rig.link.RdMem(0x2C00, 2));
    EXPECT_EQ(rig.link.RdBuf[0], 0x12);
    EXPECT_EQ(rig.link.RdBuf[1], 0x34);
    EXPECT_NE(std::find(rig.ui.logs.begin(), rig.ui.logs.end(),
                        "12:01:07: MCtrl:Response for 0x1C00 does not match the read of 0x2C00"),
              rig.ui.logs.end());
}

// A 'V' frame acknowledges a write only when it names the write's address:
// a stray answer to some read is no proof that the bytes were written.
TEST(LinkPrimitives, AVAnswerCompletesAWriteOnlyAtItsAddress) {
    LinkRig rig;
    rig.link.LinkMode = 2;
    const uint8_t bytes[2] = {0x0A, 0x00};
    rig.link.WrBuf[0] = 0x5A;
    rig.tx.responder = [&](const std::string&) { return respV(0x1A00, bytes); };
    EXPECT_FALSE(rig.link.WrMem(0x2400, 1));
    EXPECT_EQ(rig.ui.messages, std::vector<std::string>{"Packet Response missing"});
    EXPECT_NE(std::find(rig.ui.logs.begin(), rig.ui.logs.end(),
                        "12:01:07: MCtrl:Response for 0x1A00 does not match the write of 0x2400"),
              rig.ui.logs.end());
    rig.tx.responder = [&](const std::string&) { return respV(0x2400, bytes); };
    EXPECT_TRUE(rig.link.WrMem(0x2400, 1));
    EXPECT_EQ(rig.ui.messages.size(), 1u);
}

}  // namespace
}  // namespace kiv::test
