// The LEA code files: hex dump save and load, block code load, wide listing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "codefiles/CodeFiles.h"

using namespace kiv::codefiles;
using ::testing::ElementsAre;

namespace {

// What the loaders hand to the target, in order.
struct RecordingTarget final : CodeTarget {
    // One call as the target saw it; `block` tells writeBlock from writeChunk, and that also
    // decides the unit of `adr`.
    struct Write {
        bool block;
        uint16_t adr;  // LEA word address for chunks, byte address for blocks
        std::vector<uint8_t> bytes;
    };
    // Kept in call order, so a test can check both what was sent and that each chunk starts where
    // the one before ended.
    std::vector<Write> writes;
    // Copies the span into a vector so the recorded bytes stay readable after the call returns.
    void writeChunk(uint16_t leaWordAdr, std::span<const uint8_t> b) override {
        writes.push_back({false, leaWordAdr, {b.begin(), b.end()}});
    }
    void writeBlock(uint16_t byteAdr, std::span<const uint8_t> b) override {
        writes.push_back({true, byteAdr, {b.begin(), b.end()}});
    }
};

using Img = std::array<uint8_t, kCodeImgSize>;

// Byte i holds i*7+3 (mod 256), so neighbouring words differ and no byte is zero; for example,
// index 0x3F8 gives 0xCB. A load that touches the wrong bytes, or none, shows up against it.
Img pattern() {
    Img img{};
    for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(i * 7 + 3);
    return img;
}

// Index 0 of the image is byte address 0x3C00, so address 0x3C40 reads from index 0x40 onward.
std::vector<uint8_t> bytesAt(const Img& img, uint16_t adr, size_t n) {
    return {img.begin() + (adr - 0x3C00), img.begin() + (adr - 0x3C00) + static_cast<std::ptrdiff_t>(n)};
}

// Fixed name, date and time make the saved header exact text that can be compared whole.
std::string saved(const Img& img, uint16_t start, size_t count) {
    std::ostringstream out;
    saveHexDump(out, "C:\\work\\filter.LHC", "12-05-2026", "16:02:25", img, start, count);
    return out.str();
}

TEST(HexDump, SaveWritesTheHeaderAndFourWordsToALine) {
    Img img{};
    const uint8_t first[] = {0xCD, 0xAB, 0, 0, 0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0, 0xFF, 0xFF, 0x00, 0x80, 1, 0, 0, 0};
    // Bytes go into words low byte first: CD AB 00 00 is saved as 0x0000ABCD.
    std::copy(std::begin(first), std::end(first), img.begin());
    // 20 bytes: one line of four words and one line of one word.
    EXPECT_EQ(saved(img, 0x3C00, 20),
              "//KIV_Debugger 0.78 LEA Hex Code Dump\r\n"
              "//Filename: C:\\work\\filter.LHC\r\n"
              "//Created : 12-05-2026 16:02:25\r\n"
              "   0x0000ABCD, 0x11223344, 0x00000000, 0x8000FFFF,\r\n"
              "   0x00000001,\r\n");
}

TEST(HexDump, SaveStopsAtTheEndOfTheImage) {
    // Only 8 of the 0x100 asked bytes lie below 0x4000, so the last line holds the words at 0x3FF8
    // and 0x3FFC; image index 0x3F8 starts with 0xCB, giving E0D9D2CB.
    const std::string text = saved(pattern(), 0x3FF8, 0x100);
    EXPECT_TRUE(text.ends_with("\r\n   0x"
                               + std::string("E0D9D2CB, 0xFCF5EEE7,\r\n")))
        << text;
    // A start at the image end writes the header but no word.
    EXPECT_EQ(saved(pattern(), 0x4000, 16).find("0x"), std::string::npos);
}

TEST(HexDump, SavedAndLoadedOverTheSameRangeRestoresTheImage) {
    // The whole image, and 37 words that start and end off a 16-word boundary.
    for (const auto& [start, count] : {std::pair<uint16_t, size_t>{0x3C00, 0x400}, {0x3D04, 0x94}}) {
        const Img src = pattern();
        std::istringstream in(saved(src, start, count));
        Img img{};
        RecordingTarget t;
        const LoadResult r = loadHexDump(in, img, start, count, t);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.stored.size(), count / 4);
        Img want{};
        // Only the loaded range may change; every byte outside it must stay zero.
        std::copy_n(src.begin() + (start - 0x3C00), count, want.begin() + (start - 0x3C00));
        EXPECT_EQ(img, want) << std::hex << start;
        // What reached the target is what the image holds, chunk by chunk.
        uint16_t next = static_cast<uint16_t>(start / 4);
        // Chunk addresses count LEA words (byte address / 4), so 0x3D04 is chunk address 0xF41;
        // each chunk must follow the previous one without a gap.
        for (const auto& w : t.writes) {
            EXPECT_EQ(w.adr, next);
            EXPECT_EQ(w.bytes, bytesAt(img, static_cast<uint16_t>(w.adr * 4), w.bytes.size()));
            next = static_cast<uint16_t>(next + w.bytes.size() / 4);
        }
        // The chunks together cover the range exactly: (0x3D04 + 0x94) / 4 = 0xF66.
        EXPECT_EQ(next, (start + count) / 4);
    }
}

