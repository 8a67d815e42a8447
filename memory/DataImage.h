#pragma once
// Data image files (.DIM): the areas of target data memory a debug run looks
// at (the vectors an LEA command reads and writes), their initial contents,
// and presets of LEA command parameters. Reading a file yields its title, the
// entry table and the target writes that put the initial contents in place;
// the caller performs the writes (the data memory window over the link,
// kivctl by printing them).
//
// The file is read field by field: a field ends at a comma or at the end of
// a line, and a field in double quotes loses its quotes. Each field is one of
// an empty or "/" comment field (skipped), "Title:", "Load:" (a preset),
// "Block:" (a heading), "Label:" (a named area) or an address line
// "0x2C00 0001 0002" of 4-digit (16-bit) or 8-digit (32-bit) values, stored
// little-endian. Anything else ends the reading at that field; so does a
// field that would break the table (more than 32 entries or 16 presets, data
// before the first keyword, an address outside 2C00h..4BFFh, data running
// past 4BFFh, byte values). What was read until then stays.

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace kiv::memory {

inline constexpr uint32_t kDataBase = 0x2C00;  // DataMemImg[0] is this target byte
inline constexpr uint32_t kDataEnd = 0x4C00;   // first byte past the image
inline constexpr size_t kDataImgSize = kDataEnd - kDataBase;
inline constexpr size_t kMaxEntries = 32;
inline constexpr size_t kMaxPresets = 16;
inline constexpr size_t kWriteRun = 64;        // bytes per target write, at most
// 8 KiB of data as text with comments and presets stays far below 1 MiB.
inline constexpr uint64_t kMaxDimFileBytes = 1 << 20;

using DataImg = std::array<uint8_t, kDataImgSize>;  // index = target address − 2C00h

// Entry kinds, numbered as the file's table numbers them.
enum class DimKind : uint8_t { Label = 0, Bytes = 1, Words16 = 2, Words32 = 3, Preset = 4, Block = 5 };

struct DimEntry {
    std::string name;              // text after the keyword, leading blanks dropped
    DimKind kind = DimKind::Label;
    uint16_t address = 0;          // target byte address of the data
    uint16_t length = 0;           // data bytes
    uint16_t rowWidth = 0;         // data bytes per view row: the bytes of the first data line
    int line = 0;                  // file line that started the entry
};

// One target write, in the order the file gives it; never more than 64 bytes.
struct DimWrite {
    uint16_t address = 0;
    std::vector<uint8_t> bytes;
};

struct DimRejection {
    int line = 0;      // 1-based file line
    std::string text;  // why, with the field
};

struct DimFile {
    std::string title;
    std::vector<DimEntry> entries;        // at most 32, in file order
    std::vector<DimWrite> writes;         // the initial contents, in runs of at most 64 bytes
    std::vector<DimRejection> rejected;   // the field that ended the reading, if any
};

// Reads a data image file. The written bytes are also copied into `img`
// (index = address − 2C00h), as the target will hold them.
DimFile readDataImage(std::istream& in, DataImg& img);

// The bytes of the data image file at `path`: a non-empty text file of at
// most kMaxDimFileBytes. Otherwise nothing, and `error` says why.
std::optional<std::string> readDimFile(const std::string& path, std::string& error);

// The bytes of one value of a 16-bit (2) or 32-bit (4) entry, little-endian.
inline uint32_t valueAt(const DataImg& img, size_t offset, size_t size) {
    uint32_t v = 0;
    for (size_t k = size; k-- > 0;) v = v << 8 | (offset + k < img.size() ? img[offset + k] : 0U);
    return v;
}

// The bytes of an entry's area that lie inside the data image.
inline size_t shownLength(const DimEntry& e) {
    if (e.address < kDataBase || e.address >= kDataEnd) return 0;
    return e.length < kDataEnd - e.address ? e.length : kDataEnd - e.address;
}

// Bytes per value of an entry kind: 1, 2 or 4 (0 for presets and headings).
inline size_t valueSize(DimKind kind) {
    switch (kind) {
    case DimKind::Bytes: return 1;
    case DimKind::Words16: return 2;
    case DimKind::Words32: return 4;
    default: return 0;
    }
}

// The preset of a "Load:" entry: the first token that starts with "0x" is
// the LEA command code, the next two the SRC0 and SRC1 pointers, all hex
// (a missing pointer is 0). Nothing when the text has no "0x" token or a
// number does not read.
struct Preset {
    uint16_t cmd = 0, src0 = 0, src1 = 0;
};
bool parsePreset(const std::string& text, Preset& out, std::string& error);

// Where a preset scrolls the code memory window's ROM list: command code × 32,
// at least 200h and at most the last ROM line, 2FE0h; nothing for code 0.
inline constexpr uint16_t kRomListFirst = 0x0200;
inline constexpr uint16_t kRomListLast = 0x2FE0;
inline uint16_t presetScrollAdr(uint16_t cmd) {
    const uint32_t x = uint32_t{cmd} * 32;
    return static_cast<uint16_t>(x < kRomListFirst ? kRomListFirst : x > kRomListLast ? kRomListLast : x);
}

}  // namespace kiv::memory
