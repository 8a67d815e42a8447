// The VerivEze panel against the simulated device: clamps, the changed-byte
// ink, the cells beyond the length, the pointer and the in-place write.
#include <gtest/gtest.h>

#include "AppRig.h"

using kiv::app::Ink;
using kiv::app::VerivEze;
using kiv::test::AppRig;

namespace {

// The centre of cell (row, col) in twips.
std::pair<double, double> at(int row, int col) {
    return {VerivEze::cellLeft(col) + VerivEze::kCellDx / 2.0, VerivEze::cellTop(row) + VerivEze::kRowDy / 2.0};
}

struct Panel : AppRig {
    VerivEze& ve = model.verivEze();
    Panel() { debugTarget(); }
    void show(const char* adr, const char* len) {
        ve.txtMVadr = adr;
        ve.txtMVlen = len;
        model.btnQVRef_Click();
    }
    std::string inks() const {
        std::string s;
        for (const auto& c : ve.cells()) s += c.ink == Ink::Red ? 'R' : c.ink == Ink::Grey ? '-' : '.';
        return s;
    }
};

TEST(VerivEze, LengthIsClampedAndWrittenBack) {
    const std::tuple<const char*, int, const char*> cases[] = {
        {"200", 256, "100"}, {"100", 256, "100"}, {"0", 1, "1"}, {"1FFFFFFFF", 256, "100"}, {"10", 16, "10"}};
    for (const auto& [text, length, shown] : cases) {
        Panel p;
        p.show("1C00", text);
        EXPECT_EQ(p.ve.length(), length) << text;
        EXPECT_EQ(p.ve.txtMVlen, shown) << text;
    }
}

TEST(VerivEze, ChangedByteIsRedOnceThenBlack) {
    Panel p;
    p.show("1C00", "10");
    p.show("1C00", "10");
    const std::string still = std::string(16, '.') + std::string(240, '-');
    EXPECT_EQ(p.inks(), still);
    p.target().writeByte(0x1C03, static_cast<uint8_t>(p.target().readByte(0x1C03) ^ 0xFF));
    p.show("1C00", "10");
    EXPECT_EQ(p.inks(), std::string("...R") + std::string(12, '.') + std::string(240, '-'));
    p.show("1C00", "10");
    EXPECT_EQ(p.inks(), still);
}

TEST(VerivEze, RowsBeyondTheLengthShowAddressesAndQuestionMarks) {
    Panel p;
    p.target().writeByte(0x1C00, 0x5A);
    p.show("1C00", "10");
    EXPECT_EQ(p.ve.rowAdr()[0], "01C00");
    EXPECT_EQ(p.ve.rowAdr()[15], "01CF0");
    EXPECT_EQ(p.ve.cells()[0].text, "5A");
    for (size_t i = 16; i < 256; ++i) ASSERT_EQ(p.ve.cells()[i].text, "??") << i;
}

TEST(VerivEze, PointerAndClicksOnlyInsideTheRange) {
    Panel p;
    const auto [x5, y5] = at(0, 5);
    EXPECT_FALSE(p.model.grid_MouseUp(x5, y5));  // nothing drawn yet
    p.show("1C00", "12");
    EXPECT_EQ(p.ve.selText(x5, y5), "0x1C05");
    const auto [x20, y20] = at(1, 4);  // index 20, beyond 18 bytes
    EXPECT_EQ(p.ve.selText(x20, y20), "");
    EXPECT_FALSE(p.model.grid_MouseUp(x20, y20));
    EXPECT_FALSE(p.model.grid_MouseUp(VerivEze::kGridRight + 1.0, y5));
    const auto hit = p.model.grid_MouseUp(x5, y5);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->adr, 0x1C05U);
    EXPECT_EQ(VerivEze::cellLeft(hit->col), 5340 + 5 * 270);
}

TEST(VerivEze, EditWritesOneByteAndRedraws) {
    Panel p;
    p.target().writeByte(0x1C05, 0x00);
    p.show("1C00", "10");
    const auto [x, y] = at(0, 5);
    ASSERT_TRUE(p.model.grid_MouseUp(x, y));
    p.model.txtDispWr_Enter("1A5");  // low 8 bits
    EXPECT_EQ(p.target().readByte(0x1C05), 0xA5);
    EXPECT_EQ(p.ve.cells()[5].text, "A5");
    EXPECT_EQ(p.ve.cells()[5].ink, Ink::Red);

    const size_t before = p.requests();
    p.model.txtDispWr_Enter("  ");  // a blank box writes nothing, only redraws
    EXPECT_EQ(p.target().readByte(0x1C05), 0xA5);
    EXPECT_EQ(p.requests(), before + 1);
    EXPECT_TRUE(p.ui.messages.empty());
}

TEST(VerivEze, RefusedAccessLeavesTheDrawingAndUnblocks) {
    AppRig rig;  // connected, but the agent is in Run-Mode
    rig.model.mnuCCom_Click(kiv::app::Lines::kSimulated);
    rig.model.mnuARun_Click();
    for (int k = 0; k < 4 && rig.link().LinkMode != 1; ++k) rig.model.tick();
    rig.model.btnQVRef_Click();
    EXPECT_EQ(rig.ui.messages, std::vector<std::string>{"Set to 'Debug' for active target access"});
    EXPECT_FALSE(rig.model.verivEze().shown());
    EXPECT_FALSE(rig.link().AccBlocked);

    rig.model.verivEze().txtMVadr = "100000";  // past the 20-bit address space: nothing is asked
    rig.model.btnQVRef_Click();
    EXPECT_EQ(rig.ui.logs.back(), "09:30:00: VerivEze: '100000' is no target address (0 to FFFFF)");
    EXPECT_EQ(rig.ui.messages.size(), 1U);
}

// A piece that did not arrive shows "??", not the previous piece's bytes.
TEST(VerivEze, LostPieceIsNotDrawnFromStaleBytes) {
    kiv::test::LinkRig rig;
    kiv::test::MiniAgent agent;
    for (uint32_t i = 0; i < 0x80; ++i) agent.mem[0x2000 + i] = static_cast<uint8_t>(i + 1);
    rig.tx.responder = [&](const std::string& req) {
        return req.starts_with("R0A002040") ? std::string() : agent(req);
    };
    VerivEze ve;
    ve.txtMVadr = "2000";
    ve.txtMVlen = "80";
    ASSERT_TRUE(ve.DispBaseMem(rig.link, rig.ui));
    EXPECT_EQ(rig.ui.messages, std::vector<std::string>{"Packet Response missing"});
    EXPECT_EQ(ve.cells()[63].text, "40");
    for (size_t i = 64; i < 128; ++i) ASSERT_EQ(ve.cells()[i].ink, Ink::Grey) << i;
}

}  // namespace