TEST(HexDump, LoadTakesCodeWordsAndPassesOverOtherTokens) {
    Img img{};
    RecordingTarget t;
    // The comment line holds 0xBAD, which would be a format error if it were read, so the whole
    // line must be skipped; 00012345 has no 0x and is passed over, while "note{" only separates
    // the word after it.
    std::istringstream in(
        "/ 0x11111111 and 0xBAD in a comment\r\n"
        "0x0000ABCD 00012345 note{0x22222222\n"
        "\t0x33333333,0x44444444;");
    const LoadResult r = loadHexDump(in, img, 0x3C00, 0x100, t);
    EXPECT_EQ(r.error, "");
    EXPECT_THAT(r.stored, ElementsAre(0x3C00, 0x3C04, 0x3C08, 0x3C0C));
    EXPECT_THAT(bytesAt(img, 0x3C00, 16), ElementsAre(0xCD, 0xAB, 0, 0, 0x22, 0x22, 0x22, 0x22, 0x33, 0x33, 0x33,
                                                     0x33, 0x44, 0x44, 0x44, 0x44));
}

// A damaged word would shift every later word one place: the file is a
// format error with its line, and nothing of it is loaded or sent.
TEST(HexDump, ADamagedOrEmptyFileLoadsNothing) {
    // One damaged input, with the exact error expected for it.
    struct Case {
        const char* name;
        const char* file;
        const char* error;
    };
    const Case cases[] = {
        {"non-hex digit", "//h\r\n 0x11111111, 0x1122334G,\r\n 0x22222222,\r\n",
         "Format Error at:Line 2: '0x1122334G' is no code word (0x and 8 hex digits)"},
        {"nine digits", " 0x11111111,\r\n\r\n 0x000012345,", "Format Error at:Line 3: '0x000012345' is no code word (0x and 8 hex digits)"},
        {"cut inside the last word", " 0x11111111, 0x2222", "Format Error at:Line 1: '0x2222' is no code word (0x and 8 hex digits)"},
        {"cut after its 0x", " 0x11111111, 0x", "Format Error at:Line 1: '0x' is no code word (0x and 8 hex digits)"},
        {"bare line feeds", "//h\n//i\n 0x11111111,\n 0xG,\n", "Format Error at:Line 4: '0xG' is no code word (0x and 8 hex digits)"},
        {"text without a word", "# A README\r\nSome text, no code.\r\n", "Format Error at:Line 2: the file holds no code word"},
        {"only the header", "//KIV_Debugger 0.78 LEA Hex Code Dump\r\n", "Format Error at:Line 1: the file holds no code word"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.file);
        // Each load starts from the pattern, so any stored byte would show.
        Img img = pattern();
        RecordingTarget t;
        const LoadResult r = loadHexDump(in, img, 0x3C00, 0x400, t);
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_TRUE(r.stored.empty()) << c.name;
        EXPECT_TRUE(t.writes.empty()) << c.name;
        // An unchanged image and no target calls mean the whole file is checked before the first
        // word is stored or sent.
        EXPECT_EQ(img, pattern()) << c.name;
    }
}

