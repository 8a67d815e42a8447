/*
 * Reads, validates and writes the LEA code files as text streams. Both loaders parse their input,
 * check it, then copy the words little-endian into the 1024-byte image and hand the same bytes to
 * a CodeTarget. LinkCodeTarget stages those bytes in the link's WrBuf before each link call. The
 * hex dump loader parses the whole file before storing anything and sends complete 16-word runs as
 * it goes. The block loader checks each block before storing it. Both savers write a three-line
 * header, then body lines ended by CR LF.
 */
#include "codefiles/CodeFiles.h"

#include <algorithm>
#include <istream>
#include <optional>
#include <ostream>

#include "link/Link.h"
#include "link/TargetRoutines.h"
#include "text/FileRead.h"
#include "text/GetToken.h"
#include "text/Hex.h"
#include "text/ParseNum.h"

namespace kiv::codefiles {

std::optional<std::string> readCodeFile(const std::string& path, std::string& error) {
    auto bytes = text::readTextFile(path, kMaxCodeFileBytes, error);
    // A file that reads without error but holds no bytes is refused here, so callers never parse
    // an empty buffer.
    if (bytes && bytes->empty()) {
        error = path + ": the file is empty, it holds no code";
        return std::nullopt;
    }
    return bytes;
}

namespace {

// Every written line ends in CR LF, whatever the platform.
constexpr std::string_view kEol = "\r\n";
// Indexed by the count of '{' separators seen so far; wideLine raises the separator count before
// the lookup, so entry 0 is never read, and a 0 stop never pads.
constexpr std::array<int, 16> kWideStops{3, 7, 15, 25, 35, 56, 82, 95, 112, 124, 132, 0, 0, 0, 0, 0};

// One line of a hex dump: it ends at a carriage return, a line feed, CR LF
// or "{"; tabs are dropped. A line feed ends it too, so that a file written
// with bare line feeds does not run its header comment into the code below
// it. `newLines` counts the line ends consumed, for the line numbers of
// messages.
std::optional<std::string> readDumpLine(std::istream& in, int& newLines) {
    std::string line;
    bool readAny = false;
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
        readAny = true;
        // CR LF is taken as one line end, so it adds 1 to `newLines`, not 2.
        if (c == '\r' && in.peek() == '\n') c = in.get();
        if (c == '\r' || c == '\n') ++newLines;
        // A '{' ends the piece without counting a line end, so the pieces after it keep the same
        // line number.
        if (c == '{' || c == '\r' || c == '\n') return line;
        if (c == '\t') continue;
        line.push_back(static_cast<char>(c));
    }
    // Nothing is returned only when the stream was already at its end; a last line without a line
    // end is still returned.
    if (!readAny) return std::nullopt;
    return line;
}

std::string formatError(int line, const std::string& why) { return "Format Error at:Line " + std::to_string(line) + ": " + why; }

std::string quoted(std::string_view token) { return "'" + text::printable(token, 24) + "'"; }

// The next field of a block code file: up to a comma or the end of a line,
// leading blanks dropped; a field opened by a double quote runs to the
// closing quote, and the rest up to the comma is dropped.
std::optional<std::string> readField(std::istream& in) {
    if (in.peek() == std::char_traits<char>::eof()) return std::nullopt;
    int c = in.get();
    while (c == ' ' || c == '\t') c = in.get();
    std::string field;
    const auto endOfField = [&](int ch) {
        // Consumes the LF of a CR LF so that the pair ends one field, not two.
        if (ch == '\r' && in.peek() == '\n') in.get();
        return ch == ',' || ch == '\r' || ch == '\n' || ch == std::char_traits<char>::eof();
    };
    // A quote with no closing quote runs the field to the end of the stream.
    if (c == '"') {
        for (c = in.get(); c != '"' && c != std::char_traits<char>::eof(); c = in.get())
            field.push_back(static_cast<char>(c));
        if (c == '"') c = in.get();
        while (!endOfField(c)) c = in.get();
        return field;
    }
    for (; !endOfField(c); c = in.get()) field.push_back(static_cast<char>(c));
    while (!field.empty() && field.back() == ' ') field.pop_back();
    return field;
}

void writeHeader(std::ostream& out, std::string_view comment, std::string_view title, std::string_view path,
                 std::string_view dateText, std::string_view timeText) {
    // The prefix is "//" for hex dumps, which the loader then skips as lines starting with '/',
    // and empty for the wide listing.
    out << comment << "KIV_Debugger 0.78 " << title << kEol;
    out << comment << "Filename: " << path << kEol;
    out << comment << "Created : " << dateText << ' ' << timeText << kEol;
}

bool wordHex(std::string_view digits) {
    return digits.size() == 8 && text::hexValue(digits).has_value();
}

}  // namespace

