#include "debugger/RegView.h"

#include <algorithm>

#include "text/Hex.h"
#include "text/ParseNum.h"

namespace kiv::debugger {

namespace {

constexpr int kLeftLabel = 120, kLeftValue = 510, kRightLabel = 1200, kRightValue = 1560;
constexpr int kWideValue = 750;   // 32-bit peripheral and pointer registers
constexpr int kLoop0Value = 570, kLoop1Value = 1620;

RegCellDef left(int row, std::string_view label, RegSource src, uint8_t off, uint8_t bits,
                int valueX = kLeftValue, int labelX = kLeftLabel) {
    return {row, false, label, labelX, valueX, src, off, bits};
}
RegCellDef right(int row, std::string_view label, RegSource src, uint8_t off, uint8_t bits,
                 int valueX = kRightValue) {
    return {row, true, label, kRightLabel, valueX, src, off, bits};
}

std::vector<RegCellDef> buildGrid() {
    using enum RegSource;
    std::vector<RegCellDef> g;
    g.push_back(left(0, "CMD:", Per, per::kCmd, 16));
    g.push_back(right(0, "CTX:", Per, per::kCtx, 16));
    g.push_back(left(1, "SRC0:", Per, per::kSrc0, 32, kWideValue));
    g.push_back(left(2, "SRC1:", Per, per::kSrc1, 32, kWideValue));
    g.push_back(left(3, "Dst/Res:", Per, per::kDstRes, 32, kWideValue));
    g.push_back(left(6, "PC:..", Reg, reg::kPC, 16));
    g.push_back(left(7, "pSR:", Reg, reg::kPSR, 8));
    g.push_back(left(8, "pSP:", Per, per::kPSP, 16));
    static constexpr std::string_view kBA[8] = {"BA0:", "BA1:", "BA2:", "BA3:", "BA4:", "BA5:", "BA6:", "BA7:"};
    static constexpr std::string_view kB[8] = {"B0:..", "B1:..", "B2:..", "B3:..", "B4:..", "B5:..", "B6:..", "B7:.."};
    static constexpr std::string_view kA[8] = {"A0:..", "A1:..", "A2:..", "A3:..", "A4:..", "A5:..", "A6:..", "A7:.."};
    for (int n = 0; n < 8; ++n) {
        const auto ba = static_cast<uint8_t>(reg::kBA0 + 4 * n);
        g.push_back(left(9 + 2 * n, kBA[n], Reg, ba, 32));
        g.push_back(left(10 + 2 * n, kB[n], Reg, static_cast<uint8_t>(ba + 2), 16));
        g.push_back(right(10 + 2 * n, kA[n], Reg, ba, 16));
    }
    g.push_back(left(25, "AR0:", Reg, reg::kAR0, 16));
    g.push_back(left(26, "AR1:", Reg, reg::kAR1, 16));
    g.push_back(left(27, "AR2:..", Reg, reg::kAR2, 16));
    g.push_back(left(28, "AR3:", Reg, reg::kAR3, 16));
    g.push_back(left(29, "IR0:", Reg, reg::kIR0, 16));
    g.push_back(left(30, "IR1:..", Reg, reg::kIR1, 16));
    g.push_back(left(31, "IR2:", Reg, reg::kIR2, 16));
    g.push_back(left(32, "DAM:", Reg, reg::kDAM, 16));
    g.push_back(right(32, "RSH:", Reg, reg::kRSH, 8));
    g.push_back(left(33, "CAR:", Reg, reg::kCAR, 16));
    g.push_back(left(34, "AA0:", Reg, reg::kAA0, 16));
    g.push_back(right(34, "AA1:", Reg, reg::kAA1, 16));
    g.push_back(left(35, "CAM:", Reg, reg::kCAM, 16));
    g.push_back(left(36, "tCNt:", Reg, reg::kTCNt, 16, kLeftValue, 150));
    g.push_back(right(36, "LPTR:", Reg, reg::kLPTR, 8, kLoop1Value));
    g.push_back(left(37, "L0CT:", Reg, reg::kL0CT, 16, kLoop0Value));
    g.push_back(right(37, "L1CT:", Reg, reg::kL1CT, 16, kLoop1Value));
    g.push_back(left(38, "L0SA:", Reg, reg::kL0SA, 16, kLoop0Value));
    g.push_back(right(38, "L1SA:", Reg, reg::kL1SA, 16, kLoop1Value));
    g.push_back(left(39, "L0EA:", Reg, reg::kL0EA, 16, kLoop0Value));
    g.push_back(right(39, "L1EA:", Reg, reg::kL1EA, 16, kLoop1Value));
    g.push_back(left(40, "cmd:", Reg, reg::kCmdWord, 16));
    g.push_back(right(40, "ctx:", Reg, reg::kCtxWord, 16));
    g.push_back(left(41, "pSRC0:", Reg, reg::kPSRC0, 32, kWideValue));
    g.push_back(left(42, "pSRC1:", Reg, reg::kPSRC1, 32, kWideValue));
    g.push_back(left(43, "pDstRes:", Reg, reg::kPDstRes, 32, kWideValue));
    g.push_back(left(44, "pCNF0:", Reg, reg::kPCNF0, 32, kWideValue));
    g.push_back(left(45, "pCNF1:", Reg, reg::kPCNF1, 32, kWideValue));
    return g;
}

// "0x" and two digits per byte, most significant first; 8-bit fields
// without leading zeros.
std::string valueText(std::span<const uint8_t> img, size_t off, unsigned bits) {
    if (bits == 8) {
        std::string hex = text::hexFixed(img[off], 2);
        if (hex[0] == '0') hex.erase(0, 1);
        return "0x" + hex;
    }
    const unsigned bytes = bits / 8;
    std::string s = "0x";
    for (unsigned k = bytes; k-- > 0;) s += text::hexFixed(img[off + k], 2);
    return s;
}

}  // namespace

const std::vector<RegCellDef>& regGrid() {
    static const std::vector<RegCellDef> grid = buildGrid();
    return grid;
}

std::vector<RegText> regTexts(const LeaPerImage& per, const LeaRegImage& reg,
                              const LeaPerImage& perPrev, const LeaRegImage& regPrev) {
    std::vector<RegText> out;
    out.reserve(regGrid().size() * 2 + 2);
    for (const RegCellDef& c : regGrid()) {
        const bool isPer = c.src == RegSource::Per;
        std::span<const uint8_t> now = isPer ? std::span<const uint8_t>(per) : std::span<const uint8_t>(reg);
        std::span<const uint8_t> prev = isPer ? std::span<const uint8_t>(perPrev) : std::span<const uint8_t>(regPrev);
        // LPTR shows its low byte, but the register is 16 bits: a change in
        // either byte marks it.
        const size_t width = c.label == "LPTR:" ? 2 : c.bits / 8;
        const bool changed = !std::equal(now.begin() + c.offset, now.begin() + c.offset + width,
                                         prev.begin() + c.offset);
        out.push_back({c.labelX, c.row, std::string(c.label), kBlack, false});
        out.push_back({c.valueX, c.row, valueText(now, c.offset, c.bits), kBlack, changed});
        if (c.offset == reg::kPSR && !isPer) {
            const uint8_t psr = reg[reg::kPSR];
            if (psr & 0x04) out.push_back({920, c.row, "Cnd:T", kGreen});
            else out.push_back({920, c.row, "Cnd:F", kBlack});
            static constexpr std::string_view kMri[4] = {"MRI:0", "MRI:1", "MRI:2", "MRI:Err"};
            static constexpr Rgb kMriColor[4] = {kGreen, kOlive, kDarkRed, kRed};
            out.push_back({1470, c.row, std::string(kMri[psr & 3]), kMriColor[psr & 3]});
        }
    }
    return out;
}

void markShown(const LeaPerImage& per, const LeaRegImage& reg, LeaPerImage& perPrev, LeaRegImage& regPrev) {
    perPrev = per;
    regPrev = reg;
}

int regSelectionAt(int x, int y) {
    if (!(x > 120 && x < 2400 && y > kGridTop && y < kGridTop + 47 * kGridRowH)) return -1;
    const int r = (y - kGridTop) / kGridRowH;
    return x >= 1200 ? 2 * r + 1 : 2 * r;
}

std::optional<EntryBox> entryBoxFor(const RegDefs& defs, int entry) {
    if (entry < 0 || static_cast<size_t>(entry) >= defs.count) return std::nullopt;
    const RegDef& d = defs.entries[static_cast<size_t>(entry)];
    if (d.name.empty()) return std::nullopt;
    int width;
    switch (static_cast<RegKind>(d.kind)) {
        case RegKind::Reg16: case RegKind::Per16: width = 690; break;
        case RegKind::Reg32: case RegKind::Per32: width = 1200; break;
        default: return std::nullopt;
    }
    return EntryBox{d.entryX, (entry / 2) * kGridRowH + kGridTop, width};
}

char regEntryKey(char c) {
    return (c >= 0x60 && c <= 0x66) ? static_cast<char>(c - 0x20) : c;
}

bool applyRegEntry(const RegDefs& defs, int entry, std::string_view text, LeaPerImage& per, LeaRegImage& reg) {
    if (!entryBoxFor(defs, entry)) return false;
    const RegDef& d = defs.entries[static_cast<size_t>(entry)];
    const auto parsed = text::ParseNum64(text, 16);
    // Bits above 63 (invalid) and bit 63 (a negative result) both mean a
    // value above FFFFFFFFh.
    const uint64_t v = parsed && *parsed >= 0 ? static_cast<uint64_t>(*parsed) : UINT64_MAX;
    const uint32_t value = v > 0xFFFFFFFFULL ? 0xFFFFFFFFU : static_cast<uint32_t>(v);
    const auto off = static_cast<size_t>(d.offset);
    const bool wide = d.kind == static_cast<uint8_t>(RegKind::Reg32) || d.kind == static_cast<uint8_t>(RegKind::Per32);
    const bool inPer = d.kind == static_cast<uint8_t>(RegKind::Per16) || d.kind == static_cast<uint8_t>(RegKind::Per32);
    if (d.offset < 0 || off + (wide ? 4 : 2) > (inPer ? per.size() : reg.size())) return false;
    switch (static_cast<RegKind>(d.kind)) {
        case RegKind::Reg16: setWord16(reg, off, static_cast<uint16_t>(value)); break;
        case RegKind::Reg32: setWord32(reg, off, value); break;
        case RegKind::Per16: setWord16(per, off, static_cast<uint16_t>(value)); break;
        case RegKind::Per32: setWord32(per, off, value); break;
        default: return false;
    }
    return true;
}

void clearRegisters(LeaRegImage& reg) {
    std::fill(reg.begin() + 20, reg.begin() + 96, uint8_t{0});
}

}  // namespace kiv::debugger
