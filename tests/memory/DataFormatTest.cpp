// Data image areas read as numbers: every format from known bytes, the
// read-out text, the y range that fits the data, the axis labels, and the
// CSV rows of an export.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>

#include "memory/DataFormat.h"
#include "support/CaseName.h"

using namespace kiv;
using namespace kiv::memory;

namespace {

// An image holding `words` (little-endian, `size` bytes each) from 2C00h.
DataImg imageOf(std::initializer_list<uint32_t> words, size_t size) {
    // Value-initialised, so every byte past the given words reads as zero; imageOf({1, 2, 3}, 2)
    // fills bytes 0 to 5 and leaves the rest 0.
    DataImg img{};
    size_t off = 0;
    for (uint32_t w : words) {
        // Little-endian: byte k takes bits 8k and up, so with size 2, 0x7FFF is stored as FF then
        // 7F, and any bits above the size are dropped.
        for (size_t k = 0; k < size; ++k) img[off + k] = static_cast<uint8_t>(w >> (8 * k));
        off += size;
    }
    return img;
}

// Every test area starts at 0x2C00, which is byte 0 of the images built here. Length counts bytes,
// so three 16-bit words give 6, and the row width is set to the whole area.
DimEntry entry(DimKind kind, uint16_t length, const std::string& name = "Vec") {
    return {name, kind, 0x2C00, length, length, 0};
}

// A key the kind refuses fails the test without stopping it and names the key. A default format
// comes back so the test can run on.
AreaFormat fmt(const std::string& key, DimKind kind) {
    const auto f = parseFormat(key, kind);
    EXPECT_TRUE(f) << key;
    return f.value_or(AreaFormat{});
}

// One parsed format over known words. values holds one number per series for each element, two for
// halves and complex pairs. texts holds only element 0's, and raws the hex shown for each element.
struct FormatCase {
    std::string key;
    DimKind kind;
    std::vector<uint32_t> words;                 // the area's words, in the entry's width
    std::vector<std::vector<double>> values;     // per element, per series
    std::vector<std::string> texts;              // the first element's value texts
    std::vector<std::string> raws;               // per element
};

// Lets gtest name a case by its key alone in failure messages instead of dumping its bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.key; }

class Formats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formats, KnownWordsGiveTheirValues) {
    const FormatCase& c = GetParam();
    // Bytes per word of the entry's kind, used both to lay out the words and to size the entry.
    const size_t size = valueSize(c.kind);
    DataImg img{};
    for (size_t i = 0; i < c.words.size(); ++i)
        for (size_t k = 0; k < size; ++k) img[i * size + k] = static_cast<uint8_t>(c.words[i] >> (8 * k));
    const AreaFormat f = fmt(c.key, c.kind);
    // The same image serves as now and as before, so no element counts as changed.
    const AreaValues a = areaValues(entry(c.kind, static_cast<uint16_t>(c.words.size() * size)), 0, f, img, img);
    ASSERT_EQ(a.elements.size(), c.values.size());
    for (size_t i = 0; i < c.values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.elements[i].index, i);
        // Addresses step by a whole element: one word for plain formats, two 16-bit words for
        // complex and magnitude over 16-bit areas, so magnitude-int16's second element sits at
        // 0x2C04.
        EXPECT_EQ(a.elements[i].address, 0x2C00 + i * elementBytes(f));
        EXPECT_EQ(a.elements[i].raw, c.raws[i]);
        ASSERT_EQ(a.elements[i].now.size(), c.values[i].size());
        for (size_t s = 0; s < c.values[i].size(); ++s) EXPECT_DOUBLE_EQ(a.elements[i].now[s], c.values[i][s]);
    }
    // One series for each value an element yields: two for halves and complex, one for the rest.
    EXPECT_EQ(a.series.size(), c.values.front().size());
    std::vector<std::string> texts;
    // Only element 0's texts are checked. valueText picks the digits by format, five decimals for
    // Q15 and ten for Q31 in the cases below.
    for (double v : a.elements.front().now) texts.push_back(valueText(f, v));
    EXPECT_EQ(texts, c.texts);
}

