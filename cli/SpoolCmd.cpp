#include <optional>
#include <ostream>
#include <vector>

#include "cli/KivCtl.h"
#include "spool/SpoolFormat.h"
#include "spool/SpoolReplay.h"

namespace kiv::cli {

namespace {

// Replays every record forward, then every record back, and tells whether
// the images came back to their starting state. A spool record holds only
// what a step changed, so the value a word had before the run is first known
// from its earliest change: one walk forward and back over the whole file
// establishes the starting state. Then every record is replayed forward and
// back again, and each record must show the same images both ways.
int replayBothWays(const std::string& path, std::ostream& out, std::ostream& err) {
    spool::SpoolReplay r;
    std::string error;
    if (!r.openViewer(path, error)) {
        err << "kivctl spool: " << error << '\n';
        return 1;
    }
    spool::ReplayContext ctx;
    ctx.includeMemory = true;
    struct Images {
        lea::LeaRegImage reg;
        lea::LeaPerImage per;
        spool::DataImg data;
        long long count;
        bool operator==(const Images&) const = default;
    };
    auto images = [&] { return Images{r.SplRegBuf, r.SplPerRegs, r.SplDataImg, r.currentCount().value_or(-1)}; };
    bool failed = false;
    // One pass; `each` sees the images after every move.
    auto pass = [&](bool forward, auto&& each) {
        int moves = 0;
        for (;;) {
            const auto m = forward ? r.forward(ctx) : r.back(ctx);
            if (!m.ok) {
                err << "kivctl spool: " << m.error << '\n';
                failed = true;
                return moves;
            }
            ++moves;
            each(m);
            if (forward ? !m.fwdEnabled : m.hideCursor) return moves;
        }
    };
    auto none = [](const spool::MoveResult&) {};
    pass(true, none);
    pass(false, none);
    if (failed) return 1;
    const Images start = images();

    std::vector<Images> seen;
    const int forward = pass(true, [&](const spool::MoveResult&) { seen.push_back(images()); });
    long long firstDifference = -1;
    size_t k = seen.size();
    const int back = pass(false, [&](const spool::MoveResult& m) {
        const Images now = images();
        const bool same = m.hideCursor ? (now.reg == start.reg && now.per == start.per && now.data == start.data)
                                       : (k >= 2 && now == seen[k - 2]);
        if (!same && firstDifference < 0) firstDifference = k >= 2 ? seen[k - 2].count : 0;
        --k;
    });
    if (failed) return 1;
    const bool restored = firstDifference < 0;
    out << "replay forward=" << forward << " back=" << back << " restored=" << (restored ? "yes" : "no");
    if (!restored) out << " first-difference=C" << firstDifference;
    out << '\n';
    return restored ? 0 : 1;
}

}  // namespace

int spoolCmd(const Args& args, std::ostream& out, std::ostream& err) {
    bool replay = false;
    std::string path, regCsv, dataCsv, regDef;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--replay") {
            replay = true;
        } else if (a == "--csv" || a == "--data-csv" || a == "--regdef") {
            if (i + 1 >= args.size()) {
                err << "kivctl spool: " << a << " needs a file\n";
                return 2;
            }
            (a == "--csv" ? regCsv : a == "--data-csv" ? dataCsv : regDef) = args[++i];
        } else if (path.empty()) {
            path = a;
        } else {
            err << "kivctl spool: one spool file at a time\n";
            return 2;
        }
    }
    if (path.empty()) {
        err << "kivctl spool: no spool file given\n";
        return 2;
    }
    // The exports replace the listing.
    if (!regCsv.empty() || !dataCsv.empty()) {
        const int rc = spoolCsvCmd(path, regCsv, dataCsv, regDef, out, err);
        return rc != 0 || !replay ? rc : replayBothWays(path, out, err);
    }
    spool::SpoolReplay r;
    std::string error;
    if (!r.openViewer(path, error)) {
        err << "kivctl spool: " << error << '\n';
        return 1;
    }
    int64_t pos = spool::kFirstCPos;
    long long records = 0;
    std::optional<spool::SpoolReplay::RecordInfo> prev;
    for (;;) {
        const auto info = r.recordAt(pos, error, prev ? &*prev : nullptr);
        if (!info) {
            err << "kivctl spool: " << error << '\n';
            return 1;
        }
        ++records;
        out << "C=" << info->count << " F=" << info->forward << " B=" << info->backward << " P=" << info->pLines
            << " R=" << info->rLines << " M=" << info->mLines << " I=" << info->instr << '\n';
        if (info->forward == -1) {
            const char* end = !info->endOfProgramFollows ? "open" : info->instr.empty() ? "closing record" : "manual";
            out << "records=" << records << " end=" << end << '\n';
            break;
        }
        if (info->forward < 1) {
            err << "kivctl spool: " << path << ": position " << pos - spool::kFToC << ": forward offset "
                << info->forward << " does not lead to a later record\n";
            return 1;
        }
        pos += info->forward;
        prev = info;
    }
    return replay ? replayBothWays(path, out, err) : 0;
}

}  // namespace kiv::cli
