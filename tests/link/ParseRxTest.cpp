#include <gtest/gtest.h>

#include "LinkFakes.h"

using kiv::test::LinkRig;
using kiv::test::respL;
using kiv::test::respN;
using kiv::test::respV;
using kiv::test::withSum;

namespace {

const std::vector<uint8_t> k1234 = {0x12, 0x34};

struct ResponseCase {
    const char* name;
    std::string text;
    int linkMode;
    bool pktDone, runDone;
    std::vector<std::string> logs;
    std::vector<int> symbols;
    friend void PrintTo(const ResponseCase& c, std::ostream* os) { *os << c.name; }
};

class ParseRxResponse : public testing::TestWithParam<ResponseCase> {};

TEST_P(ParseRxResponse, SetsTheLinkState) {
    const ResponseCase& c = GetParam();
    LinkRig rig;
    rig.feed(c.text);
    EXPECT_EQ(rig.link.LinkMode, c.linkMode);
    EXPECT_EQ(rig.link.PktDone, c.pktDone);
    EXPECT_EQ(rig.link.RunDone, c.runDone);
    EXPECT_EQ(rig.ui.logs, c.logs);
    EXPECT_EQ(rig.ui.symbols, c.symbols);
    EXPECT_TRUE(rig.link.RxBuf.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Responses, ParseRxResponse,
    testing::Values(
        ResponseCase{"DebugMode", "-008D", 2, false, false, {}, {74}},
        ResponseCase{"RunComplete", "&0086", 0, false, true, {}, {}},
        ResponseCase{"LifeTickStar", "*008A", 1, false, false, {"12:01:07: Life tick detected on Com3:"}, {221}},
        ResponseCase{"LifeTickPlus", "+008B", 1, false, false, {"12:01:07: Life tick detected on Com3:"}, {202}},
        ResponseCase{"Data", "V0A001A000002BB123409", 0, true, false, {}, {}},
        ResponseCase{"NakZeroCompletesWhenNoReadWaits", respN(0), 0, true, false, {}, {}},
        ResponseCase{"Nak3SaysRunMode", "N020313", 1, false, false, {"12:01:07: : N3: Cmd not accepted in Run"}, {}},
        ResponseCase{"Nak10HexWithoutPadding", respN(10), 0, false, false, {"12:01:07: : NA: Header CS error"}, {}},
        ResponseCase{"NakUnknownCode", respN(0x1B), 0, false, false, {"12:01:07: : N1B: Unknown error"}, {}},
        ResponseCase{"DataWithZeroLength", "V00B6", 0, false, false, {"12:01:07: MCtrl:Unknown command0"}, {}},
        ResponseCase{"LowerCaseHex", "V0A001a000002BB123409", 0, false, false, {"12:01:07: MCtrl:Hex field error"}, {}},
        ResponseCase{"UnknownType", "Q", 0, false, false, {"12:01:07: MCtrl:Unknown Kiv response"}, {}},
        ResponseCase{"BadChecksumThenNextFrame", "V0A001A000002BB123400-008D", 2, false, false,
                     {"12:01:07: MCtrl:Checksum error"}, {74}},
        // A failed frame stays failed: the digit that would make the
        // checksum match is swallowed, not taken.
        ResponseCase{"FailedChecksumNeverCompletes", "-008C1", 0, false, false, {"12:01:07: MCtrl:Checksum error"}, {}},
        ResponseCase{"FailedHeaderNeverCompletes", withSum("V0A001A000002BA11234"), 0, false, false,
                     {"12:01:07: MCtrl: Header checksum error"}, {}},
        // A fixed response has no length; one announced is an error, and the
        // frame after it is read normally.
        ResponseCase{"LengthOnFixedResponse", "-01008D-008D", 2, false, false, {"12:01:07: MCtrl:Length error"}, {74}},
        ResponseCase{"TwoErrorsInOneFrameLogOnce", "V0A001a00:002BB-008D", 2, false, false,
                     {"12:01:07: MCtrl:Hex field error"}, {74}}),
    [](const testing::TestParamInfo<ResponseCase>& i) { return std::string(i.param.name); });

TEST(ParseRx, DataResponseFillsRdBuf) {
    LinkRig rig;
    rig.feed("V0A001A000002BB123409");
    EXPECT_EQ(rig.link.rdBufLen(), 2u);
    EXPECT_EQ(rig.link.RdBuf[0], 0x12);
    EXPECT_EQ(rig.link.RdBuf[1], 0x34);
}

// Split at every position over two ticks, with spaces sprinkled everywhere:
// the same bytes and the same single completion.
TEST(ParseRx, DataResponseSplitOverTicksAndSpacedOutParsesTheSame) {
    const std::vector<uint8_t> data = {0x00, 0xFF, 0x5A, 0xA5, 0x10};
    const std::string whole = respV(0x1C00, data);
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        LinkRig rig;
        std::string spaced;
        for (char c : whole.substr(cut)) spaced += std::string(" ") + c + "  ";
        rig.tx.deliverAt(0, whole.substr(0, cut));
        rig.tx.deliverAt(1, spaced);
        rig.link.tick();
        EXPECT_FALSE(rig.link.PktDone && cut < whole.size()) << cut;
        rig.link.tick();
        EXPECT_TRUE(rig.link.PktDone) << cut;
        EXPECT_EQ(rig.link.rdBufLen(), data.size()) << cut;
        EXPECT_TRUE(std::equal(data.begin(), data.end(), rig.link.RdBuf.begin())) << cut;
        EXPECT_TRUE(rig.ui.logs.empty()) << cut;
    }
}

TEST(ParseRx, ResynchronisesAfterAChecksumErrorAndLogsItOnce) {
    LinkRig rig;
    rig.feed("V0A001A000002BB123400");  // wrong final checksum
    rig.feed("77");                     // more digits: still the failed frame
    EXPECT_EQ(rig.link.LastErr, "MCtrl:Checksum error");
    rig.feed("V0A001A000002BB123409");  // 'V' drops it and opens the next frame
    EXPECT_TRUE(rig.link.PktDone);
    EXPECT_EQ(rig.ui.logs, std::vector<std::string>{"12:01:07: MCtrl:Checksum error"});
    // After a completed frame the next error is logged again.
    rig.feed("-008C-008D");
    EXPECT_EQ(rig.ui.logs.size(), 2u);
    EXPECT_EQ(rig.link.LinkMode, 2);
}

TEST(ParseRx, DataCountAbove256IsDroppedWithoutTouchingRdBuf) {
    LinkRig rig;
    rig.feed("V0A001A000002BB123409");
    std::string big = withSum("V0A001A000101");
    big += std::string(2 * 257, '7');
    rig.feed(withSum(big) + "&0086");
    EXPECT_EQ(rig.ui.logs, std::vector<std::string>{"12:01:07: MCtrl:Data count error"});
    EXPECT_TRUE(rig.link.RunDone);  // the frame after it is read
    EXPECT_EQ(rig.link.rdBufLen(), 2u);
    EXPECT_EQ(rig.link.RdBuf[0], 0x12);
    EXPECT_EQ(rig.link.RdBuf[2], 0x00);
}

TEST(ParseRx, FullBufferOf256Bytes) {
    LinkRig rig;
    std::vector<uint8_t> data(256);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(255 - i);
    rig.feed(respV(0x1D80, data));
    EXPECT_TRUE(rig.link.PktDone);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), rig.link.RdBuf.begin()));
}