std::array<uint8_t, 16> blockParams(uint16_t byteAdr, uint8_t words) {
    // The block write's parameter text "0000043C801D00000100000000000000".
    std::array<uint8_t, 16> b{0x00, 0x00, 0x04, 0x3C, 0x80, 0x1D, 0x00, 0x00, 0x01, 0x00};
    // Address low byte first: byteAdr 3C40h gives b[2] = 40h, b[3] = 3Ch.
    b[2] = static_cast<uint8_t>(byteAdr);
    b[3] = static_cast<uint8_t>(byteAdr >> 8);
    b[8] = words;
    return b;
}

void LinkCodeTarget::writeChunk(uint16_t leaWordAdr, std::span<const uint8_t> bytes) {
    // At most 16 words; the count drops a partial word, so 10 bytes send 2 words.
    const size_t n = std::min(bytes.size(), size_t{64});
    std::copy_n(bytes.begin(), n, m_link.WrBuf.begin());
    uint16_t count = static_cast<uint16_t>(n / 4);
    m_link.WrLeaCRam(leaWordAdr, count);
}

void LinkCodeTarget::writeBlock(uint16_t byteAdr, std::span<const uint8_t> bytes) {
    const size_t n = std::min(bytes.size(), kMaxBlockWords * 4);
    // When the operation converts to false, the whole block is skipped and nothing touches WrBuf.
    link::Link::Operation hold(m_link, "Write Lea Code");
    if (!hold) return;
    std::copy_n(bytes.begin(), n, m_link.WrBuf.begin());
    // The code must reach the transfer buffer before WrBuf is reused for the parameter block
    // below.
    m_link.WrMem(link::kXferBufAdr, static_cast<uint16_t>(n));
    const auto params = blockParams(byteAdr, static_cast<uint8_t>(n / 4));
    std::copy(params.begin(), params.end(), m_link.WrBuf.begin());
    m_link.WrMem(link::kParamBlockAdr, 16);
    // The routine runs only after both the code and its parameters are in place.
    m_link.XCode(link::kWrLeaCode.adr);
}

// ---- Hex dump ----

void saveHexDump(std::ostream& out, std::string_view path, std::string_view dateText, std::string_view timeText,
                 ConstCodeImg img, uint16_t start, size_t count) {
    // A start outside the image writes the header alone.
    if (start < kCodeRamAdr || start >= kCodeRamEnd) {
        writeHeader(out, "//", "LEA Hex Code Dump", path, dateText, timeText);
        return;
    }
    const size_t i = start - kCodeRamAdr;
    // Whole words only, never past the image: a count that ends inside a
    // word still writes that word.
    const size_t bytes = std::min((count + 3) / 4 * 4, (kCodeImgSize - i) / 4 * 4);
    saveHexDumpBytes(out, path, dateText, timeText, std::span<const uint8_t>(img).subspan(i, bytes));
}

void saveHexDumpBytes(std::ostream& out, std::string_view path, std::string_view dateText, std::string_view timeText,
                      std::span<const uint8_t> bytes) {
    writeHeader(out, "//", "LEA Hex Code Dump", path, dateText, timeText);
    std::string line = "  ";
    int words = 0;
    // Trailing bytes that do not fill a word are not written.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        line += " 0x";
        // Most significant byte first: image bytes 01 02 03 04 print as 0x04030201.
        for (int k = 3; k >= 0; --k) line += text::hexFixed(bytes[i + static_cast<size_t>(k)], 2);
        line += ",";
        if (++words == 4) {
            out << line << kEol;
            line = "  ";
            words = 0;
        }
    }
    // Flushes a last line of 1 to 3 words.
    if (words > 0) out << line << kEol;
}

