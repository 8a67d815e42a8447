// Fuzz target: arbitrary bytes read as a data image file. The reader must
// stop at what it cannot take and never write outside the data memory image:
// every write lies inside 2C00h..4BFFh and is at most 64 bytes, the table
// holds at most 32 entries and 16 presets, and every entry's data lies
// inside the image; the view rows, plots and presets built from it stay
// inside it too.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "memory/DataImage.h"
#include "memory/DataFormat.h"
#include "memory/DataMemModel.h"

using namespace kiv::memory;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream in(bytes);
    DataImg img{};
    const DimFile f = readDataImage(in, img);
    if (f.entries.size() > kMaxEntries || f.rejected.size() > 1) __builtin_trap();
    size_t presets = 0;
    for (const DimEntry& e : f.entries) {
        if (e.kind == DimKind::Preset) {
            ++presets;
            Preset p;
            std::string error;
            (void)parsePreset(e.name, p, error);
            (void)presetScrollAdr(p.cmd);
        } else if (e.length > 0 && (e.address < kDataBase || e.address + e.length > kDataEnd)) {
            __builtin_trap();
        }
    }
    if (presets > kMaxPresets) __builtin_trap();
    for (const DimWrite& w : f.writes)
        if (w.bytes.empty() || w.bytes.size() > kWriteRun || w.address < kDataBase ||
            w.address + w.bytes.size() > kDataEnd)
            __builtin_trap();
    DataImg prev{};
    (void)memRows(f.entries, img, prev);
    // Every format of every area, as the chart and kivctl read them.
    for (const DimEntry& e : f.entries) {
        for (const AreaFormat& fmt : formatsFor(e.kind)) {
            const AreaValues a = areaValues(e, 0, fmt, img, prev);
            if (a.elements.size() * elementBytes(fmt) > e.length) __builtin_trap();
            for (size_t i = 0; i < a.elements.size(); ++i) (void)readoutText(a, i);
        }
    }
    return 0;
}
