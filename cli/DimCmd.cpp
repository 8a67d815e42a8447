// kivctl dim: a data image file read as the data memory window reads it,
// and the values of its areas in a chosen format (the file's initial
// contents, or with --read what the target holds), as text, CSV or the
// window's chart as a PNG picture.
#include <fstream>
#include <ostream>
#include <sstream>

#include "cli/KivCtl.h"
#include "link/Link.h"
#include "memory/DataImage.h"
#include "memory/DataMemModel.h"
#include "text/Hex.h"
#include "text/SaveBeside.h"

namespace kiv::cli {

namespace {

constexpr const char* kUsage =
    "usage: kivctl dim FILE [--values] [--area NAME]... [--format F] [--csv] [-o OUT] [--png OUT.png]\n"
    "       kivctl --port DEVICE dim FILE --read [--area NAME]... [--format F] [--csv] [-o OUT] [--png OUT.png]\n";

struct DimOptions {
    std::string file;
    bool values = false;  // the areas' values rather than the file's table
    bool read = false;    // ... as the target holds them
    std::vector<std::string> areas;
    std::string format;
    bool csv = false;
    std::string out, png;
    std::string port, baud;  // "dim FILE --read --port DEVICE": the target command spelled the other way
};

// The options, or nothing after a usage message on `err`.
std::optional<DimOptions> parseDim(const Args& args, std::ostream& err) {
    DimOptions o;
    const auto bad = [&](const std::string& why) -> std::optional<DimOptions> {
        err << "kivctl dim: " << why << '\n' << kUsage;
        return std::nullopt;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--values") {
            o.values = true;
        } else if (a == "--read") {
            o.read = o.values = true;
        } else if (a == "--csv") {
            o.csv = o.values = true;
        } else if (a == "--area" || a == "--format" || a == "-o" || a == "--png" || a == "--port" || a == "--baud") {
            if (i + 1 >= args.size()) return bad(a + " needs a value");
            const std::string& v = args[++i];
            if (a == "--area") o.areas.push_back(v);
            else if (a == "--format") o.format = v;
            else if (a == "-o") o.out = v;
            else if (a == "--png") o.png = v;
            else if (a == "--port") o.port = v;
            else o.baud = v;
            o.values = o.values || (a != "--port" && a != "--baud");
        } else if (!a.empty() && a[0] == '-') {
            return bad("unknown option " + a);
        } else if (o.file.empty()) {
            o.file = a;
        } else {
            return bad("one data image file at a time");
        }
    }
    if (o.file.empty()) return bad("no data image file given");
    if (!o.port.empty() && !o.read) return bad("--port goes with --read");
    return o;
}

// The file's table and initial contents; nothing after a message on `err`.
std::optional<memory::DimFile> readDim(const std::string& path, memory::DataImg& img, std::ostream& err) {
    std::string error;
    const auto bytes = memory::readDimFile(path, error);
    if (!bytes) {
        err << "kivctl dim: " << error << '\n';
        return std::nullopt;
    }
    std::istringstream in(*bytes);
    return memory::readDataImage(in, img);
}

// The table as the window builds it from the file (no values).
int printTable(const memory::DimFile& f, std::ostream& out) {
    out << "title " << f.title << '\n';
    for (const memory::DimWrite& w : f.writes) {
        out << "write " << text::hexFixed(w.address, 4) << ' ' << w.bytes.size() << ' ';
        for (uint8_t b : w.bytes) out << text::hexFixed(b, 2);
        out << '\n';
    }
    for (const memory::DimEntry& e : f.entries) {
        out << "entry " << e.name << " kind=" << static_cast<int>(e.kind) << " address=" << text::hexFixed(e.address, 4)
            << " length=" << e.length << " width=" << e.rowWidth << '\n';
    }
    return 0;
}

// The areas chosen (all 16- and 32-bit areas, or those named) in their
// format; 2 after a message when a name or the format does not fit.
int chooseAreas(const DimOptions& o, const memory::DimFile& f, const memory::DataImg& img,
                std::vector<memory::AreaValues>& areas, std::ostream& err) {
    using memory::DimKind;
    const auto plottable = [](const memory::DimEntry& e) {
        return (e.kind == DimKind::Words16 || e.kind == DimKind::Words32) && e.length > 0;
    };
    std::vector<int> chosen;
    for (const std::string& name : o.areas) {
        int found = -1;
        for (size_t i = 0; i < f.entries.size() && found < 0; ++i)
            if (f.entries[i].name == name) found = static_cast<int>(i);
        if (found < 0 || !plottable(f.entries[static_cast<size_t>(found)])) {
            err << "kivctl dim: " << o.file << " has no 16- or 32-bit area named '" << name << "'\n";
            return 2;
        }
        chosen.push_back(found);
    }
    if (o.areas.empty())
        for (size_t i = 0; i < f.entries.size(); ++i)
            if (plottable(f.entries[i])) chosen.push_back(static_cast<int>(i));
    for (int e : chosen) {
        const memory::DimEntry& d = f.entries[static_cast<size_t>(e)];
        std::optional<memory::AreaFormat> fmt = memory::defaultFormat(d.kind);
        if (!o.format.empty()) fmt = memory::parseFormat(o.format, d.kind);
        if (!fmt) {
            err << "kivctl dim: format '" << o.format << "' does not fit area '" << d.name << "' ("
                << 8 * memory::valueSize(d.kind) << "-bit words); formats:";
            for (const memory::AreaFormat& k : memory::formatsFor(d.kind)) err << ' ' << memory::formatKey(k);
            err << '\n';
            return 2;
        }
        areas.push_back(memory::areaValues(d, e, *fmt, img, img));
    }
    return 0;
}

// Writes `text` to `path` the careful way, or to `out` without a path.
bool emit(const std::string& path, const std::function<void(std::ostream&)>& write, std::ostream& out,
          std::ostream& err) {
    if (path.empty()) {
        write(out);
        return true;
    }
    std::string error;
    if (text::saveBeside(
            path,
            [&](std::ostream& os) {
                write(os);
                return true;
            },
            error))
        return true;
    err << "kivctl dim: " << error << '\n';
    return false;
}

// The values of the chosen areas from `img`: text, CSV, a picture.
int printValues(const DimOptions& o, const memory::DimFile& f, const memory::DataImg& img, std::ostream& out,
                std::ostream& err) {
    std::vector<memory::AreaValues> areas;
    if (const int rc = chooseAreas(o, f, img, areas, err)) return rc;
    if (!o.png.empty()) {
        for (const memory::AreaValues& a : areas) {
            if (a.format != areas.front().format) {
                err << "kivctl dim: '" << areas.front().name << "' and '" << a.name
                    << "' are read in different formats and cannot share a chart: name the areas with --area or give "
                       "--format\n";
                return 2;
            }
        }
        if (!chartRenderer()) {
            err << "kivctl dim: this kivctl was built without Qt and draws no charts\n";
            return 1;
        }
        std::string error;
        const auto png = chartRenderer()(areas, memory::chartTitle(areas), error);
        if (!png) {
            err << "kivctl dim: the chart could not be drawn: " << error << '\n';
            return 1;
        }
        if (!text::saveBytesBeside(o.png, *png, error)) {
            err << "kivctl dim: " << error << '\n';
            return 1;
        }
    }
    // Without --csv or -o the values are printed unless only a picture was asked for.
    if (!o.csv && o.out.empty() && !o.png.empty()) return 0;
    const bool written = emit(
        o.out,
        [&](std::ostream& os) {
            if (o.csv) {
                memory::writeCsv(os, areas);
                return;
            }
            for (const memory::AreaValues& a : areas) {
                const memory::DimEntry& d = f.entries[static_cast<size_t>(a.entry)];
                os << "area " << a.name << "  " << memory::formatKey(a.format) << "  0x" << text::hexFixed(d.address, 4)
                   << "  " << a.elements.size() << " elements\n";
                for (size_t i = 0; i < a.elements.size(); ++i) os << memory::valueLine(a, i) << '\n';
            }
        },
        out, err);
    return written ? 0 : 1;
}

int rejectedLines(const memory::DimFile& f, std::ostream& err) {
    for (const memory::DimRejection& r : f.rejected) err << "kivctl dim: rejected " << r.line << ": " << r.text << '\n';
    return f.rejected.empty() ? 0 : 1;
}

}  // namespace