// 32767/32768 is shown as 0.99997. complex-q15 over the one 32-bit word 0xC0004000 reads the same
// as the 16-bit words 0x4000, 0xC000, because the low half is the re at the lower address.
// Magnitude of 3, 4 is sqrt(9 + 16) = 5, and of 1, 1 is shown as 1.414. complex-q15 and
// magnitude-int16 each appear twice, so caseName also gets the index to keep gtest's parameter
// names distinct.
INSTANTIATE_TEST_SUITE_P(
    DataFormat, Formats,
    ::testing::Values(
        FormatCase{"q15", DimKind::Words16, {0x7FFF, 0x8000, 0x4000}, {{32767.0 / 32768}, {-1.0}, {0.5}}, {"0.99997"},
                   {"7FFF", "8000", "4000"}},
        FormatCase{"unsigned", DimKind::Words16, {0x8000, 0x7FF8}, {{32768}, {32760}}, {"32768"}, {"8000", "7FF8"}},
        FormatCase{"signed", DimKind::Words16, {0x8000, 0x7FF8}, {{-32768}, {32760}}, {"-32768"}, {"8000", "7FF8"}},
        FormatCase{"hex16", DimKind::Words16, {0x8000}, {{32768}}, {"8000"}, {"8000"}},
        FormatCase{"q31", DimKind::Words32, {0x80000000, 0x40000000}, {{-1.0}, {0.5}}, {"-1.0000000000"},
                   {"80000000", "40000000"}},
        FormatCase{"uint32", DimKind::Words32, {0xFFFFFFFF}, {{4294967295.0}}, {"4294967295"}, {"FFFFFFFF"}},
        // A pair of Q15 in one 32-bit word: the low half, then the high half.
        FormatCase{"halves-q15", DimKind::Words32, {0x80007FFF, 0x00014000},
                   {{32767.0 / 32768, -1.0}, {0.5, 1.0 / 32768}}, {"0.99997", "-1.00000"}, {"80007FFF", "00014000"}},
        FormatCase{"halves-int16", DimKind::Words32, {0xFFFF0003}, {{3, -1}}, {"3", "-1"}, {"FFFF0003"}},
        // Complex pairs: re at the lower address.
        FormatCase{"magnitude-int16", DimKind::Words16, {3, 4, 0xFFFD, 0xFFFC}, {{5}, {5}}, {"5"},
                   {"0003 0004", "FFFD FFFC"}},
        FormatCase{"magnitude-q15", DimKind::Words16, {0x4000, 0}, {{0.5}}, {"0.50000"}, {"4000 0000"}},
        FormatCase{"complex-q15", DimKind::Words16, {0x4000, 0xC000}, {{0.5, -0.5}}, {"0.50000", "-0.50000"},
                   {"4000 C000"}},
        FormatCase{"complex-q15", DimKind::Words32, {0xC0004000}, {{0.5, -0.5}}, {"0.50000", "-0.50000"},
                   {"C0004000"}},
        FormatCase{"magnitude-int32", DimKind::Words32, {3, 4}, {{5}}, {"5"}, {"00000003 00000004"}},
        FormatCase{"magnitude-int16", DimKind::Words16, {1, 1}, {{std::sqrt(2.0)}}, {"1.414"}, {"0001 0001"}}),
    [](const auto& info) { return test::caseName(info.index, info.param.key); });

