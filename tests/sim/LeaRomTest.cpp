// The simulated LEA code: the instruction words the sample commands are built
// from, the commands as the listing shows them, and the two data files that
// name and feed them.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/LeaDef.h"
#include "lea/DisLine.h"
#include "sim/LeaRom.h"
#include "sim/LeaRomAsm.h"
#include "tests/sim/LeaSupport.h"

using namespace kiv::sim;
using namespace kiv::sim::leaasm;
using kiv::simtest::Words;

namespace {

// ---- The builders, as the listing reads their words ----

constexpr const char* kRest = "|| NOP  .  .  .  .  .{|| NOP{ .  .  .  .{|| NOP}";  // slots 2 to 4 empty
const std::string kEmpty1 = "NOP{  .  .  .  .{";
const std::string kEmpty12 = kEmpty1 + "|| NOP  .  .  .  .  .{";
const std::string kEmpty123 = kEmpty12 + "|| NOP{ .  .  .  .{";

struct Golden {
    uint32_t word;
    std::string text;
};

TEST(LeaRomAsm, EveryBuilderMakesTheWordItNames) {
    const std::vector<Golden> table = {
        {par(load(ToBA6, 0, 0, Post::Inc)), std::string("MOVE.L{*AR0(IR0)++,BA6{") + kRest},
        {par(load(ToBA1, 3, 2, Post::BitRev, true)), std::string("MOVE.L{*AR3(IR2)+Br,BA1>>RSH{") + kRest},
        {par(load(ToBA7, 1, 1, Post::Mod)), std::string("MOVE.L{*AR1(IR1)+%,BA7{") + kRest},
        {par(load(ToBA0, 2, 3, Post::Dec)), std::string("MOVE.L{*AR2(IR3)--,BA0{") + kRest},
        {par(addA(IR1, AR0)), std::string("ADD.A{IR1,AR0{") + kRest},
        {par(store(5, 2, 0, Post::Inc, true)), std::string("MOVE.L{BA5,*AR2(IR0)++,MRI{") + kRest},
        {par(store(4, 1, 1, Post::Dec)), std::string("MOVE.L{BA4,*AR1(IR1)--{") + kRest},
        {par(loadAt(ToBA7, 3)), std::string("MOVE.L{*AR3,BA7{") + kRest},
        {par(addBr(2, 1)), std::string("ADDbr.A{IR2,AR1{") + kRest},
        {par(loadCb(ToBA6, 0, 1, false)), std::string("MOVE.L{*AR0(IR1)+cb,BA6{") + kRest},
        {par(loadCb(ToBA0, 2, 0, true)), std::string("MOVE.L{*AR2(IR0)-cb,BA0{") + kRest},
        {par(kNoSlot1, true), kEmpty1 + "|| MOVE.WW *CAR(AA0)++,BA7{|| NOP{ .  .  .  .{|| NOP}"},
        {par(kNoSlot1, false, mpy(Mpy::SS, A(6), A(7), 2)), kEmpty12 + "|| MPYSS{A6,A7,BA2<<1{|| NOP}"},
        {par(kNoSlot1, false, mpy(Mpy::SU, B(6), A(7), 3)), kEmpty12 + "|| MPYSU{B6,A7,BA3{|| NOP}"},
        {par(kNoSlot1, false, mpy(Mpy::US, A(6), B(7), 2)), kEmpty12 + "|| MPYUS{A6,B7,BA2{|| NOP}"},
        {par(kNoSlot1, false, mpy(Mpy::UU, B(6), B(7), 3)), kEmpty12 + "|| MPYUU{B6,B7,BA3{|| NOP}"},
        {par(kNoSlot1, false, mpyF(A(6), A(7), A(2))), kEmpty12 + "|| MPYF.W{A6,A7,A2{|| NOP}"},
        {par(kNoSlot1, false, mpyF(B(6), B(7), B(3))), kEmpty12 + "|| MPYF.W{B6,B7,B3{|| NOP}"},
        {alu(addWW(6, 7, 4)), kEmpty123 + "|| ADD.WW{BA6,BA7,BA4}"},
        {alu(subWW(1, 2, 3)), kEmpty123 + "|| SUB.WW{BA1,BA2,BA3}"},
        {alu(ahslWW(0, 1, 2)), kEmpty123 + "|| AHSL.WW{BA0,BA1,BA2}"},
        {alu(shalWW(3, 4, 5)), kEmpty123 + "|| SHAL.WW{BA3,BA4,BA5}"},
        {alu(addL(2, 4, 4)), kEmpty123 + "|| ADD.L{BA2,BA4,BA4}"},
        {alu(subL(5, 6, 7)), kEmpty123 + "|| SUB.L{BA5,BA6,BA7}"},
        {alu(adduWL(1, 2, 3)), kEmpty123 + "|| ADDU.WL{B1>>,BA2,BA3}"},
        {alu(addsWL(4, 5, 6)), kEmpty123 + "|| ADDS.WL{B4>>,BA5,BA6}"},
        {alu(moveW(B(3), A(5))), kEmpty123 + "|| MOVE.W{B3,A5}"},
        {alu(addW(A(3), A(1))), kEmpty123 + "|| ADD.W{A3,A1}"},
        {alu(subW(A(1), B(3))), kEmpty123 + "|| SUB.W{A1,B3}"},
        {alu(cmoveW(A(1), A(5))), kEmpty123 + "|| CMOVE.W{A1,A5}"},
        {alu(xtnd(true, B(2), 6)), kEmpty123 + "|| XTNDs.WL{B2,BA6}"},
        {alu(xtnd(false, A(7), 0)), kEmpty123 + "|| XTNDU.WL{A7,BA0}"},
        {alu(moveL(6, 4)), kEmpty123 + "|| MOVE.L{BA6,BA4}"},
        {alu(cmoveL(2, 3)), kEmpty123 + "|| CMOVE.L{BA2,BA3}"},
        {alu(arToSrc(2, 1)), kEmpty123 + "|| MOVE.A{AR2,SRC1_L}"},
        {alu(srcToAr(1, 3)), kEmpty123 + "|| MOVE.A{SRC1_L,AR3}"},
        {alu(baToCmd(1, DSTR)), kEmpty123 + "|| MOVE.L{BA1,DSTR}"},
        {alu(cmdToBa(CmdC, 5)), kEmpty123 + "|| MOVE.L{CmdC,BA5}"},
        {alu(regToHalf(CAR, B(2))), kEmpty123 + "|| MOVE.A{CAR,B2}"},
        {alu(cmoveRegToHalf(AR1, A(0))), kEmpty123 + "|| CMOVE.A{AR1,A0}"},
        {alu(halfToReg(B(0), AR2)), kEmpty123 + "|| MOVE.A{B0,AR2}"},
        {alu(baToLoop(0, PC)), kEmpty123 + "|| MOVE.L{BA0,PC  }"},
        {alu(loopToBa(LxSA, 3)), kEmpty123 + "|| MOVE.L{LxSA,BA3}"},
        {alu(halfToLoopCount(B(1))), kEmpty123 + "|| MOVE.W{B1,LxCT[LPTR]}"},
        {alu(minMaxL(MinMax::MaxS, 6, 4)), kEmpty123 + "|| MAXs.L{BA6,BA4}"},
        {alu(minMaxWW(MinMax::MinU, 1, 2)), kEmpty123 + "|| MINU.WW{BA1,BA2}"},
        {alu(tstL(true, true, 1, 2)), kEmpty123 + "|| TSTs.L{BA1>BA2}"},
        {alu(tstL(false, false, 3, 4)), kEmpty123 + "|| TSTU.L{BA3<BA4}"},
        {alu(tstW(true, false, 0, 3)), kEmpty123 + "|| TSTs.W{A0<B1}"},
        {alu(tstW(false, true, 2, 1)), kEmpty123 + "|| TSTU.W{B0>A1}"},
        {kNop, kEmpty123 + "|| NOP}"},
        {movImm(IR0, 1), "MOVE.W{#0x1,IR0}"},
        {movImm(B(4), 0x8000), "MOVE.W{#0x8000,B4}"},
        {clrL(5), "CLR.L{BA5}"},
        {movLoopCount(8), "MOVE.W #0x8,LxCT[LPTR]}"},
        {ldStack(3, A(2)), "MOVE.W{(0x3)SP,A2}"},
        {stStack(B(1), 0x3F), "MOVE.W{B1,(0x3F)SP}"},
        {ldStackL(4, 6), "MOVE.L{(0x4)SP,BA6}"},
        {stStackL(7, 0), "MOVE.L{BA7,(0x0)SP}"},
        {addSp(-0x10), "SUB.A{#0x10,SP}"},
        {addSp(5), "ADD.A{#0x5,SP}"},
        {shiftIr0(1), "IR0<<1}"},
        {shiftDam(2), "DAM<<2}"},
        {shiftAa0(1), "AA0>>1}"},
        {shiftAa1(2), "AA1>>2}"},
        {loop(9), "LOOP{$+2,&9}"},
        {kBrk, "BRK}"},
        {kBrkDstu, "BRK.DSTU}"},
        {kRet, "RET}"},
        {kNopL, "NOP.L}"},
        {kNopE, "NOP.E}"},
    };
    for (const Golden& g : table) {
        EXPECT_EQ(kiv::lea::DisLine(static_cast<uint16_t>(g.word >> 16), static_cast<uint16_t>(g.word)).ColumnText,
                  g.text)
            << std::hex << g.word;
    }
}

// ---- The sample commands ----

// Listed by the disassembler: no unknown word, the end instruction last and
// only there, every LOOP closing inside the command after its first word.
void expectWellFormed(const std::vector<uint32_t>& words, const std::string& name) {
    ASSERT_FALSE(words.empty()) << name;
    EXPECT_LE(words.size(), 32U) << name << " does not fit its 128 bytes";
    for (size_t i = 0; i < words.size(); ++i) {
        const auto h = static_cast<uint16_t>(words[i] >> 16), l = static_cast<uint16_t>(words[i]);
        const auto d = kiv::lea::DisLine(h, l);
        EXPECT_EQ(d.ColumnText.find(".unknown"), std::string::npos) << name << " word " << i << ": " << d.ColumnText;
        EXPECT_EQ(d.EndOfCmd, i + 1 == words.size()) << name << " word " << i << ": " << d.ColumnText;
        if (h == 0xB000) {
            EXPECT_GE(l, i + 2) << name << " LOOP at " << i;
            EXPECT_LT(l, words.size() - 1) << name << " LOOP at " << i;
        }
    }
}

TEST(LeaRom, CommandsSitOnTheirCodesAndListCleanly) {
    const auto rom = buildLeaRom();
    ASSERT_EQ(rom.size(), kLeaRomSize);
    std::vector<bool> used(rom.size() / 4, false);
    uint32_t nextFree = 0;
    for (const LeaRomCommand& c : leaRomCommands()) {
        EXPECT_EQ(c.label.substr(0, 3), "LEA");
        EXPECT_EQ(c.code % 4, 0) << c.label << ": a 128-byte boundary";
        EXPECT_GE(c.code * 32U, nextFree) << c.label << " overlaps the command before it";
        expectWellFormed(c.words, std::string(c.label));
        for (size_t i = 0; i < c.words.size(); ++i) {
            const size_t at = c.code * 32U + 4 * i;
            EXPECT_EQ(rom[at] | rom[at + 1] << 8 | rom[at + 2] << 16 | static_cast<uint32_t>(rom[at + 3]) << 24,
                      c.words[i]);
            used[at / 4] = true;
        }
        nextFree = c.code * 32U + 128;
    }
    EXPECT_EQ(leaRomCommands().front().code, 0) << "the listing of the ROM by labels starts at its first byte";
    for (size_t w = 0; w < used.size(); ++w) {
        if (!used[w]) {
            EXPECT_EQ(rom[4 * w] & rom[4 * w + 1] & rom[4 * w + 2] & rom[4 * w + 3], 0xFF) << w;
        }
    }
}

TEST(LeaRom, CodeRamStartsWithItsSample) {
    expectWellFormed(leaRamSample(), "code RAM sample");
    const auto ram = buildLeaCodeRam();
    ASSERT_EQ(ram.size(), kLeaCodeRamSize);
    for (size_t i = 0; i < leaRamSample().size(); ++i)
        EXPECT_EQ(ram[4 * i] | ram[4 * i + 1] << 8 | ram[4 * i + 2] << 16 | static_cast<uint32_t>(ram[4 * i + 3]) << 24,
                  leaRamSample()[i]);
    EXPECT_EQ(ram.back(), 0xFF);
}

// ---- The data files ----

std::vector<std::string> lines(const std::string& name) {
    std::ifstream in(std::string(KIV_DATA_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << name << ": CR LF line ends";
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// LeaDef.def read by the control window's loader: no line refused, and the
// label table holds exactly the ROM's commands, in order.
TEST(DataFiles, LeaDefNamesExactlyTheRomCommands) {
    lines("LeaDef.def");  // CR LF line ends
    std::ifstream in(std::string(KIV_DATA_DIR) + "/LeaDef.def", std::ios::binary);
    kiv::link::LeaCmdTable table;
    const auto report = kiv::app::loadLeaDef(in, table);
    EXPECT_TRUE(report.boxes.empty()) << report.boxes.front();
    const auto& rom = leaRomCommands();
    ASSERT_EQ(report.entries, rom.size());
    for (size_t i = 0; i < rom.size(); ++i) {
        EXPECT_EQ(table.LeaCmdName[i], rom[i].label);
        EXPECT_EQ(table.LeaCmdCode[i], rom[i].code) << rom[i].label;
        EXPECT_EQ(table.LeaCmdBrief[i], rom[i].brief) << rom[i].label;
    }
}

struct DimArea {
    std::string name;
    uint32_t adr = 0;
    Words words;
};
struct DimPreset {
    std::string text;
    uint16_t code = 0, src0 = 0, src1 = 0;
};
struct Dim {
    std::string title;
    std::vector<DimArea> areas;
    std::vector<DimPreset> presets;
};

// Default.dim read field by field as the data memory window reads it: the
// keywords, and address lines of 8-digit values continuing their label's run.
Dim readDim() {
    Dim d;
    bool inLabel = false;
    for (const std::string& line : lines("Default.dim")) {
        EXPECT_EQ(line.find(','), std::string::npos) << "one field per line: " << line;
        if (line.empty() || line[0] == '/') continue;
        const auto after = [&](std::string_view key) { return line.substr(key.size() + (line[key.size()] == ' ')); };
        if (line.rfind("Title:", 0) == 0) {
            d.title = after("Title:");
        } else if (line.rfind("Load:", 0) == 0) {
            DimPreset p{after("Load:")};
            std::istringstream s(p.text);
            std::string name, code, src0, src1;
            s >> name >> code >> src0 >> src1;
            EXPECT_EQ(code.rfind("0x", 0), 0U) << p.text;
            EXPECT_NE(name.rfind("0x", 0), 0U) << p.text;
            p.code = static_cast<uint16_t>(std::stoul(code, nullptr, 16));
            p.src0 = static_cast<uint16_t>(std::stoul(src0, nullptr, 16));
            p.src1 = static_cast<uint16_t>(std::stoul(src1, nullptr, 16));
            d.presets.push_back(p);
            inLabel = false;
        } else if (line.rfind("Block:", 0) == 0) {
            inLabel = false;
        } else if (line.rfind("Label:", 0) == 0) {
            d.areas.push_back({after("Label:"), 0, {}});
            inLabel = true;
        } else {
            EXPECT_EQ(line.rfind("0x", 0), 0U) << "a line that ends the file's reading: " << line;
            EXPECT_TRUE(inLabel) << "data outside a label: " << line;
            if (!inLabel) continue;
            std::istringstream s(line);
            std::string adr, value;
            s >> adr;
            DimArea& a = d.areas.back();
            const auto at = static_cast<uint32_t>(std::stoul(adr, nullptr, 16));
            if (a.words.empty()) a.adr = at;
            EXPECT_EQ(at, a.adr + 4 * a.words.size()) << "one run per label: " << line;
            while (s >> value) {
                EXPECT_EQ(value.size(), 8U) << line;
                a.words.push_back(static_cast<uint32_t>(std::stoul(value, nullptr, 16)));
            }
        }
    }
    return d;
}

TEST(DataFiles, DefaultDimLaysItsVectorsInLeaRam) {
    const Dim d = readDim();
    EXPECT_FALSE(d.title.empty());
    EXPECT_LE(d.areas.size() + d.presets.size() + 3, 32U) << "the data memory window's entries";
    EXPECT_LE(d.presets.size(), 16U);
    uint32_t end = 0;
    for (const DimArea& a : d.areas) {
        EXPECT_FALSE(a.words.empty()) << a.name;
        EXPECT_GE(a.adr, 0x2C00U) << a.name;
        EXPECT_GE(a.adr, end) << a.name << " overlaps the label before it";
        end = a.adr + 4 * static_cast<uint32_t>(a.words.size());
        EXPECT_TRUE(end <= 0x3B6C) << a.name << " reaches the saved register file";
    }
}

// Every ROM command but the version has a preset. The file's data written to
// the simulated target and the presets run in the file's order, each leaves
// what its command computes, writes only into the file's labelled areas and
// changes something to watch.
TEST(DataFiles, DefaultDimPresetsRunTheSampleCommands) {
    const Dim d = readDim();
    std::set<uint16_t> codes;
    for (const DimPreset& p : d.presets) codes.insert(p.code);
    for (const LeaRomCommand& c : leaRomCommands()) {
        if (c.code != 0) {
            EXPECT_TRUE(codes.count(c.code)) << c.label << " has no preset";
        }
    }
    EXPECT_TRUE(codes.count(0x01E0)) << "the code RAM sample has a preset";

    Words ram(kiv::simtest::kLeaRamWords, 0);
    std::vector<bool> labelled(ram.size(), false);
    for (const DimArea& a : d.areas) {
        for (size_t i = 0; i < a.words.size(); ++i) {
            const size_t w = (a.adr - 0x2C00) / 4 + i;
            ram.at(w) = a.words[i];
            labelled.at(w) = true;
        }
    }
    kiv::simtest::LeaRig t;
    t.setLeaRam(ram);
    using kiv::simtest::outsideRegFile;
    for (const DimPreset& p : d.presets) {
        SCOPED_TRACE(p.text);
        const Words before = t.leaRam();
        t.run(p.code, p.src0, p.src1);
        EXPECT_EQ(t.status(), 0x20);
        const Words after = t.leaRam();
        const Words expected = kiv::simtest::referenceRun(p.code, before, p.src0, p.src1);
        EXPECT_EQ(outsideRegFile(after), outsideRegFile(expected));
        for (size_t w = 0; w < after.size(); ++w) {
            if (expected[w] != before[w]) {
                EXPECT_TRUE(labelled[w]) << std::hex << "writes 0x" << 0x2C00 + 4 * w;
            }
        }
        EXPECT_NE(outsideRegFile(after), outsideRegFile(before)) << "the preset changes something to watch";
    }
}

}  // namespace