int dimCmd(const Args& args, std::ostream& out, std::ostream& err) {
    const auto o = parseDim(args, err);
    if (!o) return 2;
    if (o->read) {
        // The target is reached as every target command reaches it.
        if (o->port.empty()) {
            err << "kivctl dim: --read needs the target: --port DEVICE\n" << kUsage;
            return 2;
        }
        Args target{o->port};
        if (!o->baud.empty()) target.insert(target.end(), {"--baud", o->baud});
        target.push_back("dim");
        for (size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--port" || args[i] == "--baud") ++i;
            else target.push_back(args[i]);
        }
        return targetCmd(target, out, err);
    }
    memory::DataImg img{};
    const auto f = readDim(o->file, img, err);
    if (!f) return 1;
    if (!o->values) {
        printTable(*f, out);
        for (const memory::DimRejection& r : f->rejected) out << "rejected " << r.line << ": " << r.text << '\n';
        return rejectedLines(*f, err);
    }
    const int rejected = rejectedLines(*f, err);
    if (const int rc = printValues(*o, *f, img, out, err)) return rc;
    return rejected;
}

int dimReadCmd(const Args& args, const std::function<int()>& connect, link::Link& link, UiPort& ui,
               std::ostream& out, std::ostream& err) {
    auto o = parseDim(args, err);
    if (!o) return 2;
    if (!o->port.empty()) {
        err << "kivctl dim: the port is given once, before the command\n" << kUsage;
        return 2;
    }
    o->read = o->values = true;
    memory::DataImg img{};
    const auto f = readDim(o->file, img, err);
    if (!f) return 1;
    const int rejected = rejectedLines(*f, err);
    if (const int rc = connect()) return rc;
    // The window's own reading: its areas, 64 bytes at a time, nothing written.
    memory::DataMemModel mem(link, ui);
    mem.entries = f->entries;
    if (!mem.LoadMem()) {
        err << "kivctl dim: the areas of " << o->file << " could not be read from the target\n";
        return 1;
    }
    if (const int rc = printValues(*o, *f, mem.DataMemImg, out, err)) return rc;
    return rejected;
}

}  // namespace kiv::cli