// Each listed format must come back unchanged from its key, and keys and labels must be unique
// within a kind. There are 8 formats for 16-bit words, 16 for 32-bit words, and none for byte or
// preset areas.
TEST(DataFormat, EveryListedFormatHasAKeyThatReadsBackAndFitsOnlyItsKinds) {
    EXPECT_EQ(formatsFor(DimKind::Words16).size(), 8U);
    EXPECT_EQ(formatsFor(DimKind::Words32).size(), 16U);
    EXPECT_TRUE(formatsFor(DimKind::Bytes).empty());
    EXPECT_TRUE(formatsFor(DimKind::Preset).empty());
    for (DimKind kind : {DimKind::Words16, DimKind::Words32}) {
        std::set<std::string> keys, labels;
        for (const AreaFormat& f : formatsFor(kind)) {
            EXPECT_EQ(parseFormat(formatKey(f), kind), f) << formatKey(f);
            keys.insert(formatKey(f));
            labels.insert(formatLabel(f));
        }
        EXPECT_EQ(keys.size(), formatsFor(kind).size());
        EXPECT_EQ(labels.size(), formatsFor(kind).size());
        EXPECT_EQ(defaultFormat(kind), parseFormat("signed", kind));
    }
    // Formats of the other width, halves of 16-bit words, unknown names.
    for (const char* key : {"q31", "halves-q15", "complex-q31", "uint32", "hex32", "q16", ""})
        EXPECT_FALSE(parseFormat(key, DimKind::Words16)) << key;
    // Keys are checked against the width: q15 is refused for 32-bit areas just as q31 is for
    // 16-bit ones.
    EXPECT_FALSE(parseFormat("q15", DimKind::Words32));
    EXPECT_FALSE(parseFormat("signed", DimKind::Bytes));
    // A key without a width resolves by the kind: hex on a 32-bit area reads back as hex32.
    EXPECT_EQ(formatKey(*parseFormat("hex", DimKind::Words32)), "hex32");

    // An entry that does not fit its format gives no elements; a partial
    // element at the end of an area is left out.
    const DataImg img = imageOf({1, 2, 3}, 2);
    // A 32-bit format on a 16-bit entry yields no elements at all.
    EXPECT_TRUE(areaValues(entry(DimKind::Words16, 6), 0, fmt("q31", DimKind::Words32), img, img).elements.empty());
    // Three 16-bit words make one complex pair at 0x2C00; the third word, half a pair, is dropped.
    EXPECT_EQ(areaValues(entry(DimKind::Words16, 6), 0, fmt("complex-int16", DimKind::Words16), img, img)
                  .elements.size(),
              1U);
}

// The two images differ only in the fourth word, 0x3000 against 0x7FFF. With complex pairs that
// word is element 1's im, while its re word 0x2000 stays the same.
TEST(DataFormat, ChangesAreMarkedPerElementAndTheValueBeforeIsKept) {
    const DataImg before = imageOf({0x4000, 0x1000, 0x2000, 0x3000}, 2);
    const DataImg now = imageOf({0x4000, 0x1000, 0x2000, 0x7FFF}, 2);
    // Entry index 3 is copied into the result as its entry.
    const AreaValues a = areaValues(entry(DimKind::Words16, 8), 3, fmt("complex-q15", DimKind::Words16), now, before);
    EXPECT_EQ(a.entry, 3);
    ASSERT_EQ(a.elements.size(), 2U);
    EXPECT_FALSE(a.elements[0].changed);
    EXPECT_TRUE(a.elements[1].changed);  // only its im changed
    // prev holds the value read from the before image and now the one from the current image, for
    // each series.
    EXPECT_DOUBLE_EQ(a.elements[1].prev[1], 0x3000 / 32768.0);
    EXPECT_DOUBLE_EQ(a.elements[1].now[1], 0x7FFF / 32768.0);
    EXPECT_DOUBLE_EQ(a.elements[1].now[0], a.elements[1].prev[0]);
}

