// The data memory model over the simulated target: a data image loaded into
// the target, the areas read back, the rows with their change marks, M:
// lines while a run is recorded, the presets, and a stepped run of the code
// RAM sample shown live, in the spool file, in the replay and in the plot.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "link/Frames.h"
#include "memory/MemRig.h"
#include "spool/SpoolReplay.h"
#include "support/BadFiles.h"
#include "text/Hex.h"

using namespace kiv;
using namespace kiv::memory;

namespace {

std::string writeFile(test::MemRig& t, const std::string& name, const std::string& text) {
    const std::string path = t.dir.file(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const MemRow* dataRow(const DataMemModel& m, const std::string& text) {
    for (const MemRow& r : m.rows())
        if (r.kind == RowKind::Data && r.text == text) return &r;
    return nullptr;
}

TEST(DataMem, LoadWritesTheImageToTheTargetInRunsOf64) {
    test::MemRig t;
    t.mem.fileName = std::string(KIV_DATA_DIR) + "/Default.dim";
    ASSERT_TRUE(t.mem.LDatImg());
    EXPECT_EQ(t.mem.title, "LEA sample commands");
    EXPECT_TRUE(t.ui.messages.empty()) << t.ui.messages.front();
    std::ifstream in(t.mem.fileName, std::ios::binary);
    DataImg img{};
    const DimFile f = readDataImage(in, img);
    ASSERT_FALSE(f.writes.empty());
    EXPECT_EQ(t.tap.frames('W').size(), f.writes.size());
    for (const DimWrite& w : f.writes) {
        EXPECT_LE(w.bytes.size(), kWriteRun);
        EXPECT_EQ(t.target(w.address, w.bytes.size()), w.bytes) << std::hex << w.address;
    }
    EXPECT_EQ(t.mem.DataMemImg, img);
}

TEST(DataMem, LoadReportsRejectedLinesAndMissingFiles) {
    test::MemRig t;
    t.mem.fileName = writeFile(t, "bad.dim", "Label: A\r\n0x2C00 0001\r\n0x5000 0002\r\n");
    ASSERT_TRUE(t.mem.LDatImg());
    ASSERT_EQ(t.ui.logs.size(), 1U);
    EXPECT_EQ(t.ui.logs[0].rfind("09:30:00: bad.dim line 3: address 0x5000 outside 2C00h..4BFFh", 0), 0U)
        << t.ui.logs[0];
    EXPECT_EQ(t.mem.entries.size(), 1U);
    EXPECT_EQ(t.target(0x2C00, 2), (std::vector<uint8_t>{1, 0}));

    t.mem.fileName = t.dir.file("nowhere.dim");
    EXPECT_FALSE(t.mem.LDatImg());
    EXPECT_EQ(t.ui.messages, (std::vector<std::string>{"Data image " + t.mem.fileName + ": cannot be read (not found)"}));
    EXPECT_EQ(t.mem.entries.size(), 1U);
}

// A directory, an empty, a binary or a 3 GiB file: one box naming it, the
// table loaded before stays, nothing is sent, memory does not grow.
TEST(DataMem, LoadRefusesFilesNoDataImageIs) {
    for (const test::BadFile& bad : test::badFiles()) {
        SCOPED_TRACE(bad.kind);
        test::MemRig t;
        t.mem.fileName = writeFile(t, "good.dim", "Label: A\r\n0x2C00 0001\r\n");
        ASSERT_TRUE(t.mem.LDatImg());
        const size_t sent = t.tap.writes.size();
        t.mem.fileName = test::makeBadFile(t.dir, bad.kind);
        const long before = test::peakKiB();
        EXPECT_FALSE(t.mem.LDatImg());
        EXPECT_LT(test::peakKiB() - before, 64 * 1024);
        ASSERT_EQ(t.ui.messages.size(), 1U);
        EXPECT_NE(t.ui.messages[0].find(t.mem.fileName), std::string::npos) << t.ui.messages[0];
        EXPECT_NE(t.ui.messages[0].find(bad.says), std::string::npos) << t.ui.messages[0];
        EXPECT_EQ(t.mem.entries.size(), 1U);
        EXPECT_EQ(t.tap.writes.size(), sent);
    }
}

// Overlapping areas in any order, and one running past the image: each byte
// is read once per pass, never past 4BFFh.
TEST(DataMem, LoadMemReadsEveryByteOnceAndNothingPastTheImage) {
    test::MemRig t;
    t.mem.entries = {{"B", DimKind::Words16, 0x2C40, 16, 4, 0},
                     {"P", DimKind::Preset, 0, 0, 0, 0},
                     {"A", DimKind::Words32, 0x2C00, 0x50, 16, 0},
                     {"Tail", DimKind::Words16, 0x4BF8, 32, 8, 0}};
    for (uint32_t a = 0x2C00; a < 0x2C50; ++a) t.machine->writeByte(a, static_cast<uint8_t>(a));
    t.machine->writeByte(0x4BFF, 0x5A);
    t.tap.writes.clear();
    t.mem.LoadMem();
    EXPECT_EQ(t.tap.frames('R'),
              (std::vector<std::string>{link::frameR(0x2C40, 16), link::frameR(0x2C00, 64), link::frameR(0x4BF8, 8)}));
    for (uint32_t a = 0x2C00; a < 0x2C50; ++a) ASSERT_EQ(t.mem.DataMemImg[a - kDataBase], static_cast<uint8_t>(a));
    EXPECT_EQ(t.mem.DataMemImg[kDataImgSize - 1], 0x5A);
}

TEST(DataMem, RowsMarkChangesUntilShownAndWidthZeroTakesTheLength) {
    test::MemRig t;
    t.settings.mnuVData = true;
    t.mem.fileName = writeFile(t, "v.dim", "Title: Vectors\r\nBlock: In\r\nLabel: Vec1\r\n0x2C00 0001 0002\r\n0x2C04 0003\r\n");
    ASSERT_TRUE(t.mem.LDatImg());
    EXPECT_EQ(t.mem.caption(), "Data Memory Image - Vectors");
    ASSERT_EQ(t.mem.rows().size(), 4U);
    EXPECT_EQ(t.mem.rows()[0].kind, RowKind::Heading);
    EXPECT_EQ(t.mem.rows()[1].text, "Vec1");
    const MemRow* r0 = dataRow(t.mem, "0x2C00:");
    ASSERT_NE(r0, nullptr);
    EXPECT_EQ(r0->leaWord, "B00");
    ASSERT_EQ(r0->values.size(), 2U);
    EXPECT_EQ(r0->values[1].text, "0002");
    EXPECT_TRUE(r0->values[0].changed && r0->values[1].changed);  // new against the zeros shown before
    ASSERT_NE(dataRow(t.mem, "0x2C04:"), nullptr);

    t.mem.dispMEM();
    EXPECT_FALSE(dataRow(t.mem, "0x2C00:")->values[0].changed);
    t.machine->writeByte(0x2C02, 0x77);
    t.mem.btnRef_Click();
    r0 = dataRow(t.mem, "0x2C00:");
    EXPECT_FALSE(r0->values[0].changed);
    EXPECT_TRUE(r0->values[1].changed);
    EXPECT_EQ(r0->values[1].text, "0077");
    EXPECT_EQ(t.mem.DataMemPrev[2], 0x77);

    t.mem.entries[1].rowWidth = 0;
    t.mem.dispMEM();
    r0 = dataRow(t.mem, "0x2C00:");
    ASSERT_NE(r0, nullptr);
    EXPECT_EQ(r0->values.size(), 3U);
    EXPECT_EQ(dataRow(t.mem, "0x2C04:"), nullptr);

    // An entry without a name is shown, and so is every entry after it.
    t.mem.entries[1].name.clear();
    t.mem.entries.push_back({"Vec2", DimKind::Words32, 0x2C08, 4, 4, 0});
    t.mem.dispMEM();
    EXPECT_EQ(t.mem.rows()[1].text, "");
    EXPECT_EQ(t.mem.rows()[2].text, "0x2C00:");
    EXPECT_EQ(t.mem.rows()[3].text, "Vec2");
    ASSERT_NE(dataRow(t.mem, "0x2C08:"), nullptr);
    EXPECT_EQ(dataRow(t.mem, "0x2C08:")->values[0].text.size(), 8U);
}

TEST(DataMem, PresetsScrollTheRomListAndSetTheCommandRegisters) {
    test::MemRig t;
    t.mem.fileName = writeFile(t, "p.dim",
                               "Load: Ten 0x0010 0x0B10 0x0B30\r\nLoad: Nil 0x0 0B00 0B01\r\nLoad: Far 0x1E1 1 2\r\n"
                               "Load: None at all\r\n");
    ASSERT_TRUE(t.mem.LDatImg());
    std::vector<uint16_t> scrolled;
    t.mem.scrollRomList = [&](uint16_t a) { scrolled.push_back(a); };
    const auto regs = [&] {
        return std::vector<uint16_t>{lea::word16(t.run.LeaPerRegs, lea::per::kCmd),
                                     lea::word16(t.run.LeaPerRegs, lea::per::kSrc0),
                                     lea::word16(t.run.LeaPerRegs, lea::per::kSrc1)};
    };
    t.mem.btnCmd_Click(0);
    EXPECT_EQ(scrolled, (std::vector<uint16_t>{0x200}));
    EXPECT_EQ(regs(), (std::vector<uint16_t>{0x10, 0xB10, 0xB30}));
    t.mem.btnCmd_Click(1);
    EXPECT_EQ(scrolled.size(), 1U);  // command 0: the list stays
    EXPECT_EQ(regs(), (std::vector<uint16_t>{0, 0xB00, 0xB01}));
    t.mem.btnCmd_Click(2);
    EXPECT_EQ(scrolled.back(), 0x2FE0);
    EXPECT_EQ(regs(), (std::vector<uint16_t>{0x1E1, 1, 2}));
    EXPECT_EQ(t.view.redraws, 3);
    t.mem.btnCmd_Click(3);  // no command code: nothing happens
    t.mem.btnCmd_Click(9);
    EXPECT_EQ(t.view.redraws, 3);
    EXPECT_EQ(regs(), (std::vector<uint16_t>{0x1E1, 1, 2}));
}

// The shipped image of the code RAM sample, its preset, and a recorded run
// stepped to the end: the changed outputs show red while stepping, every
// change is an M: line, the replay rebuilds the outputs from them, and the
// plot shows the same values.
TEST(DataMem, SteppedSampleShowsRedValuesSpoolsThemAndReplaysThem) {
    test::MemRig t;
    t.settings.mnuVData = t.settings.mnuFSSGen = t.settings.mnuFSSInclMem = true;
    t.link.DnLdAccFkt();
    t.link.UpLdRamCode(t.code);
    t.mem.fileName = std::string(KIV_DATA_DIR) + "/RamSample.dim";
    ASSERT_TRUE(t.mem.LDatImg());
    ASSERT_EQ(t.mem.presets().size(), 1U);
    t.mem.btnCmd_Click(0);
    t.run.btnStart_Click();
    ASSERT_TRUE(t.run.DbgRunning);
    std::set<std::string> redSeen;
    for (int k = 0; k < 500 && t.run.DbgRunning; ++k) {
        t.run.btnStep_Click();
        for (const MemRow& r : t.mem.rows())
            for (const MemCell& c : r.values)
                if (c.changed) redSeen.insert(text::hexFixed(c.address, 4) + "=" + c.text);
    }
    ASSERT_FALSE(t.run.DbgRunning);
    EXPECT_TRUE(t.ui.messages.empty()) << t.ui.messages.front();
    for (uint32_t k = 1; k <= 8; ++k) EXPECT_TRUE(redSeen.count(text::hexFixed(0x2C00 + 4 * (k - 1), 4) + "=" +
                                                                text::hexFixed(k, 8)))
                                          << k;
    EXPECT_TRUE(redSeen.count("2C20=0024")) << "the sum's low half";

    const std::string spl = fileText(t.run.Spool.path());
    EXPECT_NE(spl.find("M:0000:00000000>00000001\r"), std::string::npos);
    EXPECT_NE(spl.find("M:001C:00000000>00000008\r"), std::string::npos);
    EXPECT_NE(spl.find("M:0020:0000>0024\r"), std::string::npos);

    const int ramp = t.mem.presets()[0] + 2;  // the preset, the heading, then the ramp
    ASSERT_EQ(t.mem.entries[static_cast<size_t>(ramp)].name, "Ramp (1..8)");
    const PlotSeries live = t.mem.plot(ramp);
    EXPECT_EQ(live.bits, 32);
    EXPECT_EQ(live.now, (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8}));

    // The viewer: the data image again (its initial zeros), then the whole
    // file forward; the M: lines bring the outputs back.
    ASSERT_TRUE(t.run.openViewer(t.run.Spool.path()));
    ASSERT_TRUE(t.mem.LDatImg());
    t.run.Replay.SplDataImg = t.mem.DataMemImg;
    t.mem.dispSpool();
    EXPECT_EQ(t.mem.plot(ramp).now, (std::vector<int64_t>(8, 0)));
    t.run.txtSplGoto_Enter("100000");
    EXPECT_TRUE(t.mem.showsReplay());
    const PlotSeries replayed = t.mem.plot(ramp);
    EXPECT_EQ(replayed.now, live.now);
    const MemRow* sum = dataRow(t.mem, "0x2C20:");
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->values[0].text, "0024");
    EXPECT_EQ(sum->values[1].text, "0000");
}

// Without per-step records a multi-step writes one record at its end: the
// data its steps changed belong to that record, so the viewer shows at each
// record the data memory as it was when the record was written.
TEST(DataMem, MultiStepsWithoutPerStepRecordsRecordTheirDataWithTheirOwnRecord) {
    test::MemRig t;
    t.settings.mnuVData = t.settings.mnuFSSGen = t.settings.mnuFSSInclMem = true;
    t.settings.mnuFSDUpd = false;
    t.settings.mnuFSDMemU = true;
    t.link.DnLdAccFkt();
    t.link.UpLdRamCode(t.code);
    t.mem.fileName = std::string(KIV_DATA_DIR) + "/RamSample.dim";
    ASSERT_TRUE(t.mem.LDatImg());
    const spool::DataImg initial = t.mem.DataMemImg;
    t.mem.btnCmd_Click(0);
    t.run.btnStart_Click();
    ASSERT_TRUE(t.run.DbgRunning);
    std::vector<spool::DataImg> live{t.mem.DataMemImg};
    while (t.run.DbgRunning && live.size() < 200) {
        t.run.btnNumStep_Click("3");
        live.push_back(t.mem.DataMemImg);
    }
    ASSERT_FALSE(t.run.DbgRunning);
    ASSERT_TRUE(t.ui.messages.empty()) << t.ui.messages.front();
    ASSERT_NE(live.front(), live.back()) << "the sample changes its outputs";

    // The first address at which the replayed image differs, or "".
    const auto differs = [&t](const spool::DataImg& want) -> std::string {
        const auto& got = t.run.Replay.SplDataImg;
        const auto d = std::mismatch(got.begin(), got.end(), want.begin());
        if (d.first == got.end()) return "";
        return text::hexFixed(static_cast<uint32_t>(0x2C00 + (d.first - got.begin())), 4);
    };
    ASSERT_TRUE(t.run.openViewer(t.run.Spool.path()));
    t.run.Replay.SplDataImg = initial;
    for (size_t k = 0; k < live.size(); ++k) {
        t.run.btnSplFwd_Click();
        ASSERT_EQ(differs(live[k]), "") << "record " << k << " of " << live.size();
    }
    // And back again: each record undoes its own changes.
    for (size_t k = live.size() - 1; k > 0; --k) {
        t.run.btnSplRewStp_Click();
        ASSERT_EQ(differs(live[k - 1]), "") << "back to record " << k - 1;
    }
}

TEST(DataMem, ShownLiveWithoutRecording) {
    test::MemRig t;
    t.settings.mnuVData = true;
    t.link.DnLdAccFkt();
    t.link.UpLdRamCode(t.code);
    t.mem.fileName = std::string(KIV_DATA_DIR) + "/RamSample.dim";
    ASSERT_TRUE(t.mem.LDatImg());
    t.mem.btnCmd_Click(0);
    t.run.btnStart_Click();
    for (int k = 0; k < 500 && t.run.DbgRunning; ++k) t.run.btnStep_Click();
    EXPECT_FALSE(t.run.Spool.SplOpen);
    EXPECT_EQ(t.mem.plot(2).now.size(), 8U);
    EXPECT_EQ(dataRow(t.mem, "0x2C10:")->values[3].text, "00000008");
}

}  // namespace