LoadResult loadHexDump(std::istream& in, CodeImg img, uint16_t start, size_t limit, CodeTarget& target) {
    LoadResult r;
    // 3FFCh is the last accepted start, the image's final word.
    if (start < kCodeRamAdr || start >= kCodeRamEnd || start % 4 != 0) {
        r.error = "No code start in Lea Code RAM (0x3C00..0x3FFC) for the hex dump: 0x" + text::hexText(start);
        return r;
    }
    // The whole file is read before anything is stored: a damaged file
    // loads nothing, and no word lands in another word's place.
    std::vector<uint32_t> words;
    text::Tokenizer tok;
    int lineNo = 1;
    // `lineNo` is set before each read, so it names the line where the current piece starts.
    for (int ends = 0;; lineNo = 1 + ends) {
        auto line = readDumpLine(in, ends);
        if (!line) break;
        if (!line->empty() && line->front() == '/') continue;
        while (!line->empty()) {
            const std::string t = tok.GetToken(*line);
            // Tokens taken from the line that do not start with "0x" are dropped without error.
            if (t.compare(0, 2, "0x") != 0) continue;
            if (t.size() != 10 || !wordHex(std::string_view(t).substr(2))) {
                r.error = formatError(lineNo, quoted(t) + " is no code word (0x and 8 hex digits)");
                return r;
            }
            words.push_back(static_cast<uint32_t>(*text::hexValue(std::string_view(t).substr(2))));
        }
    }
    if (words.empty()) {
        // At the end `lineNo - 1` equals the count of line ends read, kept at least 1 for a file
        // with none.
        r.error = formatError(std::max(1, lineNo - 1), "the file holds no code word");
        return r;
    }

    size_t i = start - kCodeRamAdr;
    // `limit` is raised to whole words and capped at the image: start 3C00h with limit 6 gives end
    // 8, two words.
    const size_t end = std::min(kCodeImgSize, i + (limit + 3) / 4 * 4);
    std::array<uint8_t, 64> stage{};
    size_t staged = 0;
    // Byte address of the first staged byte; divided by 4 it is the LEA word address (3C00h / 4 =
    // 0F00h).
    uint16_t pending = start;
    const auto flush = [&] {
        if (staged == 0) return;
        target.writeChunk(static_cast<uint16_t>(pending / 4), std::span<const uint8_t>(stage.data(), staged));
        pending = static_cast<uint16_t>(pending + staged);
        staged = 0;
    };
    for (uint32_t w : words) {
        // Every remaining word is still counted, so `notLoaded` is the full overflow.
        if (i + 4 > end) {
            ++r.notLoaded;
            continue;
        }
        // Stored little-endian, the reverse of saveHexDumpBytes: 0x04030201 becomes 01 02 03 04.
        for (size_t k = 0; k < 4; ++k) img[i + k] = stage[staged + k] = static_cast<uint8_t>(w >> (8 * k));
        r.stored.push_back(static_cast<uint16_t>(kCodeRamAdr + i));
        i += 4;
        staged += 4;
        // 64 bytes is the most writeChunk sends in one call.
        if (staged == stage.size()) flush();
    }
    flush();
    return r;
}

// ---- Block code ----

