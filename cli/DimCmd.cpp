#include <fstream>
#include <ostream>

#include "cli/KivCtl.h"
#include "memory/DataImage.h"
#include "text/Hex.h"

namespace kiv::cli {

int dimCmd(const Args& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: kivctl dim FILE\n";
        return 2;
    }
    std::ifstream in(args[0], std::ios::binary);
    if (!in) {
        err << "kivctl dim: cannot read " << args[0] << '\n';
        return 1;
    }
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
    for (const memory::DimRejection& r : f.rejected) out << "rejected " << r.line << ": " << r.text << '\n';
    return f.rejected.empty() ? 0 : 1;
}

}  // namespace kiv::cli