TEST(DataFormat, ReadoutNamesIndexAddressRawValueAndTheValueBefore) {
    // Only the second word differs: 0x4000 before, 0x7FFF now.
    const DataImg before = imageOf({0x4000, 0x4000, 0}, 2);
    const DataImg now = imageOf({0x4000, 0x7FFF, 0}, 2);
    const DimEntry e = entry(DimKind::Words16, 6);
    const AreaValues q15 = areaValues(e, 0, fmt("q15", DimKind::Words16), now, before);
    // The before value, 0x4000 / 32768 = 0.5, is printed in the format's own digits.
    EXPECT_EQ(readoutText(q15, 1), "index 1  0x2C02  raw 7FFF  Q15 0.99997  before 0.50000");
    // Index 3 is past the three elements, so the readout is empty.
    EXPECT_EQ(readoutText(q15, 3), "");
    const AreaValues u = areaValues(e, 0, fmt("unsigned", DimKind::Words16), now, before);
    EXPECT_EQ(readoutText(u, 0), "index 0  0x2C00  raw 4000  uint16 16384  before 16384");
    const AreaValues c = areaValues(e, 0, fmt("complex-q15", DimKind::Words16), now, before);
    // Pair formats show both raw words and both parts, before as well as now.
    EXPECT_EQ(readoutText(c, 0), "index 0  0x2C00  raw 4000 7FFF  re 0.50000  im 0.99997  before re 0.50000  im 0.50000");

    // elementText is the short form: the raw hex with 0x and the value in brackets.
    EXPECT_EQ(elementText(q15, 1), "0x7FFF (0.99997)");
    EXPECT_EQ(elementText(c, 0), "0x4000 7FFF (re 0.50000, im 0.99997)");

    const DataImg mag = imageOf({3, 4}, 4);
    // The two 32-bit words 3 and 4 form one magnitude element of 5, with both raw words shown.
    const AreaValues m = areaValues(entry(DimKind::Words32, 8), 0, fmt("magnitude-int32", DimKind::Words32), mag, mag);
    EXPECT_EQ(readoutText(m, 0), "index 0  0x2C00  raw 00000003 00000004  magnitude 5  before magnitude 5");
    EXPECT_EQ(elementText(m, 0), "0x00000003 00000004 (magnitude 5)");
}

// Builds one signed 16-bit area at 0x2C00 from the given words, so 0xFF9C reads -100; each call
// overwrites the same image.
AreaValues plain(std::initializer_list<uint32_t> words) {
    static DataImg img;
    img = imageOf(words, 2);
    return areaValues(entry(DimKind::Words16, static_cast<uint16_t>(2 * words.size())), 0,
                      fmt("signed", DimKind::Words16), img, img);
}

// The range pads the data's span and takes zero in only when the data lies within one span of
// zero. 100..1000 has span 900 and lies 100 from zero, so lo becomes 0. 30000..30010 has span 10
// but lies 30000 away, so only a margin under 10 is added on each side.
TEST(DataFormat, YRangeFitsTheDataAndTakesZeroInOnlyWhenItIsNear) {
    // 30000..30010: the detail shows, zero stays out.
    YRange r = fitRange({plain({30000, 30004, 30010})});
    EXPECT_GT(r.lo, 29990);
    EXPECT_LT(r.lo, 30000);
    EXPECT_GT(r.hi, 30010);
    EXPECT_LT(r.hi, 30020);
    // 100..1000 lies within its own span of zero: the axis starts at zero.
    r = fitRange({plain({100, 1000})});
    EXPECT_EQ(r.lo, 0);
    EXPECT_GT(r.hi, 1000);
    // The mirror case: -100 and -1000 put zero at the top.
    r = fitRange({plain({0xFF9C, 0xFC18})});  // -100, -1000
    EXPECT_EQ(r.hi, 0);
    EXPECT_LT(r.lo, -1000);
    // A flat line gets a range around it; nothing at all a unit range.
    r = fitRange({plain({500, 500})});
    EXPECT_LT(r.lo, 500);
    EXPECT_GT(r.hi, 500);
    // A single zero has no span, so it gets the fixed range -1..1; no areas at all also give hi 1.
    r = fitRange({plain({0})});
    EXPECT_EQ(r.lo, -1);
    EXPECT_EQ(r.hi, 1);
    EXPECT_EQ(fitRange({}).hi, 1);
    // Only the elements in view count, and every area in the chart does.
    r = fitRange({plain({5, 30000, 30010, 5})}, 1, 2);
    EXPECT_GT(r.lo, 29990);
    // The second area's -20 (0xFFEC) widens the range both areas share.
    r = fitRange({plain({30000, 30010}), plain({0xFFEC, 40})});
    EXPECT_LT(r.lo, -20);
}

