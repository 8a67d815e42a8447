// kivctl on LEA code files: disassembly of a file, Expand and Compact of a
// hex dump, and block code converted to a hex dump. The same loaders,
// writers and conversions as the windows, with no target behind them.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "assembler/LeaSource.h"
#include "cli/KivCtl.h"
#include "codefiles/CodeFiles.h"
#include "lea/DisLine.h"
#include "lea/ListingText.h"
#include "memory/LeaCodeXpnd.h"
#include "text/Hex.h"

namespace kiv::cli {

namespace {

using Img = std::array<uint8_t, codefiles::kCodeImgSize>;

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

bool isBlockCode(const std::string& path) { return upper(std::filesystem::path(path).extension().string()) == ".LCD"; }

// The local date and time as the file headers write them.
std::pair<std::string, std::string> now() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char date[16], time[16];
    std::strftime(date, sizeof date, "%m-%d-%Y", &tm);
    std::strftime(time, sizeof time, "%H:%M:%S", &tm);
    return {date, time};
}

// Loads FILE into `img`: block code at its own addresses, a hex dump from
// `start`. The loader's message goes to `err`; false when it ended the load.
bool loadFile(const std::string& cmd, const std::string& path, uint16_t start, Img& img,
              codefiles::LoadResult& r, std::ostream& err) {
    std::string error;
    const auto bytes = codefiles::readCodeFile(path, error);
    if (!bytes) {
        err << "kivctl " << cmd << ": " << error << '\n';
        r.error = error;
        return false;
    }
    std::istringstream in(*bytes);
    codefiles::NoTarget none;
    r = isBlockCode(path) ? codefiles::loadBlockCode(in, img, none)
                          : codefiles::loadHexDump(in, img, start, codefiles::kCodeImgSize, none);
    if (!r.error.empty()) err << "kivctl " << cmd << ": " << path << ": " << r.error << '\n';
    return r.error.empty();
}

// Writes the hex dump to OUT, or to `out` when OUT is empty or "-".
int writeDump(const std::string& cmd, const std::string& outPath, const Img& img, uint16_t start, size_t count,
              std::ostream& out, std::ostream& err) {
    const auto [date, time] = now();
    if (outPath.empty() || outPath == "-") {
        codefiles::saveHexDump(out, "-", date, time, img, start, count);
        return 0;
    }
    std::ofstream f(outPath, std::ios::binary | std::ios::trunc);
    if (!f) {
        err << "kivctl " << cmd << ": cannot write " << outPath << '\n';
        return 1;
    }
    codefiles::saveHexDump(f, std::filesystem::absolute(outPath).string(), date, time, img, start, count);
    return f ? 0 : 1;
}

std::optional<uint16_t> codeAdr(const std::string& s) {
    const auto v = parseHex(s, 4);
    if (!v || *v < codefiles::kCodeRamAdr || *v > 0x3FFC || *v % 4 != 0) return std::nullopt;
    return static_cast<uint16_t>(*v);
}

}  // namespace

bool looksLikeCodeFile(const std::string& arg) {
    if (std::filesystem::is_regular_file(arg)) return true;
    const std::string ext = upper(std::filesystem::path(arg).extension().string());
    return ext == ".LHC" || ext == ".LCD" || ext == ".TXT" || arg.find('/') != std::string::npos;
}

int disasmFileCmd(const std::string& path, bool plain, uint16_t start, std::ostream& out, std::ostream& err,
                  const assembler::TextAssembler* lea) {
    Img img{};
    codefiles::LoadResult r;
    const bool ok = loadFile("disasm", path, start, img, r, err);
    std::vector<uint16_t> adrs = r.stored;
    std::sort(adrs.begin(), adrs.end());
    adrs.erase(std::unique(adrs.begin(), adrs.end()), adrs.end());
    if (lea) out << "; " << std::filesystem::path(path).filename().string() << " as LEA source\n";
    uint32_t next = 0;  // --lea: where the line before left off
    for (uint16_t adr : adrs) {
        const size_t i = adr - codefiles::kCodeRamAdr;
        const uint32_t w = memory::codeWord(img, i);
        if (lea) {
            // The address where the words do not simply follow on.
            out << (adr == next ? std::string(6, ' ') : text::hexFixed(adr, 4) + ": ") << assembler::sourceLine(*lea, w)
                << '\n';
            next = adr + 4U;
            continue;
        }
        const auto row = lea::listingRowText(adr, static_cast<uint16_t>(w >> 16), static_cast<uint16_t>(w));
        out << (plain ? lea::renderPlain(row.ColumnText) : row.ColumnText) << '\n';
    }
    return ok ? 0 : 1;
}

