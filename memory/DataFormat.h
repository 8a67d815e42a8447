#pragma once
// How the words of a data image area read as numbers: the formats a DSP
// engineer picks per area (signed, unsigned, hex, Q15/Q31 fractions, the two
// 16-bit halves of 32-bit words, complex pairs as re and im or as their
// magnitude), the values of an area in such a format with the values shown
// before and which changed, their texts, the read-out at one element, the
// y range that fits them, and the CSV rows of an export.
//
// The plot, kivctl and the debug adapter all read areas through this; none
// of it knows a window.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "memory/DataImage.h"

namespace kiv::memory {

// What one number is.
enum class NumFormat : uint8_t {
    Signed,    // two's complement integer
    Unsigned,
    Hex,       // unsigned, written in hex
    Fraction,  // Q15 (16-bit) or Q31 (32-bit): the signed value / 2^15 or / 2^31
};

// How numbers make one element of the area (one point on the x axis).
enum class Shape : uint8_t {
    Values,     // one number per word of the entry
    Halves,     // a 32-bit word as its low and its high 16-bit half: two series
    Complex,    // re and im interleaved (re at the lower address): two series
    Magnitude,  // the same pairs as |re + j·im|: one series
};

struct AreaFormat {
    Shape shape = Shape::Values;
    NumFormat num = NumFormat::Signed;
    uint8_t bits = 16;  // width of each number: 16 or 32
    bool operator==(const AreaFormat&) const = default;
};

// The formats an entry of `kind` can be read in, in the order a list offers
// them; the first is its default. Only 16- and 32-bit entries have any:
// Values in the entry's width; for 32-bit entries the two halves; complex
// pairs of 16-bit numbers (two words of a 16-bit entry, the halves of a
// 32-bit word) and, for 32-bit entries, of 32-bit words.
std::vector<AreaFormat> formatsFor(DimKind kind);
AreaFormat defaultFormat(DimKind kind);
bool fits(const AreaFormat& f, DimKind kind);

// The format's name for files and the command line ("q15", "uint16",
// "halves-q15", "complex-q15", "magnitude-int32", ...), and the text a list
// shows ("Q15", "Two 16-bit halves, Q15", "Complex re, im: Q15", ...).
std::string formatKey(const AreaFormat& f);
std::string formatLabel(const AreaFormat& f);
// A name read back: a key as formatKey writes it, or "signed", "unsigned",
// "hex" for the values of an entry of `kind` in its own width. Nothing for
// an unknown name or one that does not fit `kind`.
std::optional<AreaFormat> parseFormat(std::string_view name, DimKind kind);

// Bytes of the area per element, and the names of its series.
size_t elementBytes(const AreaFormat& f);
std::vector<std::string> seriesNames(const AreaFormat& f);

// One element of an area: where it is, its words as the table shows them,
// and one value per series, now and as last shown.
struct AreaElement {
    size_t index = 0;
    uint16_t address = 0;
    std::string raw;               // the entry's words it covers, hex, blank-separated
    std::vector<double> now, prev; // one per series
    bool changed = false;          // any of its bytes differs from the image shown before
};

struct AreaValues {
    int entry = -1;                 // index into the entry table
    std::string name;               // the entry's name
    AreaFormat format;
    std::vector<std::string> series;
    std::vector<AreaElement> elements;
};

// The elements of entry `e` in format `f` from the image `now`, against the
// image shown before. Only whole elements inside the data image count; an
// entry whose format does not fit gives no elements.
AreaValues areaValues(const DimEntry& e, int entry, const AreaFormat& f, const DataImg& now, const DataImg& prev);

// A value as the read-out and kivctl show it: integers in decimal, hex in
// the number's width, Q15 with 5 and Q31 with 10 decimals, a magnitude of
// integers with up to 3 decimals.
std::string valueText(const AreaFormat& f, double v);
// A value as a CSV file carries it: exact (the shortest decimal that reads
// back as the same double), hex as digits.
std::string csvValue(const AreaFormat& f, double v);

// The read-out at element `index`: "index 3  0x2C06  raw 7FFF  Q15 0.99997
// before 0.50000"; series are named when there are two. Empty outside the area.
std::string readoutText(const AreaValues& a, size_t index);
// The same without the value before: "index 3  0x2C06  raw 7FFF  Q15 0.99997".
std::string valueLine(const AreaValues& a, size_t index);
// An element as one text: its raw words and its value(s),
// "0x7FFF (0.99997)", "0x4000 C000 (re 0.50000, im -0.50000)".
std::string elementText(const AreaValues& a, size_t index);
// The heading of a chart of `areas`: their names and their format.
std::string chartTitle(const std::vector<AreaValues>& areas);

// The y range that shows elements [first, last] of the areas (now and
// before): the data with a margin, zero included only when the data comes
// within its own span of it. A flat line gets a range around it.
struct YRange {
    double lo = 0, hi = 1;
};
YRange fitRange(const std::vector<AreaValues>& areas, size_t first = 0, size_t last = SIZE_MAX);
// A tick step of 1, 2 or 5 × 10^n that cuts `span` into about `ticks` parts
// (at least `minStep`, so indexes are not split).
double niceStep(double span, int ticks, double minStep = 0);

// The ticks of the value axis over [lo, hi] at multiples of `step`, each
// with its label: hex in the number's width, integers, or as many decimals
// as the step needs (never "-0.0"). At most 200 ticks.
struct AxisTick {
    double value = 0;
    std::string label;
};
std::vector<AxisTick> axisTicks(const AreaFormat& f, double lo, double hi, double step);
// The value axis's tick step for about `ticks` ticks over `span`: 1, 2 or 5
// × 10^n, at least one unit of an integer format; a power of two for hex,
// so the ticks fall on round hex numbers.
double axisStep(const AreaFormat& f, double span, int ticks);
// The unit of the value axis: "Q15", "int16", "hex", "|z| Q15".
std::string axisTitle(const AreaFormat& f);

// The CSV export: a header "area,index,address,raw," + the series names,
// then one row per element of every area, values exact (csvValue).
// Fields holding a comma, a quote or a line end are quoted.
void writeCsv(std::ostream& os, const std::vector<AreaValues>& areas);
std::string csvField(std::string_view text);

}  // namespace kiv::memory