// A file cut at any byte loads every word it still holds whole, and a cut
// inside a word is a format error: no word is dropped without a word said.
TEST(CodeFiles, AFileCutAnywhereLosesNoWordSilently) {
    const std::string dump = "//KIV_Debugger 0.78 LEA Hex Code Dump\r\n   0x0000ABCD, 0x11223344,\r\n   0x8000FFFF,\r\n";
    const std::string blocks = "// two blocks\r\n0x3C00 0000ABCD 11223344\r\n0x3C40 01020304 05060708\r\n";
    // The cast to unsigned char keeps std::isxdigit defined for bytes above 0x7F.
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    for (const bool block : {false, true}) {
        const std::string& file = block ? blocks : dump;
        int cutWords = 0;
        // `cut` runs up to the full size, so the untouched file is tried as well.
        for (size_t cut = 0; cut <= file.size(); ++cut) {
            const std::string part = file.substr(0, cut);
            // Words in the part: 8 hex digits after "0x" (dump) or a blank
            // (block code), then no further digit. A part ending in such a
            // run of fewer digits ends inside a word.
            size_t whole = 0;
            bool insideWord = false;
            // i may equal the part's size, so a part that ends right after "0x" counts as a cut
            // inside a word.
            for (size_t i = 0; i <= part.size(); ++i) {
                const bool prefixed = i >= 2 && part.compare(i - 2, 2, "0x") == 0;
                // In block code a word opens after a blank and is not the hex of an address, which
                // follows "0x".
                const bool opens = block ? i < part.size() && i > 0 && part[i - 1] == ' ' && !prefixed && hex(part[i])
                                         : prefixed;
                if (!opens) continue;
                size_t n = 0;
                while (i + n < part.size() && hex(part[i + n])) ++n;
                // Only a run of exactly 8 digits is a whole word; a shorter run that reaches the
                // cut is a word cut short.
                if (n == 8) ++whole;
                if (i + n == part.size() && n < 8) insideWord = true;
            }
            std::istringstream in(part);
            Img img{};
            RecordingTarget t;
            const LoadResult r = block ? loadBlockCode(in, img, t) : loadHexDump(in, img, 0x3C00, 0x400, t);
            SCOPED_TRACE((block ? "blocks cut at " : "dump cut at ") + std::to_string(cut) + ": " + r.error);
            // A refusal is never silent; a load that says nothing loaded every whole word.
            if (insideWord) {
                ++cutWords;
                EXPECT_TRUE(r.error.starts_with("Format Error at:Line") || r.error.starts_with("Block outside"));
            } else if (r.error.empty()) {
                EXPECT_EQ(r.stored.size(), whole);
            }
        }
        // More than 20 cut positions fell inside a word, so the refusal check above really ran.
        EXPECT_GT(cutWords, 20);
    }
}

TEST(HexDump, HundredBytesGoAsOneChunkOfSixteenWordsThenNine) {
    std::string file = "//header\r\n";
    // 25 words of 4 bytes make 100 bytes; the last digit cycles through 0..F.
    for (int k = 0; k < 25; ++k) file += " 0x0000000" + std::string(1, "0123456789ABCDEF"[k % 16]) + ",";
    std::istringstream in(file);
    Img img{};
    RecordingTarget t;
    loadHexDump(in, img, 0x3C00, 0x400, t);
    ASSERT_EQ(t.writes.size(), 2u);
    // 0x3C00 / 4 = 0x0F00; at most 16 words (64 bytes) go per chunk, so the 9 words left go at
    // 0x0F10.
    EXPECT_EQ(t.writes[0].adr, 0x0F00);
    EXPECT_EQ(t.writes[0].bytes.size(), 64u);
    EXPECT_EQ(t.writes[1].adr, 0x0F10);
    EXPECT_EQ(t.writes[1].bytes.size(), 36u);
    EXPECT_FALSE(t.writes[0].block);
}

TEST(HexDump, LoadStopsAtTheLimitCountedFromTheStartAndAtTheImageEnd) {
    std::string file;
    for (int k = 0; k < 40; ++k) file += " 0x12345678,";
    {
        std::istringstream in(file);
        Img img{};
        RecordingTarget t;
        // A limit of 8 bytes from 0x3D00 takes two words; the third word's last byte, index 0x10B,
        // stays zero.
        EXPECT_EQ(loadHexDump(in, img, 0x3D00, 8, t).stored.size(), 2u);
        EXPECT_EQ(img[0x10B], 0);
    }
    {
        std::istringstream in(file);
        Img img{};
        RecordingTarget t;
        // From 0x3FF0 the image ends after four words, although the limit and the file allow more.
        const LoadResult r = loadHexDump(in, img, 0x3FF0, 0x100, t);
        EXPECT_THAT(r.stored, ElementsAre(0x3FF0, 0x3FF4, 0x3FF8, 0x3FFC));
        ASSERT_EQ(t.writes.size(), 1u);
        EXPECT_EQ(t.writes[0].adr, 0x0FFC);
        EXPECT_EQ(t.writes[0].bytes.size(), 16u);
    }
}

