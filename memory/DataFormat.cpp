/*
 * Decodes data image bytes into numbers by format and builds every text and chart figure from
 * them. formatsFor() lists the formats an entry's width allows, and fits(), parseFormat() and
 * defaultFormat() all judge against that list. areaValues() walks an entry's shown bytes one
 * element at a time, decoding each from the image now and the image before through elementValues()
 * and numberAt(), and flags elements whose bytes differ. The text helpers, CSV output and the axis
 * helpers fitRange(), niceStep(), axisStep() and axisTicks() then work only on the resulting
 * AreaValues and format.
 */
#include "memory/DataFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "text/Hex.h"

namespace kiv::memory {

namespace {

// This order is the order of formatsFor(), so a kind's default is Signed at its full width.
constexpr NumFormat kAllNums[] = {NumFormat::Signed, NumFormat::Unsigned, NumFormat::Hex, NumFormat::Fraction};
// A complex number's parts are signed: unsigned or hex parts have no magnitude.
constexpr NumFormat kComplexNums[] = {NumFormat::Signed, NumFormat::Fraction};

int entryBits(DimKind kind) { return static_cast<int>(8 * valueSize(kind)); }

// Values that are whole numbers: their axis steps and texts have no decimals.
bool integral(const AreaFormat& f) { return f.shape != Shape::Magnitude && f.num != NumFormat::Fraction; }

// Keys such as "int16", "hex32", "q15"; any width but 16 gives "q31".
std::string numKey(NumFormat n, int bits) {
    const std::string w = std::to_string(bits);
    switch (n) {
    case NumFormat::Signed: return "int" + w;
    case NumFormat::Unsigned: return "uint" + w;
    case NumFormat::Hex: return "hex" + w;
    case NumFormat::Fraction: return bits == 16 ? "q15" : "q31";
    }
    return {};
}

// The short name of a number format, as the read-out names a value.
std::string numName(NumFormat n, int bits) {
    switch (n) {
    case NumFormat::Signed: return "int" + std::to_string(bits);
    case NumFormat::Unsigned: return "uint" + std::to_string(bits);
    // Unlike the key, the hex name carries no width.
    case NumFormat::Hex: return "hex";
    case NumFormat::Fraction: return bits == 16 ? "Q15" : "Q31";
    }
    return {};
}

// Joined to numKey() this makes formatKey(), e.g. "complex-q31".
std::string shapePrefix(Shape s) {
    switch (s) {
    case Shape::Values: return "";
    case Shape::Halves: return "halves-";
    case Shape::Complex: return "complex-";
    case Shape::Magnitude: return "magnitude-";
    }
    return {};
}

// The number at byte `off` of `img`, `bits` wide, as the format reads it.
double numberAt(const DataImg& img, size_t off, int bits, NumFormat n) {
    const uint32_t u = valueAt(img, off, static_cast<size_t>(bits / 8));
    // Sign-extended from the width: 16-bit 0xFFFF gives u 65535 and s -1.
    const int64_t s = bits == 16 ? int64_t{static_cast<int16_t>(u)} : int64_t{static_cast<int32_t>(u)};
    switch (n) {
    case NumFormat::Signed: return static_cast<double>(s);
    case NumFormat::Unsigned:
    case NumFormat::Hex: return static_cast<double>(u);
    // Scaled by 2^-(bits-1): 16-bit 0x4000 gives 0.5 and 0x8000 gives -1.
    case NumFormat::Fraction: return std::ldexp(static_cast<double>(s), -(bits - 1));
    }
    return 0;
}

// The element's values at `off`, one per series.
std::vector<double> elementValues(const DataImg& img, size_t off, const AreaFormat& f) {
    // The second part of a pair starts one number's bytes after the first.
    const size_t step = f.bits / 8;
    switch (f.shape) {
    case Shape::Values: return {numberAt(img, off, f.bits, f.num)};
    case Shape::Halves:
    case Shape::Complex: return {numberAt(img, off, f.bits, f.num), numberAt(img, off + step, f.bits, f.num)};
    case Shape::Magnitude:
        // One value per element: signed re 3 and im 4 give 5.
        return {std::hypot(numberAt(img, off, f.bits, f.num), numberAt(img, off + step, f.bits, f.num))};
    }
    return {};
}

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Up to `decimals` decimals, trailing zeros dropped: 5 -> "5", 1.41421 -> "1.414".
std::string trimmed(double v, int decimals) {
    std::string s = fixed(v, decimals);
    // Only a text with a point is trimmed, so "100" keeps its zeros: 2.500 gives "2.5", 3.000
    // gives "3".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

}  // namespace

std::vector<AreaFormat> formatsFor(DimKind kind) {
    std::vector<AreaFormat> out;
    const int bits = entryBits(kind);
    // Widths other than 16 and 32 bits get no formats at all.
    if (bits != 16 && bits != 32) return out;
    const uint8_t b = static_cast<uint8_t>(bits);
    for (NumFormat n : kAllNums) out.push_back({Shape::Values, n, b});
    if (bits == 32)
        for (NumFormat n : kAllNums) out.push_back({Shape::Halves, n, 16});
    for (Shape s : {Shape::Complex, Shape::Magnitude}) {
        for (NumFormat n : kComplexNums) out.push_back({s, n, 16});
        if (bits == 32)
            for (NumFormat n : kComplexNums) out.push_back({s, n, 32});
    }
    return out;
}

AreaFormat defaultFormat(DimKind kind) {
    const auto all = formatsFor(kind);
    // A kind with no formats gets a default-constructed one.
    return all.empty() ? AreaFormat{} : all.front();
}

bool fits(const AreaFormat& f, DimKind kind) {
    const auto all = formatsFor(kind);
    // The whole format must match: shape, number format and width.
    return std::find(all.begin(), all.end(), f) != all.end();
}

std::string formatKey(const AreaFormat& f) { return shapePrefix(f.shape) + numKey(f.num, f.bits); }

std::string formatLabel(const AreaFormat& f) {
    const std::string n = numName(f.num, f.bits);
    switch (f.shape) {
    case Shape::Values:
        switch (f.num) {
        case NumFormat::Signed: return "Signed (" + n + ")";
        case NumFormat::Unsigned: return "Unsigned (" + n + ")";
        case NumFormat::Hex: return "Hex";
        case NumFormat::Fraction: return n;
        }
        break;
    // Fraction halves read "Two 16-bit halves, Q15 (pairs of Q15)".
    case Shape::Halves: return "Two 16-bit halves, " + (f.num == NumFormat::Fraction ? "Q15 (pairs of Q15)" : n);
    case Shape::Complex: return "Complex re, im: " + n;
    case Shape::Magnitude: return "Complex magnitude: " + n;
    }
    return {};
}

std::optional<AreaFormat> parseFormat(std::string_view name, DimKind kind) {
    std::optional<NumFormat> plain;
    if (name == "signed") plain = NumFormat::Signed;
    else if (name == "unsigned") plain = NumFormat::Unsigned;
    else if (name == "hex") plain = NumFormat::Hex;
    if (plain) {
        // The plain names take the kind's full width; a key name must match exactly, so "q15" fits
        // a 16-bit kind but not a 32-bit one, whose 16-bit fractions are "halves-q15".
        const AreaFormat f{Shape::Values, *plain, static_cast<uint8_t>(entryBits(kind))};
        return fits(f, kind) ? std::optional(f) : std::nullopt;
    }
    for (const AreaFormat& f : formatsFor(kind))
        if (formatKey(f) == name) return f;
    return std::nullopt;
}

size_t elementBytes(const AreaFormat& f) {
    const size_t n = f.bits / 8;
    // Pairs take two numbers: complex-q31 is 8 bytes per element.
    return f.shape == Shape::Values ? n : 2 * n;
}

std::vector<std::string> seriesNames(const AreaFormat& f) {
    switch (f.shape) {
    case Shape::Values: return {"value"};
    case Shape::Halves: return {"low", "high"};
    case Shape::Complex: return {"re", "im"};
    case Shape::Magnitude: return {"magnitude"};
    }
    return {};
}

AreaValues areaValues(const DimEntry& e, int entry, const AreaFormat& f, const DataImg& now, const DataImg& prev) {
    AreaValues a;
    a.entry = entry;
    a.name = e.name;
    a.format = f;
    a.series = seriesNames(f);
    // A format that does not fit keeps names and series but no elements.
    if (!fits(f, e.kind)) return a;
    const size_t size = elementBytes(f);
    const size_t word = valueSize(e.kind);
    const size_t len = shownLength(e);
    // Addresses below kDataBase start at image offset 0.
    const size_t base = e.address >= kDataBase ? e.address - kDataBase : 0;
    // Only whole elements: 10 bytes shown with 4-byte elements give two, and the last 2 bytes are
    // left out.
    for (size_t k = 0; k + size <= len; k += size) {
        const size_t off = base + k;
        AreaElement el;
        el.index = k / size;
        el.address = static_cast<uint16_t>(e.address + k);
        // One hex group per entry word: complex-int16 on a 16-bit kind gives two groups of 4
        // digits, halves-int16 on a 32-bit kind one group of 8.
        for (size_t w = 0; w < size; w += word) {
            if (!el.raw.empty()) el.raw += ' ';
            el.raw += text::hexFixed(valueAt(now, off + w, word), static_cast<int>(2 * word));
        }
        el.now = elementValues(now, off, f);
        el.prev = elementValues(prev, off, f);
        // Compares bytes, not decoded values.
        el.changed = !std::equal(now.begin() + off, now.begin() + off + size, prev.begin() + off);
        a.elements.push_back(std::move(el));
    }
    return a;
}

std::string valueText(const AreaFormat& f, double v) {
    // 16-bit fractions get 5 decimals, wider ones 10.
    const int decimals = f.bits == 16 ? 5 : 10;
    // Integer magnitudes drop trailing zeros: 5 gives "5", 1.41421 gives "1.414".
    if (f.shape == Shape::Magnitude) return f.num == NumFormat::Fraction ? fixed(v, decimals) : trimmed(v, 3);
    switch (f.num) {
    case NumFormat::Signed:
    case NumFormat::Unsigned: return fixed(v, 0);
    // One hex digit per 4 bits: 4 digits for 16-bit values.
    case NumFormat::Hex: return text::hexFixed(static_cast<uint32_t>(v), f.bits / 4);
    case NumFormat::Fraction: return fixed(v, decimals);
    }
    return {};
}

std::string csvValue(const AreaFormat& f, double v) {
    if (f.shape != Shape::Magnitude) {
        if (f.num == NumFormat::Hex) return text::hexFixed(static_cast<uint32_t>(v), f.bits / 4);
        if (f.num != NumFormat::Fraction) return fixed(v, 0);
    }
    char buf[64];
    // Fractions and magnitudes go out in the shortest form that reads back to the same double,
    // e.g. 0.5 as "0.5".
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

namespace {

// "Q15 0.99997", or "re 0.50000  im -0.50000" where there are named series.
std::string seriesText(const AreaValues& a, const std::vector<double>& v) {
    // With one unnamed value the format's name heads it, as in "Q15 0.50000".
    const bool named = a.series.size() > 1 || a.format.shape == Shape::Magnitude;
    std::string s;
    for (size_t k = 0; k < v.size() && k < a.series.size(); ++k) {
        if (k) s += "  ";
        s += (named ? a.series[k] : numName(a.format.num, a.format.bits)) + " " + valueText(a.format, v[k]);
    }
    return s;
}

}  // namespace

std::string valueLine(const AreaValues& a, size_t index) {
    if (index >= a.elements.size()) return {};
    const AreaElement& el = a.elements[index];
    return "index " + std::to_string(el.index) + "  0x" + text::hexFixed(el.address, 4) + "  raw " + el.raw + "  " +
           seriesText(a, el.now);
}

std::string readoutText(const AreaValues& a, size_t index) {
    if (index >= a.elements.size()) return {};
    std::string before = seriesText(a, a.elements[index].prev);
    // One value: "before 0.50000", without repeating the format's name.
    if (a.series.size() == 1 && a.format.shape != Shape::Magnitude) before = before.substr(before.find(' ') + 1);
    return valueLine(a, index) + "  before " + before;
}

std::string elementText(const AreaValues& a, size_t index) {
    if (index >= a.elements.size()) return {};
    const AreaElement& el = a.elements[index];
    std::string v;
    // A single value reads "0x1234 (4660)" for Signed; several are named, joined by commas.
    if (a.series.size() == 1 && a.format.shape != Shape::Magnitude) {
        v = valueText(a.format, el.now.front());
    } else {
        for (size_t k = 0; k < el.now.size() && k < a.series.size(); ++k)
            v += (k ? ", " : "") + a.series[k] + " " + valueText(a.format, el.now[k]);
    }
    return "0x" + el.raw + " (" + v + ")";
}

std::string chartTitle(const std::vector<AreaValues>& areas) {
    if (areas.empty()) return "No 16- or 32-bit area to plot";
    std::string names;
    for (const AreaValues& a : areas) names += (names.empty() ? "" : ", ") + a.name;
    // The format label comes from the first area only.
    return names + " - " + formatLabel(areas.front().format);
}

YRange fitRange(const std::vector<AreaValues>& areas, size_t first, size_t last) {
    bool any = false;
    double lo = 0, hi = 0;
    for (const AreaValues& a : areas) {
        for (size_t i = first; i < a.elements.size() && i <= last; ++i) {
            // The values before count too, so the dashed lines stay in view.
            for (const auto* v : {&a.elements[i].now, &a.elements[i].prev}) {
                for (double x : *v) {
                    if (!any) lo = hi = x;
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                    any = true;
                }
            }
        }
    }
    if (!any) return {0, 1};
    if (lo == hi) {
        // A flat line gets 5 % room each side, or 1 at zero: all 2 gives 1.9 to 2.1.
        const double pad = lo == 0 ? 1 : std::abs(lo) * 0.05;
        return {lo - pad, hi + pad};
    }
    const double span = hi - lo;
    // Data near zero is read against it; data far from it keeps its detail.
    if (lo > 0 && lo <= span) lo = 0;
    if (hi < 0 && -hi <= span) hi = 0;
    const double margin = (hi - lo) * 0.05;
    // An end set to zero gets no margin: 0 to 100 becomes 0 to 105.
    return {lo == 0 && hi > 0 ? 0 : lo - margin, hi == 0 && lo < 0 ? 0 : hi + margin};
}

double niceStep(double span, int ticks, double minStep) {
    // A span that is zero, negative or NaN, or no ticks, gives the floor step or 1.
    if (!(span > 0) || ticks < 1) return minStep > 0 ? minStep : 1;
    const double raw = span / ticks;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double norm = raw / mag;
    // 1, 2, 5 or 10 times a power of ten: span 1024 over 8 ticks is 128, norm 1.28, step 100; span
    // 3 gives 0.5, raised to a floor step of 1.
    const double step = (norm < 1.5 ? 1 : norm < 3.5 ? 2 : norm < 7.5 ? 5 : 10) * mag;
    return std::max(step, minStep);
}

std::vector<AxisTick> axisTicks(const AreaFormat& f, double lo, double hi, double step) {
    std::vector<AxisTick> out;
    // More than 200 ticks gives none at all.
    if (!(step > 0) || !(hi >= lo) || (hi - lo) / step > 200) return out;
    // Decimals from the step: 0.05 gives 2, 0.1 gives 1; the tiny offset keeps a rounding error in
    // the logarithm from adding one.
    const int decimals = integral(f) ? 0 : std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 10);
    // Each tick is k × step, not a running sum, so zero is exactly zero.
    for (double k = std::ceil(lo / step - 1e-9); k * step <= hi + step * 1e-9; ++k) {
        const double v = k == 0 ? 0.0 : k * step;
        std::string label;
        if (f.num == NumFormat::Hex && f.shape != Shape::Magnitude)
            label = v < 0 ? "" : text::hexFixed(static_cast<uint32_t>(std::llround(v)), f.bits / 4);
        else label = fixed(v, decimals);
        // Labels such as "-0.00" lose their minus sign.
        if (label.find_first_not_of("-0.") == std::string::npos && label[0] == '-') label.erase(0, 1);
        out.push_back({v, label});
    }
    return out;
}

double axisStep(const AreaFormat& f, double span, int ticks) {
    if (f.num == NumFormat::Hex && f.shape != Shape::Magnitude && span > 0 && ticks > 0)
        return std::max(1.0, std::exp2(std::ceil(std::log2(span / ticks))));
    // Whole-number formats step by at least 1; others have no floor.
    return niceStep(span, ticks, integral(f) ? 1 : 0);
}

std::string axisTitle(const AreaFormat& f) {
    const std::string n = numName(f.num, f.bits);
    // Magnitudes read "|z| Q15".
    return f.shape == Shape::Magnitude ? "|z| " + n : n;
}

std::string csvField(std::string_view text) {
    // Only text with a comma, quote, CR or LF is quoted; inner quotes are doubled, so a"b becomes
    // "a""b".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string s = "\"";
    for (char c : text) {
        if (c == '"') s += '"';
        s += c;
    }
    return s + '"';
}

void writeCsv(std::ostream& os, const std::vector<AreaValues>& areas) {
    // The header names the first area's series, or the default format's when there are no areas.
    const std::vector<std::string> series = areas.empty() ? seriesNames({}) : areas.front().series;
    os << "area,index,address,raw";
    for (const std::string& s : series) os << ',' << s;
    os << "\r\n";
    for (const AreaValues& a : areas) {
        for (const AreaElement& el : a.elements) {
            os << csvField(a.name) << ',' << el.index << ",0x" << text::hexFixed(el.address, 4) << ',' << el.raw;
            // Values go out in each area's own format.
            for (double v : el.now) os << ',' << csvValue(a.format, v);
            os << "\r\n";
        }
    }
}

}  // namespace kiv::memory
