// kivctl on LEA code files: disassembly of a file, Expand and Compact of a
// hex dump, and block code converted to a hex dump. The same loaders,
// writers and conversions as the windows, with no target behind them.
#include <algorithm>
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
#include "text/SaveBeside.h"

namespace kiv::cli {

namespace {

using Img = std::array<uint8_t, codefiles::kCodeImgSize>;

// Code RAM before a file is loaded into it: empty (FFFFFFFFh) words, so that
// words the file does not hold are neither code nor written out as code.
Img emptyImg() {
    Img img;
    img.fill(0xFF);
    return img;
}

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

bool isBlockCode(const std::string& path) { return upper(std::filesystem::path(path).extension().string()) == ".LCD"; }

// The local date and time as the file headers write them.
std::pair<std::string, std::string> now() {
    const std::string t = localTimeText("%m-%d-%Y %H:%M:%S");  // one reading of the clock
    const size_t blank = t.find(' ');
    return {t.substr(0, blank), blank == std::string::npos ? std::string() : t.substr(blank + 1)};
}

enum class Format { ByName, HexDump, BlockCode };

// Loads FILE into `img`: block code at its own addresses, a hex dump from
// `start` (by the file's extension unless `format` says). The loader's
// message goes to `err`; false when it ended the load.
bool loadFile(const std::string& cmd, const std::string& path, uint16_t start, Img& img,
              codefiles::LoadResult& r, std::ostream& err, Format format = Format::ByName) {
    std::string error;
    const auto bytes = codefiles::readCodeFile(path, error);
    if (!bytes) {
        err << "kivctl " << cmd << ": " << error << '\n';
        r.error = error;
        return false;
    }
    std::istringstream in(*bytes);
    codefiles::NoTarget none;
    const bool block = format == Format::ByName ? isBlockCode(path) : format == Format::BlockCode;
    r = block ? codefiles::loadBlockCode(in, img, none)
              : codefiles::loadHexDump(in, img, start, codefiles::kCodeImgSize, none);
    if (!r.error.empty()) err << "kivctl " << cmd << ": " << path << ": " << r.error << '\n';
    return r.error.empty();
}

// Writes the hex dump to OUT (beside it first, then renamed over it), or to
// `out` when OUT is empty or "-". A write that fails is reported with the
// file and the reason, exit 1.
int writeDump(const std::string& cmd, const std::string& outPath, const Img& img, uint16_t start, size_t count,
              std::ostream& out, std::ostream& err) {
    const auto [date, time] = now();
    if (outPath.empty() || outPath == "-") {
        codefiles::saveHexDump(out, "-", date, time, img, start, count);
        if (out.flush()) return 0;
        err << "kivctl " << cmd << ": the standard output could not be written\n";
        return 1;
    }
    std::ostringstream text;
    codefiles::saveHexDump(text, std::filesystem::absolute(outPath).string(), date, time, img, start, count);
    std::string error;
    if (text::saveBytesBeside(outPath, text.str(), error)) return 0;
    err << "kivctl " << cmd << ": " << error << '\n';
    return 1;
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
    Img img = emptyImg();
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
    Img img = emptyImg();
    codefiles::LoadResult loaded;
    if (!loadFile(cmd, file, codefiles::kCodeRamAdr, img, loaded, err, Format::HexDump)) return 1;
    const memory::LayoutResult res = cmd == "expand" ? memory::expandCode(img, viewStart, viewLen)
                                                     : memory::compactCode(img, viewStart, viewLen);
    if (!res.ok()) err << res.refusal << '\n';
    for (const std::string& note : res.notes) err << "kivctl " << cmd << ": " << note << '\n';
    if (!res.ok()) return 1;
    // The file's words with the view converted: from 3C00 to the end of
    // either, so that loading the result writes nothing the file left alone.
    const size_t last = *std::max_element(loaded.stored.begin(), loaded.stored.end());
    const size_t end = std::max(last + 4 - codefiles::kCodeRamAdr, res.end);
    return writeDump(cmd, outPath, img, codefiles::kCodeRamAdr, end, out, err);
}

int convertCmd(const Args& args, std::ostream& out, std::ostream& err) {
    std::string file, outPath;
    std::optional<uint32_t> fill;
    for (size_t k = 0; k < args.size(); ++k) {
        if (args[k] == "-o" && k + 1 < args.size()) {
            outPath = args[++k];
        } else if (args[k] == "--fill" && k + 1 < args.size()) {
            fill = text::hexValue(args[++k]);
            if (!fill) {
                err << "kivctl convert: --fill HEX: the word for the gaps, 1 to 8 hex digits\n";
                return 2;
            }
        } else if (file.empty() && !args[k].starts_with("-")) {
            file = args[k];
        } else {
            err << "kivctl convert: unexpected '" << args[k] << "'\n";
            return 2;
        }
    }
    if (file.empty()) {
        err << "kivctl convert: no block code file given\n";
        return 2;
    }
    Img img = emptyImg();
    codefiles::LoadResult r;
    if (!loadFile("convert", file, codefiles::kCodeRamAdr, img, r, err, Format::BlockCode)) return 1;
    std::vector<uint16_t> adrs = r.stored;
    std::sort(adrs.begin(), adrs.end());
    adrs.erase(std::unique(adrs.begin(), adrs.end()), adrs.end());
    // A hex dump is one run of words: loading it writes every word between
    // the blocks too. The words there are the user's to name.
    for (size_t k = 0; k + 1 < adrs.size(); ++k) {
        if (adrs[k + 1] == adrs[k] + 4) continue;
        const uint16_t from = static_cast<uint16_t>(adrs[k] + 4), to = static_cast<uint16_t>(adrs[k + 1] - 1);
        if (!fill) {
            err << "kivctl convert: " << file << ": no code for 0x" << text::hexFixed(from, 4) << "..0x"
                << text::hexFixed(to, 4) << " between its blocks; loading the hex dump would write those words too. "
                << "--fill HEX names the word to put there\n";
            return 1;
        }
        for (uint16_t a = from; a < to; a = static_cast<uint16_t>(a + 4)) memory::putCodeWord(img, a - codefiles::kCodeRamAdr, *fill);
    }
    return writeDump("convert", outPath, img, adrs.front(), static_cast<size_t>(adrs.back() + 4 - adrs.front()), out, err);
}

}  // namespace kiv::cli
