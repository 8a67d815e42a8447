// Recorded debug runs on the simulated target, in virtual time, against the
// spool files the same runs wrote before the step loop sent its next request
// ahead of the record and the redraw. The order of the work inside a step
// may change; what the file holds, record for record, may not.
//
// KIV_WRITE_GOLDEN=1 writes the files anew (only after a change of the spool
// format itself, never to make this test pass).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "debugger/DebugRun.h"
#include "support/CaseName.h"
#include "support/QuietDebugView.h"
#include "support/SimRig.h"
#include "support/TempDir.h"

using namespace kiv;
using namespace kiv::debugger;

namespace {

struct GoldenCase {
    const char* name;
    bool perStepUpdates;  // "Show Reg Updates on Multi-Steps"
    bool supprNops;
    std::function<void(DebugRun&)> drive;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Records are lines ended by CR.
std::vector<std::string> records(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == '\r') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

void stepToEnd(DebugRun& run) {
    for (int k = 0; k < 500 && run.DbgRunning; ++k) run.btnStep_Click();
}

void multiStepInFives(DebugRun& run) {
    for (int k = 0; k < 200 && run.DbgRunning; ++k) run.btnNumStep_Click("5");
}

const GoldenCase kCases[] = {
    {"single steps", false, false, stepToEnd},
    {"multi-step with updates", true, false, [](DebugRun& r) { r.btnNumStep_Click("1000"); }},
    {"multi-step with updates, NOPs hidden", true, true, [](DebugRun& r) { r.btnNumStep_Click("1000"); }},
    {"multi-steps of five without updates", false, false, multiStepInFives},
    {"multi-step broken off, then steps", true, false,
     [](DebugRun& r) {
         r.btnNumStep_Click("3");
         r.btnStep_Click();
         r.btnNumStep_Click("4");
         stepToEnd(r);
     }},
};

class SpoolGolden : public testing::TestWithParam<size_t> {};

TEST_P(SpoolGolden, RecordsAsBefore) {
    const GoldenCase& c = kCases[GetParam()];
    test::SimRig sim;
    std::array<uint8_t, 1024> code{};
    DebugSettings settings;
    settings.mnuFSSGen = true;
    settings.mnuFSDUpd = c.perStepUpdates;
    DebugRun run(sim.link, sim.ui, code, settings);
    test::QuietDebugView view;
    view.run = &run;
    run.setView(&view);
    TempDir dir;
    run.spoolDir = dir.file("");
    sim.debugMode();
    sim.link.DnLdAccFkt();
    sim.link.UpLdRamCode(code);
    run.SupprNops = c.supprNops;
    run.btnStart_Click();
    ASSERT_TRUE(run.DbgRunning);
    c.drive(run);
    if (run.DbgRunning) run.btnAbrt_Click();
    ASSERT_FALSE(run.Spool.SplOpen);
    const std::string got = readFile(run.Spool.path());

    const std::string golden =
        std::string(KIV_GOLDEN_DIR) + "/" + test::caseName(GetParam(), c.name) + ".spl";
    if (std::getenv("KIV_WRITE_GOLDEN")) {
        std::ofstream(golden, std::ios::binary) << got;
        GTEST_SKIP() << "written " << golden;
    }
    const std::string want = readFile(golden);
    ASSERT_FALSE(want.empty()) << "no golden spool file " << golden;
    const auto g = records(got), w = records(want);
    for (size_t i = 0; i < std::min(g.size(), w.size()); ++i) ASSERT_EQ(g[i], w[i]) << "record line " << i;
    EXPECT_EQ(g.size(), w.size());
    EXPECT_EQ(got, want);  // line ends and the bytes after the last record too
}

INSTANTIATE_TEST_SUITE_P(Runs, SpoolGolden, testing::Range<size_t>(0, std::size(kCases)),
                         [](const testing::TestParamInfo<size_t>& i) {
                             return test::caseName(i.param, kCases[i.param].name);
                         });

}  // namespace

namespace {

// The simulated line with every request frame kept.
struct TapLine final : Transport {
    sim::SimTransport& line;
    std::vector<std::string> writes;
    explicit TapLine(sim::SimTransport& l) : line(l) {}
    bool open() override { return line.open(); }
    void close() override { line.close(); }
    bool isOpen() const override { return line.isOpen(); }
    void write(std::string_view chars) override {
        writes.emplace_back(chars);
        line.write(chars);
    }
    std::string readAll() override { return line.readAll(); }
    void setSettings(std::string_view s) override { line.setSettings(s); }
};

// Which requests had left when a step was recorded and its registers shown.
struct OrderView : test::QuietDebugView {
    TapLine* tap = nullptr;
    std::vector<std::string> lastTwo;
    void DispReg() override {
        QuietDebugView::DispReg();
        const auto& w = tap->writes;
        lastTwo.push_back(w.size() < 2 ? std::string() : std::string{w[w.size() - 2][0], w.back()[0]});
    }
};

// In a multi-step the next execute request, and the read after it, are on
// the wire before the step before is recorded and redrawn.
TEST(MultiStepOrder, NextRequestLeavesBeforeTheRecordAndTheRedraw) {
    test::SimRig sim;
    TapLine tap(sim.line);
    link::Link lnk(tap, sim.ui);
    sim.ui.link = &lnk;
    lnk.ComPortNo = 5;
    lnk.DebugMode();
    for (int k = 0; k < 4 && lnk.LinkMode != 2; ++k) sim.ui.pump();
    std::array<uint8_t, 1024> code{};
    lnk.DnLdAccFkt();
    lnk.UpLdRamCode(code);
    DebugSettings settings;
    settings.mnuFSSGen = settings.mnuFSDUpd = true;
    DebugRun run(lnk, sim.ui, code, settings);
    OrderView view;
    view.run = &run;
    view.tap = &tap;
    run.setView(&view);
    TempDir dir;
    run.spoolDir = dir.file("");
    run.btnStart_Click();
    view.lastTwo.clear();
    run.btnNumStep_Click("1000");
    ASSERT_FALSE(run.DbgRunning);
    ASSERT_GT(view.lastTwo.size(), 5U);
    // Every step but the one that ends the command is shown while the next
    // step's execute request and first read are under way.
    for (size_t i = 0; i + 1 < view.lastTwo.size(); ++i) EXPECT_EQ(view.lastTwo[i], "XR") << "step " << i + 1;
    EXPECT_EQ(view.lastTwo.back().back(), 'R');  // the last step: after its own reads
}

}  // namespace
