#include <fstream>
#include <ostream>
#include <sstream>

#include "cli/KivCtl.h"
#include "memory/DataImage.h"
#include "text/Hex.h"

namespace kiv::cli {

int dimCmd(const Args& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: kivctl dim FILE\n";
        return 2;
    }
    std::string error;
    const auto bytes = memory::readDimFile(args[0], error);
    if (!bytes) {
        err << "kivctl dim: " << error << '\n';
        return 1;
    }
    std::istringstream in(*bytes);
    memory::DataImg img{};
    const memory::DimFile f = memory::readDataImage(in, img);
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
    for (const memory::DimRejection& r : f.rejected) {
        out << "rejected " << r.line << ": " << r.text << '\n';
        err << "kivctl dim: " << args[0] << " line " << r.line << ": " << r.text << '\n';
    }
    return f.rejected.empty() ? 0 : 1;
}

}  // namespace kiv::cli