TEST(ParseRx, LifeTickIsLoggedOnceInTheRun) {
    LinkRig rig;
    rig.feed("*008A*008A");
    rig.feed("-008D+008B Q *008A");
    EXPECT_EQ(std::count(rig.ui.logs.begin(), rig.ui.logs.end(), "12:01:07: Life tick detected on Com3:"), 1);
    EXPECT_EQ(rig.ui.symbols, (std::vector<int>{221, 221, 74, 202, 221}));
}

TEST(ParseRx, IdentificationAndNameChanges) {
    LinkRig rig;
    rig.feed(respL("Kiv001"));
    EXPECT_EQ(rig.link.RefName, "Kiv001");
    rig.feed(respL("Kiv001"));
    rig.feed(respL("Kiv002"));
    rig.feed(respL("Kiv003"));
    EXPECT_EQ(rig.link.RefName, "Kiv001");
    EXPECT_EQ(rig.ui.logs, (std::vector<std::string>{
                               "12:01:07: Ctrl:Target Identifies as:'Kiv001'",
                               "12:01:07: Ctrl:TargetName Changed from:'Kiv001' to :'Kiv002'",
                               "... last Change at:12:01:07",
                               "12:01:07: Ctrl:TargetName Changed from:'Kiv001' to :'Kiv003'",
                               "... last Change at:12:01:07",
                           }));
    // Once a name is known, NAK lines carry it.
    rig.feed("N020313");
    EXPECT_EQ(rig.ui.logs.back(), "12:01:07: Kiv001: N3: Cmd not accepted in Run");
    EXPECT_EQ(rig.link.LastErr, "Kiv001: N3: Cmd not accepted in Run");
}