int layoutCmd(const std::string& cmd, const Args& args, std::ostream& out, std::ostream& err) {
    std::string file, outPath;
    uint16_t viewStart = 0x3C00;
    size_t viewLen = 0x100;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        if (a == "--view" && k + 2 < args.size()) {
            const auto s = codeAdr(args[k + 1]);
            const auto n = parseHex(args[k + 2], 3);
            if (!s || !n || *n < 4 || *n > 0x400) {
                err << "kivctl " << cmd << ": --view START LEN: START 3C00..3FFC on a word, LEN 4..400 (hex)\n";
                return 2;
            }
            viewStart = *s;
            viewLen = *n;
            k += 2;
        } else if (a == "-o" && k + 1 < args.size()) {
            outPath = args[++k];
        } else if (file.empty() && !a.starts_with("-")) {
            file = a;
        } else {
            err << "kivctl " << cmd << ": unexpected '" << a << "'\n";
            return 2;
        }
    }
    if (file.empty()) {
        err << "kivctl " << cmd << ": no hex dump file given\n";
        return 2;
    }
    Img img{};
    std::string error;
    const auto bytes = codefiles::readCodeFile(file, error);
    if (!bytes) {
        err << "kivctl " << cmd << ": " << error << '\n';
        return 1;
    }
    std::istringstream in(*bytes);
    codefiles::NoTarget none;
    const auto r = codefiles::loadHexDump(in, img, codefiles::kCodeRamAdr, codefiles::kCodeImgSize, none);
    if (!r.error.empty()) {
        err << "kivctl " << cmd << ": " << r.error << '\n';
        return 1;
    }
    const memory::LayoutResult res = cmd == "expand" ? memory::expandCode(img, viewStart, viewLen)
                                                     : memory::compactCode(img, viewStart, viewLen);
    if (!res.ok()) {
        err << res.refusal << '\n';
        return 1;
    }
    return writeDump(cmd, outPath, img, codefiles::kCodeRamAdr, codefiles::kCodeImgSize, out, err);
}

int convertCmd(const Args& args, std::ostream& out, std::ostream& err) {
    std::string file, outPath;
    for (size_t k = 0; k < args.size(); ++k) {
        if (args[k] == "-o" && k + 1 < args.size()) outPath = args[++k];
        else if (file.empty() && !args[k].starts_with("-")) file = args[k];
        else {
            err << "kivctl convert: unexpected '" << args[k] << "'\n";
            return 2;
        }
    }
    if (file.empty()) {
        err << "kivctl convert: no block code file given\n";
        return 2;
    }
    std::string error;
    const auto bytes = codefiles::readCodeFile(file, error);
    if (!bytes) {
        err << "kivctl convert: " << error << '\n';
        return 1;
    }
    std::istringstream in(*bytes);
    Img img{};
    codefiles::NoTarget none;
    const auto r = codefiles::loadBlockCode(in, img, none);
    if (!r.error.empty()) {
        err << "kivctl convert: " << file << ": " << r.error << '\n';
        return 1;
    }
    if (r.stored.empty()) {
        err << "kivctl convert: " << file << " holds no code\n";
        return 1;
    }
    const auto [lo, hi] = std::minmax_element(r.stored.begin(), r.stored.end());
    return writeDump("convert", outPath, img, *lo, static_cast<size_t>(*hi + 4 - *lo), out, err);
}

}  // namespace kiv::cli
