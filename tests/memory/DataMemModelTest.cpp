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

// The first series of an area, now.
std::vector<double> values(const AreaValues& a) {
    std::vector<double> v;
    for (const AreaElement& el : a.elements) v.push_back(el.now.front());
    return v;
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
    EXPECT_FALSE(r0->values[0].changed || r0->values[1].changed);  // the loaded image is no change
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

// A rig ready for a recorded run of the code RAM sample with `dim` loaded
// and the data memory window shown.
void readyToRecord(test::MemRig& t, const std::string& dim) {
    t.settings.mnuVData = t.settings.mnuFSSGen = t.settings.mnuFSSInclMem = true;
    t.link.DnLdAccFkt();
    t.link.UpLdRamCode(t.code);
    t.mem.fileName = std::string(KIV_DATA_DIR) + "/" + dim;
    ASSERT_TRUE(t.mem.LDatImg());
}

// The M: lines of a spool file, in file order.
std::vector<std::string> memLines(const std::string& spl) {
    std::vector<std::string> out;
    for (size_t at = spl.find("\rM:"); at != std::string::npos; at = spl.find("\rM:", at + 1))
        out.push_back(spl.substr(at + 1, spl.find('\r', at + 1) - at - 1));
    return out;
}

// A recorded run of the code RAM sample over the shipped Default.dim, whose
// input vectors hold values: the loaded image is where the run starts, so
// nothing shows red before a step and no M: line records the load; only
// what the command writes (its ramp in the scratch area) is recorded.
TEST(DataMem, LoadingIsNoChangeForTheViewOrTheSpoolFile) {
    test::MemRig t;
    ASSERT_NO_FATAL_FAILURE(readyToRecord(t, "Default.dim"));
    ASSERT_NE(t.mem.DataMemImg[0x40], 0) << "VecA holds values";
    for (const MemRow& r : t.mem.rows())
        for (const MemCell& c : r.values) EXPECT_FALSE(c.changed) << text::hexFixed(c.address, 4);
    const std::vector<int> presets = t.mem.presets();
    t.mem.btnCmd_Click(static_cast<int>(presets.size()) - 1);  // RamSample: its ramp goes to 2C00h
    t.run.btnStart_Click();
    ASSERT_TRUE(t.run.DbgRunning);
    for (const MemRow& r : t.mem.rows())
        for (const MemCell& c : r.values) EXPECT_FALSE(c.changed) << "after the start: " << text::hexFixed(c.address, 4);
    for (int k = 0; k < 500 && t.run.DbgRunning; ++k) t.run.btnStep_Click();
    ASSERT_FALSE(t.run.DbgRunning);
    const std::vector<std::string> m = memLines(fileText(t.run.Spool.path()));
    ASSERT_FALSE(m.empty());
    for (const std::string& line : m) {
        const unsigned off = static_cast<unsigned>(std::stoul(line.substr(2, 4), nullptr, 16));
        EXPECT_LT(off, 0x40U) << line << ": only the scratch area changes";
    }
    EXPECT_EQ(m.front(), "M:0000:00000000>00000001");
}

// A reload in the middle of a recorded run shows nothing red either, but it
// changed the target: the newest record takes it, so the replay shows at
// every record what the view showed then.
TEST(DataMem, AReloadDuringARecordedRunIsReplayedAsShown) {
    test::MemRig t;
    ASSERT_NO_FATAL_FAILURE(readyToRecord(t, "RamSample.dim"));
    const spool::DataImg initial = t.mem.DataMemImg;
    t.mem.btnCmd_Click(0);
    t.run.btnStart_Click();
    ASSERT_TRUE(t.run.DbgRunning);
    std::vector<spool::DataImg> shown{t.mem.DataMemImg};
    for (int k = 0; k < 12; ++k) {
        t.run.btnStep_Click();
        shown.push_back(t.mem.DataMemImg);
    }
    t.mem.fileName = writeFile(t, "other.dim", "Label: Sum\r\n0x2C20 1111 2222\r\nLabel: Ramp\r\n0x2C1C 00000077\r\n");
    ASSERT_TRUE(t.mem.LDatImg());
    for (const MemRow& r : t.mem.rows())
        for (const MemCell& c : r.values) EXPECT_FALSE(c.changed) << text::hexFixed(c.address, 4);
    shown.back() = t.mem.DataMemImg;  // what the view shows at the newest record
    while (t.run.DbgRunning && shown.size() < 200) {
        t.run.btnStep_Click();
        shown.push_back(t.mem.DataMemImg);
    }
    ASSERT_FALSE(t.run.DbgRunning);
    ASSERT_TRUE(t.ui.messages.empty()) << t.ui.messages.front();
    const std::vector<std::string> m = memLines(fileText(t.run.Spool.path()));
    EXPECT_NE(std::find(m.begin(), m.end(), "M:0020:0000>1111"), m.end());

    ASSERT_TRUE(t.run.openViewer(t.run.Spool.path()));
    t.run.Replay.SplDataImg = initial;
    for (size_t k = 0; k < shown.size(); ++k) {
        t.run.btnSplFwd_Click();
        ASSERT_TRUE(t.run.Replay.SplDataImg == shown[k]) << "record " << k;
    }
    for (size_t k = shown.size() - 1; k > 0; --k) {
        t.run.btnSplRewStp_Click();
        ASSERT_TRUE(t.run.Replay.SplDataImg == shown[k - 1]) << "back to record " << k - 1;
    }
}

// Areas that overlap show a changed word in each of them (each is red),
// and the spool file records it once: one M: line per changed word.
TEST(DataMem, OverlappingAreasRecordAChangedWordOnce) {
    test::MemRig t;
    t.settings.mnuVData = t.settings.mnuFSSGen = true;
    t.link.DnLdAccFkt();
    t.link.UpLdRamCode(t.code);
    t.mem.fileName = writeFile(t, "overlap.dim",
                               "Label: A\r\n0x2E00 0001 0002 0003 0004\r\n"
                               "Label: B\r\n0x2E04 0003 0004\r\n"
                               "Label: C\r\n0x2E00 00020001 00040003\r\n");
    ASSERT_TRUE(t.mem.LDatImg());
    ASSERT_EQ(t.mem.entries.size(), 3U);
    t.run.btnStart_Click();
    ASSERT_TRUE(t.run.DbgRunning);
    t.machine->writeByte(0x2E04, 0x77);  // A, B and C show this word
    t.machine->writeByte(0x2E07, 0x12);  // ... and this one
    t.mem.btnRef_Click();
    int red = 0;
    for (const MemRow& r : t.mem.rows())
        for (const MemCell& c : r.values) red += c.changed;
    EXPECT_EQ(red, 5) << "A twice, B twice, C once";
    t.run.btnAbrt_Click();
    EXPECT_EQ(memLines(fileText(t.run.Spool.path())),
              (std::vector<std::string>{"M:0204:0003>0077", "M:0206:0004>1204"}));
}

TEST(DataMem, FormatsAreRememberedPerFileAndAreaAndMustFit) {
    test::MemRig t;
    t.settings.mnuVData = true;
    t.mem.fileName = std::string(KIV_DATA_DIR) + "/Signals.dim";
    ASSERT_TRUE(t.mem.LDatImg());
    const auto index = [&](const std::string& name) {
        for (size_t i = 0; i < t.mem.entries.size(); ++i)
            if (t.mem.entries[i].name == name) return static_cast<int>(i);
        return -1;
    };
    const int sine = index("Sine (Q15)"), spectrum = index("Spectrum (complex Q15)"), pairs = index("Pairs (two Q15 per word)");
    ASSERT_GE(sine, 0);
    ASSERT_GE(spectrum, 0);
    ASSERT_GE(pairs, 0);
    EXPECT_EQ(t.mem.formatOf(sine), defaultFormat(DimKind::Words16));
    EXPECT_FALSE(t.mem.setFormat(sine, *parseFormat("halves-q15", DimKind::Words32)));
    EXPECT_FALSE(t.mem.setFormat(99, *parseFormat("q15", DimKind::Words16)));
    ASSERT_TRUE(t.mem.setFormat(sine, *parseFormat("q15", DimKind::Words16)));
    ASSERT_TRUE(t.mem.setFormat(pairs, *parseFormat("halves-q15", DimKind::Words32)));
    EXPECT_DOUBLE_EQ(t.mem.area(sine).elements[8].now[0], 0x7332 / 32768.0);
    EXPECT_EQ(t.mem.area(pairs).series, (std::vector<std::string>{"low", "high"}));
    // Areas read the same way can share a chart.
    EXPECT_TRUE(t.mem.sameFormat(sine).empty());
    ASSERT_TRUE(t.mem.setFormat(spectrum, *parseFormat("q15", DimKind::Words16)));
    EXPECT_EQ(t.mem.sameFormat(sine), std::vector<int>{spectrum});

    ASSERT_TRUE(t.mem.LDatImg());  // Reload
    EXPECT_EQ(formatKey(t.mem.formatOf(sine)), "q15");
    const auto kept = t.mem.rememberedFormats();
    EXPECT_EQ(kept.at("Signals.dim: Pairs (two Q15 per word)"), "halves-q15");

    // The next session, and the same names in another file.
    test::MemRig next;
    next.mem.restoreFormats(kept);
    next.mem.fileName = t.mem.fileName;
    ASSERT_TRUE(next.mem.LDatImg());
    EXPECT_EQ(formatKey(next.mem.formatOf(pairs)), "halves-q15");
    next.mem.fileName = writeFile(next, "other.dim", "Label: Sine (Q15)\r\n0x2C00 0001\r\n");
    ASSERT_TRUE(next.mem.LDatImg());
    EXPECT_EQ(next.mem.formatOf(0), defaultFormat(DimKind::Words16));
}

TEST(DataMem, CsvExportWritesThePlottedValuesOrSaysWhy) {
    test::MemRig t;
    t.mem.fileName = writeFile(t, "v.dim", "Label: In\r\n0x2C00 7FFF 8000\r\nLabel: Out\r\n0x2C10 0001\r\n");
    ASSERT_TRUE(t.mem.LDatImg());
    t.mem.dispMEM();
    ASSERT_TRUE(t.mem.setFormat(0, *parseFormat("q15", DimKind::Words16)));
    ASSERT_TRUE(t.mem.setFormat(1, *parseFormat("q15", DimKind::Words16)));
    const std::string path = t.dir.file("plot.csv");
    std::ofstream(path) << "old contents";
    ASSERT_TRUE(t.mem.exportCsv({0, 1}, path));
    EXPECT_EQ(fileText(path), "area,index,address,raw,value\r\nIn,0,0x2C00,7FFF,0.999969482421875\r\n"
                              "In,1,0x2C02,8000,-1\r\nOut,0,0x2C10,0001,3.0517578125e-05\r\n");
    ASSERT_FALSE(t.ui.logs.empty());
    EXPECT_EQ(t.ui.logs.back(), "09:30:00: CSV of the plotted data saved to " + path);
    EXPECT_TRUE(t.ui.messages.empty());

    const std::string nowhere = t.dir.file("missing/plot.csv");
    EXPECT_FALSE(t.mem.exportCsv({0}, nowhere));
    ASSERT_EQ(t.ui.messages.size(), 1U);
    EXPECT_EQ(t.ui.messages[0], "CSV of the plotted data not saved: " + nowhere +
                                    ": cannot be written (No such file or directory)");
    EXPECT_FALSE(t.mem.exportPicture("\x89PNG", t.dir.file("")));  // a folder
    EXPECT_EQ(t.ui.messages.size(), 2U);
    EXPECT_TRUE(t.mem.exportPicture("\x89PNG", t.dir.file("plot.png")));
    EXPECT_EQ(fileText(t.dir.file("plot.png")), "\x89PNG");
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
    ASSERT_NO_FATAL_FAILURE(readyToRecord(t, "RamSample.dim"));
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
    const std::vector<double> live = values(t.mem.area(ramp));
    EXPECT_EQ(live, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));

    // The viewer: the data image again (its initial zeros), then the whole
    // file forward; the M: lines bring the outputs back.
    ASSERT_TRUE(t.run.openViewer(t.run.Spool.path()));
    ASSERT_TRUE(t.mem.LDatImg());
    t.run.Replay.SplDataImg = t.mem.DataMemImg;
    t.mem.dispSpool();
    EXPECT_EQ(values(t.mem.area(ramp)), (std::vector<double>(8, 0)));
    t.run.txtSplGoto_Enter("100000");
    EXPECT_TRUE(t.mem.showsReplay());
    EXPECT_EQ(values(t.mem.area(ramp)), live);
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
    EXPECT_EQ(t.mem.area(2).elements.size(), 8U);
    EXPECT_EQ(dataRow(t.mem, "0x2C10:")->values[3].text, "00000008");
}

}  // namespace
