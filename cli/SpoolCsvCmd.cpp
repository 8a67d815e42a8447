// kivctl spool --csv / --data-csv: a recorded run as tables for a
// spreadsheet or numpy, without parsing the spool format. The register table
// comes from the replay (the state after each record), the data table from
// the records' M: lines as written.
#include <ostream>

#include "cli/KivCtl.h"
#include "debugger/RegDefs.h"
#include "lea/RegFile.h"
#include "memory/DataFormat.h"
#include "spool/SpoolFormat.h"
#include "spool/SpoolReplay.h"
#include "text/Hex.h"
#include "text/SaveBeside.h"

namespace kiv::cli {

namespace {

// One register column: its name and where its value lives.
struct RegColumn {
    std::string name;
    debugger::RegKind kind;
    size_t offset;
};

std::vector<RegColumn> regColumns(const debugger::RegDefs& defs) {
    using debugger::RegKind;
    std::vector<RegColumn> cols;
    for (size_t i = 0; i < defs.count; ++i) {
        const debugger::RegDef& d = defs.entries[i];
        const auto kind = static_cast<RegKind>(d.kind);
        if (d.name.empty() || d.kind < 1 || d.kind > 4 || d.name == "PC") continue;
        bool seen = false;
        for (const RegColumn& c : cols) seen = seen || c.name == d.name;
        if (!seen) cols.push_back({d.name, kind, static_cast<size_t>(d.offset)});
    }
    return cols;
}

std::string regValue(const spool::SpoolReplay& r, const RegColumn& c) {
    using debugger::RegKind;
    switch (c.kind) {
    case RegKind::Reg16: return text::hexFixed(lea::word16(r.SplRegBuf, c.offset), 4);
    case RegKind::Reg32: return text::hexFixed(lea::word32(r.SplRegBuf, c.offset), 8);
    case RegKind::Per16: return text::hexFixed(lea::word16(r.SplPerRegs, c.offset), 4);
    case RegKind::Per32: return text::hexFixed(lea::word32(r.SplPerRegs, c.offset), 8);
    default: return {};
    }
}

// Moves over every record in one direction, calling `each` after each move;
// false with `error` when a move fails.
bool walk(spool::SpoolReplay& r, bool forward, const std::function<void()>& each, std::string& error) {
    const spool::ReplayContext ctx;
    for (;;) {
        const spool::MoveResult m = forward ? r.forward(ctx) : r.back(ctx);
        if (!m.ok) {
            error = m.error;
            return false;
        }
        each();
        if (forward ? !m.fwdEnabled : m.hideCursor) return true;
    }
}

// One row per record: its count, the PC and the registers after it. A
// record holds only what its step changed, so a word's value before its
// first change is first known from that change: one walk to the end and
// back establishes the starting state of every word the run changed.
bool writeRegisterRows(const std::string& spool, const debugger::RegDefs& defs, std::ostream& os, long long& rows,
                       std::string& error) {
    spool::SpoolReplay r;
    if (!r.openViewer(spool, error)) return false;
    const std::vector<RegColumn> cols = regColumns(defs);
    const auto none = [] {};
    if (!walk(r, true, none, error) || !walk(r, false, none, error)) return false;
    os << "count,PC";
    for (const RegColumn& c : cols) os << ',' << memory::csvField(c.name);
    os << "\r\n";
    return walk(
        r, true,
        [&] {
            os << r.currentCount().value_or(-1) << ',' << text::hexFixed(lea::word16(r.SplRegBuf, lea::reg::kPC), 4);
            for (const RegColumn& c : cols) os << ',' << regValue(r, c);
            os << "\r\n";
            ++rows;
        },
        error);
}

// One row per M: line: the record's count, the address, the old and the new value.
bool writeDataRows(const std::string& spool, std::ostream& os, long long& rows, std::string& error) {
    spool::SpoolReplay r;
    if (!r.openViewer(spool, error)) return false;
    os << "record,address,old,new\r\n";
    int64_t pos = spool::kFirstCPos;
    std::optional<spool::SpoolReplay::RecordInfo> prev;
    for (;;) {
        const auto info = r.recordAt(pos, error, prev ? &*prev : nullptr);
        if (!info) return false;
        r.RdSpl(info->cPos);
        while (r.SplRdPos < info->end) {
            const int64_t at = r.SplRdPos;
            r.RdSpl(0);
            const std::string& l = r.SplLine;
            if (l.rfind("M:", 0) != 0) continue;
            const size_t digits = l.size() == 16 ? 4 : l.size() == 24 ? 8 : 0;
            const auto off = text::hexValue(std::string_view(l).substr(2, 4));
            const bool reads = digits && off && l[6] == ':' && l[7 + digits] == '>' &&
                               text::hexValue(std::string_view(l).substr(7, digits)) &&
                               text::hexValue(std::string_view(l).substr(8 + digits, digits));
            if (!reads) {
                error = spool + ": position " + std::to_string(at) + ": line '" + l.substr(0, 40) + "' does not read";
                return false;
            }
            os << info->count << ",0x" << text::hexFixed(*off + 0x2C00, 4) << ',' << l.substr(7, digits) << ','
               << l.substr(8 + digits, digits) << "\r\n";
            ++rows;
        }
        if (info->forward == -1) return true;
        if (info->forward < 1) {
            error = spool + ": position " + std::to_string(pos - spool::kFToC) + ": forward offset " +
                    std::to_string(info->forward) + " does not lead to a later record";
            return false;
        }
        pos += info->forward;
        prev = info;
    }
}

// Writes one table to `path` the careful way; says how many rows.
bool saveTable(const std::string& path, const std::string& what,
               const std::function<bool(std::ostream&, long long&, std::string&)>& rows, std::ostream& out,
               std::ostream& err) {
    long long n = 0;
    std::string why, error;
    const bool ok = text::saveBeside(path, [&](std::ostream& os) { return rows(os, n, why); }, error);
    if (!ok) {
        err << "kivctl spool: " << (why.empty() ? error : why) << '\n';
        return false;
    }
    out << what << ": " << n << " rows to " << path << '\n';
    return true;
}

}  // namespace

int spoolCsvCmd(const std::string& spool, const std::string& regCsv, const std::string& dataCsv,
                const std::string& regDef, std::ostream& out, std::ostream& err) {
    bool ok = true;
    if (!regCsv.empty()) {
        std::vector<std::string> problems;
        const std::string defFile = findDefFile("LRegDef.def", regDef);
        const debugger::RegDefs defs = debugger::readRegDefs(defFile, problems);
        for (const std::string& p : problems) err << "kivctl spool: " << p << '\n';
        if (defs.count == 0) {
            err << "kivctl spool: no register names: " << defFile << " gave none (--regdef FILE names it)\n";
            return 1;
        }
        ok = saveTable(
            regCsv, "registers",
            [&](std::ostream& os, long long& n, std::string& e) { return writeRegisterRows(spool, defs, os, n, e); },
            out, err);
    }
    if (!dataCsv.empty()) {
        ok = saveTable(
                 dataCsv, "data",
                 [&](std::ostream& os, long long& n, std::string& e) { return writeDataRows(spool, os, n, e); }, out,
                 err) &&
             ok;
    }
    return ok ? 0 : 1;
}

}  // namespace kiv::cli