TEST(DataFormat, AxisTicksAreExactMultiplesWithTheFormatsLabels) {
    const AreaFormat q15 = fmt("q15", DimKind::Words16);
    std::vector<std::string> labels;
    // niceStep(1.7, 6) gives 0.2. Ticks are its multiples inside -0.85..0.85, so -0.8 to 0.8,
    // labelled with one decimal.
    for (const AxisTick& t : axisTicks(q15, -0.85, 0.85, niceStep(1.7, 6))) labels.push_back(t.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"-0.8", "-0.6", "-0.4", "-0.2", "0.0", "0.2", "0.4", "0.6", "0.8"}));
    labels.clear();
    // Hex ticks every 0x10 include both ends, 7FE0 and 8020, because both are exact multiples.
    for (const AxisTick& t : axisTicks(fmt("hex", DimKind::Words16), 0x7FE0, 0x8020, 0x10)) labels.push_back(t.label);
    EXPECT_EQ(labels.front(), "7FE0");
    EXPECT_EQ(labels.back(), "8020");
    // A step of 1 over 0..1e9 would need a billion ticks, so none are returned.
    EXPECT_EQ(axisTicks(fmt("signed", DimKind::Words16), 0, 1e9, 1).size(), 0U) << "never millions of ticks";
    // 10 over 5 ticks gives a step of 2; 1.2 over 6 gives 0.2.
    EXPECT_EQ(niceStep(10, 5), 2);
    EXPECT_DOUBLE_EQ(niceStep(1.2, 6), 0.2);
    // With a third argument of 1 the step stays 1, although 3 over 8 ticks would ask for 0.375.
    EXPECT_EQ(niceStep(3, 8, 1), 1) << "indexes are never split";
    // axisStep rounds to suit the format: 64 over 6 gives 16 for hex, 3 over 6 gives a whole 1 for
    // signed, and 0.003 over 6 gives 0.0005 for Q15.
    EXPECT_EQ(axisStep(fmt("hex", DimKind::Words16), 64, 6), 16) << "round hex numbers";
    EXPECT_EQ(axisStep(fmt("signed", DimKind::Words16), 3, 6), 1) << "whole numbers";
    EXPECT_DOUBLE_EQ(axisStep(fmt("q15", DimKind::Words16), 0.003, 6), 0.0005);
    EXPECT_EQ(axisTitle(fmt("magnitude-q15", DimKind::Words16)), "|z| Q15");
}

TEST(DataFormat, CsvHasOneRowPerElementWithExactValues) {
    const DataImg img = imageOf({0x7FFF, 0x8000, 0x0001, 0}, 2);
    // Rows end in CR LF. An area name holding a comma or quote is quoted, with its own quotes
    // doubled. Values print exactly: 32767/32768 as 0.999969482421875 and 1/32768 as
    // 3.0517578125e-05.
    const AreaValues a = areaValues(entry(DimKind::Words16, 8, "In, \"left\""), 0, fmt("q15", DimKind::Words16), img, img);
    // This area has entry index 1; the CSV shows its name, not its index.
    const AreaValues c = areaValues(entry(DimKind::Words16, 8, "Bins"), 1, fmt("complex-int16", DimKind::Words16), img, img);
    std::ostringstream os;
    writeCsv(os, {a});
    EXPECT_EQ(os.str(),
              "area,index,address,raw,value\r\n"
              "\"In, \"\"left\"\"\",0,0x2C00,7FFF,0.999969482421875\r\n"
              "\"In, \"\"left\"\"\",1,0x2C02,8000,-1\r\n"
              "\"In, \"\"left\"\"\",2,0x2C04,0001,3.0517578125e-05\r\n"
              "\"In, \"\"left\"\"\",3,0x2C06,0000,0\r\n");
    // Clears the stream so the second export is compared on its own.
    os.str("");
    writeCsv(os, {c});
    // Complex pairs take re and im columns in place of value; each row covers two words, so
    // addresses step by 4.
    EXPECT_EQ(os.str(), "area,index,address,raw,re,im\r\nBins,0,0x2C00,7FFF 8000,32767,-32768\r\nBins,1,0x2C04,0001 0000,1,0\r\n");
}

}  // namespace