TEST(HexDump, LoadWithoutAStartInCodeRamLoadsNothing) {
    // Below code RAM, past its end, and off a 4-byte boundary: each start is refused with nothing
    // written.
    for (uint16_t start : {uint16_t{0}, uint16_t{0x3BFC}, uint16_t{0x4000}, uint16_t{0x3C02}}) {
        std::istringstream in(" 0x12345678,");
        Img img{};
        RecordingTarget t;
        const LoadResult r = loadHexDump(in, img, start, 0x100, t);
        EXPECT_NE(r.error, "") << start;
        EXPECT_TRUE(t.writes.empty());
        EXPECT_EQ(img, Img{});
    }
}

TEST(BlockCode, TheWorkedExampleStoresBothBlocks) {
    std::istringstream in(
        "// two blocks\r\n"
        "0x3C00 0000ABCD 11223344\r\n"
        "0x3C40 01020304 05060708\r\n");
    Img img{};
    RecordingTarget t;
    // Each line is "0x" plus a byte address, then bare 8-digit words, low byte first; one
    // writeBlock is made per line, at its byte address.
    const LoadResult r = loadBlockCode(in, img, t);
    EXPECT_EQ(r.error, "");
    EXPECT_THAT(r.stored, ElementsAre(0x3C00, 0x3C04, 0x3C40, 0x3C44));
    EXPECT_THAT(bytesAt(img, 0x3C00, 8), ElementsAre(0xCD, 0xAB, 0, 0, 0x44, 0x33, 0x22, 0x11));
    EXPECT_THAT(bytesAt(img, 0x3C40, 8), ElementsAre(4, 3, 2, 1, 8, 7, 6, 5));
    ASSERT_EQ(t.writes.size(), 2u);
    EXPECT_TRUE(t.writes[1].block);
    EXPECT_EQ(t.writes[1].adr, 0x3C40);
    EXPECT_THAT(t.writes[1].bytes, ElementsAre(4, 3, 2, 1, 8, 7, 6, 5));
}

TEST(BlockCode, ParameterBlockCarriesAddressAndWordCount) {
    // Expected layout: 2 zero bytes, the address low byte first (40 3C), 80 1D, 2 zero bytes, the
    // word count low byte first, then zeros up to 16 bytes.
    EXPECT_THAT(blockParams(0x3C40, 2), ElementsAre(0x00, 0x00, 0x40, 0x3C, 0x80, 0x1D, 0x00, 0x00, 0x02, 0x00, 0, 0,
                                                    0, 0, 0, 0));
}

TEST(BlockCode, ATokenOfAnotherLengthEndsTheBlock) {
    // A 10-character token, or text such as "end", ends the line's block; later words on that
    // line, even valid ones, are not stored.
    for (const char* line : {"0x3C40 01020304 0x05060708 0A0B0C0D\r\n", "0x3C40 01020304 end of block 0A0B\r\n"}) {
        std::istringstream in(line);
        Img img{};
        RecordingTarget t;
        EXPECT_THAT(loadBlockCode(in, img, t).stored, ElementsAre(0x3C40)) << line;
        EXPECT_THAT(bytesAt(img, 0x3C40, 8), ElementsAre(4, 3, 2, 1, 0, 0, 0, 0)) << line;
    }
}

// `stored` counts the words taken before the error, which stay loaded.
TEST(BlockCode, FormatErrorsNameTheFieldAndKeepWhatCameBefore) {
    struct Case {
        const char* name;
        const char* file;
        const char* error;
        size_t stored;
    };
    const Case cases[] = {
        {"third line without 0x", "/c\r\n0x3C00 11111111\r\n3C40 22222222\r\n0x3C80 33333333\r\n",
         "Format Error at:Line 3", 1},
        {"comment with a comma", "/ a, b\r\n0x3C00 11111111\r\n", "Format Error at:Line 2", 0},
        {"empty fields count", "0x3C00 11111111,,\r\nzz\r\n", "Format Error at:Line 4", 1},
        {"quoted field", "\"0x3C00 11111111, 22222222\"\r\n\"zz\"\r\n", "Format Error at:Line 2", 2},
        {"a word with a non-hex digit", "0x3C00 11111111\r\n0x3C40 22222222 1122334G 33333333\r\n",
         "Format Error at:Line 2: '1122334G' is no code word (8 hex digits)", 1},
        {"a word cut short", "0x3C00 11111111\r\n0x3C40 22222222 3333\r\n",
         "Format Error at:Line 2: '3333' is a code word cut short (8 hex digits)", 1},
        {"no word at all", "// nothing\r\n0x3C00\r\n", "Format Error at:Line 2: the file holds no code word", 0},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.file);
        Img img{};
        RecordingTarget t;
        const LoadResult r = loadBlockCode(in, img, t);
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(r.stored.size(), c.stored) << c.name;
    }
}

