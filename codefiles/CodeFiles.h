#pragma once
// The LEA code files: hex dump (.LHC, save and load), block code (.LCD, load)
// and the wide program listing (.LCW, save). Loaders and writers take
// streams; the file dialogs, the choice of range and the window refreshes
// belong to their callers. Every loader writes LeaCodeImg (1024 bytes, index
// 0 = byte address 3C00h) and hands the same bytes to a CodeTarget, which
// sends them to the target's LEA code RAM (or nowhere, for kivctl).

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::link {
class Link;
}

namespace kiv::codefiles {

inline constexpr uint16_t kCodeRamAdr = 0x3C00;   // byte address of image index 0
inline constexpr uint32_t kCodeRamEnd = 0x4000;   // first byte address past the image
inline constexpr size_t kCodeImgSize = 1024;
inline constexpr size_t kMaxBlockWords = 64;      // WrBuf holds 256 bytes

// A code file is text; 256 KiB holds the 1024-byte image many times over in
// any layout the loaders accept, so anything longer is no code file.
inline constexpr uint64_t kMaxCodeFileBytes = 256 * 1024;

// The bytes of the code file at `path`: a non-empty text file of at most
// kMaxCodeFileBytes. Otherwise nothing, and `error` says why, naming the file.
std::optional<std::string> readCodeFile(const std::string& path, std::string& error);

// The file dialogs' filters, as the dialogs show them.
inline constexpr std::string_view kHexDumpFilter = "HexCode(*.LHC)|*.LHC|text-file(*.txt)|*.txt";
inline constexpr std::string_view kBlockCodeFilter = "LeaCode(*.LCD|*.LCD|text-files(*.txt)|*.txt";
inline constexpr std::string_view kWideFilter = "CodeWide(*.LCW)|*.LCW|text-file(*.txt)|*.txt";

using CodeImg = std::span<uint8_t, kCodeImgSize>;
using ConstCodeImg = std::span<const uint8_t, kCodeImgSize>;

// Where loaded code goes besides LeaCodeImg.
struct CodeTarget {
    virtual ~CodeTarget() = default;
    // A run of words for WrLeaCRam: `bytes` (4 per word, at most 64 bytes)
    // for LEA word address `leaWordAdr` (0F00h = byte address 3C00h).
    virtual void writeChunk(uint16_t leaWordAdr, std::span<const uint8_t> bytes) = 0;
    // One block through the transfer buffer and the write routine at 1C96h
    // with a 16-byte parameter block: `bytes` (4 per word, at most 256) for
    // byte address `byteAdr`.
    virtual void writeBlock(uint16_t byteAdr, std::span<const uint8_t> bytes) = 0;
};

// Nothing on a target: kivctl and the tests of the formats.
struct NoTarget final : CodeTarget {
    void writeChunk(uint16_t, std::span<const uint8_t>) override {}
    void writeBlock(uint16_t, std::span<const uint8_t>) override {}
};

// The target's LEA code RAM over the link. Failures are the link's (message
// boxes, AccBlocked); the next chunk or block is still tried.
class LinkCodeTarget final : public CodeTarget {
public:
    explicit LinkCodeTarget(link::Link& link) : m_link(link) {}
    void writeChunk(uint16_t leaWordAdr, std::span<const uint8_t> bytes) override;
    void writeBlock(uint16_t byteAdr, std::span<const uint8_t> bytes) override;

private:
    link::Link& m_link;
};

// The 16-byte parameter block of one block write: LEA code byte address at
// bytes 2-3, source 1D80h at bytes 4-5, word count at byte 8.
std::array<uint8_t, 16> blockParams(uint16_t byteAdr, uint8_t words);

struct LoadResult {
    // Byte addresses of the words stored, in the order the file gave them.
    std::vector<uint16_t> stored;
    // Words of the file that found no room (the range or the image was full).
    size_t notLoaded = 0;
    // The message box text that ended the load early; empty when the whole
    // file was read. What was stored before it stays stored.
    std::string error;
};

// Hex dump. Header and date/time texts are the caller's (dateText is
// "mm-dd-yyyy", timeText "hh:mm:ss"). Writes the words of
// [start, start + count) from the image, four to a line; stops at the end of
// the image. Nothing is written for a start outside 3C00h..3FFFh.
void saveHexDump(std::ostream& out, std::string_view path, std::string_view dateText, std::string_view timeText,
                 ConstCodeImg img, uint16_t start, size_t count);
// Reads code words ("0x" and 8 hex digits) into the image from `start` on,
// at most `limit` bytes (counted from `start`, raised to whole words) and
// never past the image; words beyond are counted in `notLoaded`. Tokens not
// starting with "0x" are ignored. The whole file is read first: a "0x"
// token that is no such word, or a file without a single word, is a format
// error ("Format Error at:Line N: ...") and nothing is loaded. Staged runs
// of 16 words go to the target as soon as they are complete, the rest at
// the end. A start outside 3C00h..3FFCh, or not on a word, loads nothing and
// says so in `error`.
LoadResult loadHexDump(std::istream& in, CodeImg img, uint16_t start, size_t limit, CodeTarget& target);
// The hex dump of any run of whole words (the LEA code ROM included), with
// the same header and lines as saveHexDump.
void saveHexDumpBytes(std::ostream& out, std::string_view path, std::string_view dateText, std::string_view timeText,
                      std::span<const uint8_t> bytes);

// Block code: one block per field ("0x" address, then words of 8 hex
// digits; another token ends the block). A field that does not start with
// "0x" ends the load with "Format Error at:Line N" (N the field count). A
// block outside 3C00h..3FFFh, off a word boundary or longer than 64 words,
// a token of 8 characters that are not all hex digits and a word cut short
// (1 to 7 hex digits) end it the same way with their own text, before
// anything of that block is written; so does a file without a single word.
LoadResult loadBlockCode(std::istream& in, CodeImg img, CodeTarget& target);

// A save dialog's name with the extension of the filter the user chose
// (`filterIndex` into a filter text as above: 0 the first pair) added when
// the name has none: "dump" with "HexCode(*.LHC)|*.LHC|..." gives "dump.LHC".
std::string withFilterExtension(const std::string& path, std::string_view filter, size_t filterIndex);

// Wide program listing: one output line from one listing row text
// (ColumnText with the address and opcode columns in front, closed by "}").
std::string wideLine(std::string_view rowText);
// The header and the lines of `rowTexts`, up to and including the first line
// that holds "BRK". Returns the number of listing lines written.
size_t saveWideListing(std::ostream& out, std::string_view path, std::string_view dateText,
                     std::string_view timeText, const std::vector<std::string>& rowTexts);

}  // namespace kiv::codefiles