LoadResult loadBlockCode(std::istream& in, CodeImg img, CodeTarget& target) {
    LoadResult r;
    text::Tokenizer tok;
    // Every field counts, empty and comment fields included; this count is the "Line" of messages.
    int fieldNo = 0;
    while (auto field = readField(in)) {
        ++fieldNo;
        if (field->empty() || field->front() == '/') continue;
        const std::string where = " " + std::to_string(fieldNo);
        if (field->compare(0, 2, "0x") != 0) {
            r.error = "Format Error at:Line" + where;
            return r;
        }
        std::string rest = *field;
        const auto adr = text::ParseNum(tok.GetToken(rest), 16);
        std::vector<uint8_t> bytes;
        // Words of 8 hex digits; another token ends the block, except one
        // that is a damaged word: 8 characters not all hex, or hex digits cut
        // short (a file cut inside its last word).
        for (std::string t = tok.GetToken(rest); !t.empty(); t = tok.GetToken(rest)) {
            // Token lengths other than 8 with non-hex characters end the block silently; only
            // these two shapes are errors.
            if (t.size() == 8 && !wordHex(t)) {
                r.error = formatError(fieldNo, quoted(t) + " is no code word (8 hex digits)");
                return r;
            }
            if (t.size() < 8 && text::hexValue(t)) {
                r.error = formatError(fieldNo, quoted(t) + " is a code word cut short (8 hex digits)");
                return r;
            }
            if (t.size() != 8) break;
            for (size_t k = 0; k < 4; ++k)
                bytes.push_back(static_cast<uint8_t>(*text::hexValue(std::string_view(t).substr(6 - 2 * k, 2))));
        }
        // Checked before anything of the block is written, in the image or
        // on the target.
        if (!adr || *adr < kCodeRamAdr || *adr >= static_cast<int32_t>(kCodeRamEnd) ||
            static_cast<size_t>(*adr) + bytes.size() > kCodeRamEnd) {
            r.error = "Block outside Lea Code RAM (0x3C00..0x3FFF) at:Line" + where;
            return r;
        }
        if (*adr % 4 != 0) {
            r.error = "Block address not on a Lea word at:Line" + where;
            return r;
        }
        // 64 words is 256 bytes, what WrBuf holds.
        if (bytes.size() > kMaxBlockWords * 4) {
            r.error = "Block of more than 64 words at:Line" + where;
            return r;
        }
        // An address with no words is skipped without error.
        if (bytes.empty()) continue;
        const size_t i = static_cast<size_t>(*adr) - kCodeRamAdr;
        std::copy(bytes.begin(), bytes.end(), img.begin() + static_cast<std::ptrdiff_t>(i));
        for (size_t k = 0; k < bytes.size(); k += 4) r.stored.push_back(static_cast<uint16_t>(*adr + static_cast<int32_t>(k)));
        target.writeBlock(static_cast<uint16_t>(*adr), bytes);
    }
    // Blocks already stored stay stored; only a file with no word at all is an error here.
    if (r.stored.empty()) r.error = formatError(std::max(1, fieldNo), "the file holds no code word");
    return r;
}

std::string withFilterExtension(const std::string& path, std::string_view filter, size_t filterIndex) {
    std::vector<std::string_view> parts;
    for (size_t from = 0;;) {
        const size_t bar = filter.find('|', from);
        parts.push_back(filter.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from));
        if (bar == std::string_view::npos) break;
        from = bar + 1;
    }
    // Patterns sit at odd positions: index 0 takes part 1, "*.LHC".
    if (2 * filterIndex + 1 >= parts.size()) return path;
    const std::string_view pattern = parts[2 * filterIndex + 1];
    const size_t dot = pattern.rfind('.');
    // "*.LHC" yields ".LHC"; a pattern like "*.*" has a wildcard after the dot and leaves the path
    // unchanged.
    if (dot == std::string_view::npos || pattern.find_first_of("*?", dot) != std::string_view::npos) return path;
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Any dot in the last '/'-separated name counts as an extension, as does an empty name.
    if (name.empty() || name.find('.') != std::string::npos) return path;
    return path + std::string(pattern.substr(dot));
}

// ---- Wide listing ----

std::string wideLine(std::string_view rowText) {
    std::string out = " 0x";
    int col = 3;
    size_t sep = 0;
    // Drops the row's closing character.
    const std::string_view body = rowText.empty() ? rowText : rowText.substr(0, rowText.size() - 1);
    for (char c : body) {
        if (c != '{') {
            out.push_back(c);
            ++col;
            continue;
        }
        ++sep;
        // The second separator opens the next column with "  0x".
        if (sep == 2) {
            out += "  0x";
            col += 4;
        }
        // Pads up to the stop; a column already past it gets no spaces. " 0x" plus "ABC" leaves
        // col 6, so stop 7 adds one space.
        const int stop = sep < kWideStops.size() ? kWideStops[sep] : 0;
        while (col < stop) {
            out.push_back(' ');
            ++col;
        }
    }
    return out;
}

size_t saveWideListing(std::ostream& out, std::string_view path, std::string_view dateText,
                       std::string_view timeText, const std::vector<std::string>& rowTexts) {
    writeHeader(out, "", "LEA Program_Wide", path, dateText, timeText);
    size_t lines = 0;
    for (const std::string& row : rowTexts) {
        const std::string line = wideLine(row);
        out << line << kEol;
        ++lines;
        // The BRK line itself is written before stopping; the returned count excludes the header.
        if (line.find("BRK") != std::string::npos) break;
    }
    return lines;
}

}  // namespace kiv::codefiles