// The line before the bad one is stored and sent; the bad line stops the load, so the last line
// never arrives.
TEST(BlockCode, BlocksOutsideCodeRamOrTooLongAreRefusedBeforeAnyWrite) {
    std::string long65 = "0x3C00";
    for (int k = 0; k < 65; ++k) long65 += " 01020304";
    struct Case {
        std::string name, line, error;
    };
    const Case cases[] = {
        {"below", "0x3BFC 11111111", "Block outside Lea Code RAM (0x3C00..0x3FFF) at:Line 2"},
        {"above", "0x4000 11111111", "Block outside Lea Code RAM (0x3C00..0x3FFF) at:Line 2"},
        {"runs past the end", "0x3FFC 11111111 22222222", "Block outside Lea Code RAM (0x3C00..0x3FFF) at:Line 2"},
        {"off a word", "0x3C02 11111111", "Block address not on a Lea word at:Line 2"},
        {"65 words", long65, "Block of more than 64 words at:Line 2"},
    };
    for (const Case& c : cases) {
        std::istringstream in("0x3FF8 AAAAAAAA\r\n" + c.line + "\r\n0x3C00 BBBBBBBB\r\n");
        Img img{};
        RecordingTarget t;
        const LoadResult r = loadBlockCode(in, img, t);
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(t.writes.size(), 1u) << c.name;
        Img want{};
        // 0x3FF8 - 0x3C00 = 0x3F8: only the first line's word may be in the image.
        std::fill_n(want.begin() + 0x3F8, 4, 0xAA);
        EXPECT_EQ(img, want) << c.name;
    }
    // 64 words is the most a block may hold.
    std::string long64 = "0x3F00";
    for (int k = 0; k < 64; ++k) long64 += " 01020304";
    std::istringstream in(long64);
    Img img{};
    RecordingTarget t;
    EXPECT_EQ(loadBlockCode(in, img, t).error, "");
    ASSERT_EQ(t.writes.size(), 1u);
    EXPECT_EQ(t.writes[0].bytes.size(), 256u);
}

TEST(WideListing, ColumnsStartAtTheirStops) {
    // Fields split at '{' up to the closing '}' and are padded to columns at 15, 25 and 35.
    EXPECT_EQ(wideLine("3C00{:F00{A0B1C2D3{M{A}"), " 0x3C00:F00  0xA0B1C2D3  M         A");
    const std::string line = wideLine("3C00{:F00{A0B1C2D3{M{A}");
    EXPECT_EQ(line.find("A0B1C2D3"), 15u);
    EXPECT_EQ(line.find('M'), 25u);
    EXPECT_EQ(line.rfind('A'), 35u);
}

// Unlike the hex dump, the header lines carry no "//"; nothing after the first BRK line is
// written.
TEST(WideListing, SaveWritesTheHeaderAndEndsAfterTheFirstBrk) {
    std::ostringstream out;
    saveWideListing(out, "/tmp/x.LCW", "12-05-2026", "16:02:25",
                    {"3C00{:F00{80001234{MOVE.W{#0x1234,IR0}", "3C04{:F01{B0800000{BRK}", "3C08{:F02{FFFFFFFF{NOP.L}"});
    EXPECT_EQ(out.str(),
              "KIV_Debugger 0.78 LEA Program_Wide\r\n"
              "Filename: /tmp/x.LCW\r\n"
              "Created : 12-05-2026 16:02:25\r\n"
              " 0x3C00:F00  0x80001234  MOVE.W    #0x1234,IR0\r\n"
              " 0x3C04:F01  0xB0800000  BRK\r\n");
}

}  // namespace