// Only the name of an 'L' frame may hold any character: a corrupted length
// or checksum digit fails the frame instead of identifying the target.
TEST(ParseRx, NameFrameWithANonHexLengthOrChecksumIsDropped) {
    const std::string sound = respL("AAABKS");
    for (size_t at : {size_t{1}, size_t{2}, size_t{9}, size_t{10}}) {
        SCOPED_TRACE("character " + std::to_string(at));
        LinkRig rig;
        std::string bad = sound;
        bad[at] = 'z';
        rig.feed(bad + "-008D");
        EXPECT_EQ(rig.link.RefName, "");
        ASSERT_FALSE(rig.ui.logs.empty());
        EXPECT_EQ(rig.ui.logs.front(), "12:01:07: MCtrl:Hex field error");
        EXPECT_EQ(rig.link.LinkMode, 2);  // the next frame is read normally
    }
    LinkRig rig;
    rig.feed(sound);
    EXPECT_EQ(rig.link.RefName, "AAABKS");
}

// An error between frames keeps the parser resynchronising until a frame
// completes, so a name with characters outside "0"-"F" is dropped there.
// Noise before an answer to Ident must not cost the answer: the name may hold
// any character. A name frame that is itself broken is still dropped.
TEST(ParseRx, ErrorBetweenFramesKeepsTheNextSoundName) {
    LinkRig rig;
    rig.feed("Z" + respL("Kiv001"));
    EXPECT_EQ(rig.link.RefName, "Kiv001");
    EXPECT_EQ(rig.ui.logs.front(), "12:01:07: MCtrl:Unknown Kiv response");

    LinkRig broken;
    broken.feed("Z");
    std::string bad = respL("KivSim");
    bad[2] = 'x';  // its length field breaks: the frame fails and resynchronises
    broken.feed(bad + "-008D");
    EXPECT_EQ(broken.link.RefName, "");
    EXPECT_EQ(broken.link.LinkMode, 2);
}

TEST(ParseRx, StartBannerOnTickTenOnly) {
    LinkRig rig;
    for (int i = 0; i < 9; ++i) rig.link.tick();
    EXPECT_TRUE(rig.ui.logs.empty());
    rig.link.tick();
    rig.link.onDataReady();  // a second parse on the same tick
    rig.link.tick();
    EXPECT_EQ(rig.ui.logs, std::vector<std::string>{"12:01:07: Kiv_Controller V0.78 Started"});
}

TEST(ParseRx, NakTexts) {
    const std::pair<unsigned, std::string_view> rows[] = {
        {1, "NAK general"}, {2, "Hex field error"}, {3, "Cmd not accepted in Run"}, {4, "Parsing error"},
        {5, "Length error Cmd0"}, {6, "Unknown Cmd0"}, {7, "CS error on Cmd"}, {8, "Unknown CmdX"},
        {9, "Unfinished implementation"}, {10, "Header CS error"}, {11, "Unknown error"}, {255, "Unknown error"},
    };
    for (const auto& [code, text] : rows) EXPECT_EQ(kiv::link::nakText(code), text) << code;
}

}  // namespace

// Data that arrives a few characters at a time is parsed only once the frame
// under way can be complete; it must still be taken the moment its last
// character arrives, with no timer tick, whatever the pieces are.
TEST(ParseRx, ArrivalInPiecesCompletesOnTheLastCharacterWithoutATick) {
    std::vector<uint8_t> data(200);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    const struct {
        const char* name;
        std::string text;
        bool kiv::link::Link::*flag;
    } cases[] = {
        {"data", respV(0x4000, data), &kiv::link::Link::PktDone},
        {"ack", respN(0), &kiv::link::Link::PktDone},
        {"run done after a name", respL("KIVSIM") + kiv::test::kRespRunDone, &kiv::link::Link::RunDone},
        {"data after a debug-mode frame", kiv::test::kRespDebug + respV(0x1C00, k1234), &kiv::link::Link::PktDone},
    };
    for (const auto& c : cases) {
        for (size_t piece : {1u, 2u, 3u, 7u, 64u}) {
            LinkRig rig;
            for (size_t at = 0; at < c.text.size(); at += piece) {
                EXPECT_FALSE(rig.link.*c.flag) << c.name << ", pieces of " << piece << ", before " << at;
                rig.tx.deliverAt(rig.link.TickCnt, c.text.substr(at, piece));
                rig.link.onDataReady();
            }
            EXPECT_TRUE(rig.link.*c.flag) << c.name << ", pieces of " << piece;
            EXPECT_EQ(rig.link.TickCnt, 0);
            for (const std::string& l : rig.ui.logs) EXPECT_EQ(l.find("MCtrl"), std::string::npos) << c.name << ": " << l;
        }
    }
    // The data frame's bytes are all there.
    LinkRig rig;
    const std::string v = respV(0x4000, data);
    for (char ch : v) {
        rig.tx.deliverAt(0, std::string(1, ch));
        rig.link.onDataReady();
    }
    EXPECT_EQ(std::vector<uint8_t>(rig.link.RdBuf.begin(), rig.link.RdBuf.begin() + 200), data);
}
