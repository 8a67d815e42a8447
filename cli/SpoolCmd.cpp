/*
 * Checks and shows spool files. spoolCmd reads the options, then either hands the file to
 * spoolCsvCmd for the exports, shows one record's state through stateAt, or walks the records by
 * their forward offsets from kFirstCPos, checking each with chainProblem and printing one line per
 * record. With --replay, replayBothWays then moves the same SpoolReplay forward and back and
 * compares digests of its images. All helpers share that one SpoolReplay and move its cursor, so
 * each works from the position the one before left.
 */
#include <optional>
#include <ostream>
#include <vector>

#include "cli/KivCtl.h"
#include "debugger/RegDefs.h"
#include "lea/ListingText.h"
#include "spool/SpoolFormat.h"
#include "spool/SpoolReplay.h"
#include "text/Hex.h"

namespace kiv::cli {

namespace {

// What a replay shows after a move, as one 64-bit digest: the register
// images, the data image and the count. A replay of a million records keeps
// a digest per record, not the images themselves.
uint64_t digest(const spool::SpoolReplay& r, long long count) {
    // The seed has the record count mixed in, so identical images at different counts give
    // different digests.
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ static_cast<uint64_t>(count);
    auto mix = [&h](const uint8_t* p, size_t n) {
        for (size_t k = 0; k < n; ++k) {
            h ^= p[k];
            // Byte-at-a-time xor-and-multiply; mixWide uses it only for the tail shorter than
            // eight bytes.
            h *= 0x100000001B3ULL;
        }
    };
    auto mixWide = [&h, &mix](const uint8_t* p, size_t n) {
        size_t k = 0;
        // Each round packs eight bytes, lowest first, into one word. A 20-byte image takes two
        // wide rounds for bytes 0 to 15, then mix takes bytes 16 to 19.
        for (; k + 8 <= n; k += 8) {
            uint64_t w = 0;
            for (size_t b = 0; b < 8; ++b) w |= static_cast<uint64_t>(p[k + b]) << (8 * b);
            h = (h ^ w) * 0xFF51AFD7ED558CCDULL;
            // The shift folds the high bits back down, so the next multiplication depends on them
            // too.
            h ^= h >> 29;
        }
        mix(p + k, n - k);
    };
    mixWide(r.SplRegBuf.data(), r.SplRegBuf.size());
    mixWide(r.SplPerRegs.data(), r.SplPerRegs.size());
    mixWide(r.SplDataImg.data(), r.SplDataImg.size());
    return h;
}

// Replays every record forward, then every record back, and tells whether
// the images came back to their starting state. A spool record holds only
// what a step changed, so the value a word had before the run is first known
// from its earliest change: one walk forward and back over the whole file
// establishes the starting state. Then every record is replayed forward and
// back again, and each record must show the same images both ways.
int replayBothWays(spool::SpoolReplay& r, std::ostream& out, std::ostream& err) {
    // includeMemory makes every move carry the data image as well, so it enters both the digest
    // and the final comparison.
    spool::ReplayContext ctx;
    ctx.includeMemory = true;
    bool failed = false;
    // One pass; `each` sees the move after every move.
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
            // A forward pass stops once no forward move remains. A back pass stops at hideCursor,
            // the move back before the first record, which is also where the back comparison
            // switches to the saved start images.
            if (forward ? !m.fwdEnabled : m.hideCursor) return moves;
        }
    };
    auto none = [](const spool::MoveResult&) {};
    pass(true, none);
    pass(false, none);
    if (failed) return 1;
    // Copies taken after the warm-up out and back: the reference for the last back move.
    const auto startReg = r.SplRegBuf;
    const auto startPer = r.SplPerRegs;
    const auto startData = r.SplDataImg;

    std::vector<uint64_t> seen;
    std::vector<long long> counts;  // only to name the first difference
    // seen[i] is the digest after forward move i+1, and counts[i] is that record's count, or -1
    // when there is none.
    const int forward = pass(true, [&](const spool::MoveResult&) {
        const long long c = r.currentCount().value_or(-1);
        seen.push_back(digest(r, c));
        counts.push_back(c);
    });
    long long firstDifference = -1;
    // k starts at the number of forward moves. Back move k undoes forward move k, so the state
    // should equal seen[k-2]. With 3 forward moves, the first back move checks seen[1], the second
    // seen[0], and the third reaches hideCursor and checks the start images.
    size_t k = seen.size();
    const int back = pass(false, [&](const spool::MoveResult& m) {
        const bool same = m.hideCursor
                              ? (r.SplRegBuf == startReg && r.SplPerRegs == startPer && r.SplDataImg == startData)
                              : (k >= 2 && digest(r, r.currentCount().value_or(-1)) == seen[k - 2]);
        // Only the first mismatch is kept; it names the record expected there, or 0 when k is
        // below 2.
        if (!same && firstDifference < 0) firstDifference = k >= 2 ? counts[k - 2] : 0;
        --k;
    });
    if (failed) return 1;
    const bool restored = firstDifference < 0;
    out << "replay forward=" << forward << " back=" << back << " restored=" << (restored ? "yes" : "no");
    if (!restored) out << " first-difference=C" << firstDifference;
    out << '\n';
    // The numbers of moves both ways are printed; any mismatch makes the exit status 1.
    return restored ? 0 : 1;
}

// The register definitions, as the debugger window reads them.
debugger::RegDefs regDefs(const DataLookup& lookup, const std::string& regDef, std::ostream& err) {
    // Without --regdef, LRegDef.def is looked up. When find fails it has already reported this,
    // and an empty RegDefs is used.
    const std::optional<std::string> path = regDef.empty() ? lookup.find("LRegDef.def", err) : regDef;
    if (!path) return {};
    std::vector<std::string> problems;
    debugger::RegDefs defs = debugger::readRegDefs(*path, problems);
    // The problems are reported, but whatever was read is still returned and used.
    for (const std::string& p : problems) err << "kivctl spool: " << p << '\n';
    return defs;
}

// The state the viewer shows after a go-to to record `n` from its start.
int stateAt(spool::SpoolReplay& r, long long n, bool data, const debugger::RegDefs& defs, std::ostream& out,
            std::ostream& err) {
    spool::ReplayContext ctx;
    ctx.includeMemory = data;
    // The count of the record the viewer is at, 0 when it has none; lower counts cannot be
    // reached.
    const long long first = r.currentCount().value_or(0);
    if (n < first) {
        err << "kivctl spool: no record " << n << ": the first record counts " << first << '\n';
        return 1;
    }
    // From before the first record, a go-to to the first record's count
    // would move back; one forward move applies it.
    const spool::MoveResult m = n == first ? r.forward(ctx) : r.goTo(n, ctx);
    if (!m.ok) {
        err << "kivctl spool: " << m.error << '\n';
        return 1;
    }
    const long long at = r.currentCount().value_or(-1);
    // A go-to beyond the last record ends at the last one, so a count that differs from n means
    // there is no such record.
    if (at != n) {
        err << "kivctl spool: no record " << n << ": the last record counts " << at << '\n';
        return 1;
    }
    const uint16_t pc = lea::word16(r.SplRegBuf, lea::reg::kPC);
    out << "record=" << n << '\n';
    // PC counts 32-bit instructions, so it is scaled by 4 and made relative to SplBase. For
    // example, PC 0x0100 with SplBase 0x0200 gives index 0x200.
    const long idx = static_cast<long>(pc) * 4 - r.SplBase;
    out << "PC=0x" << text::hexFixed(pc, 4) << ' ';
    uint32_t word = spool::kUnseenCode;
    if (idx >= 0 && idx + 4 <= static_cast<long>(r.SplCodeImg.size())) {
        const auto i = static_cast<size_t>(idx);
        // The four bytes are read lowest first into one instruction word.
        word = static_cast<uint32_t>(r.SplCodeImg[i] | r.SplCodeImg[i + 1] << 8 | r.SplCodeImg[i + 2] << 16 |
                                     r.SplCodeImg[i + 3] << 24);
    }
    // Both a PC outside the code image and a word never recorded end here, with the same text.
    if (word == spool::kUnseenCode) {
        out << "(no instruction recorded there)\n";
    } else {
        out << text::hexFixed(static_cast<uint32_t>(pc) * 4, 4) << ':' << text::hexFixed(word, 8) << ' '
            << lea::renderPlain(lea::DisLine(static_cast<uint16_t>(word >> 16), static_cast<uint16_t>(word)).ColumnText)
            << '\n';
    }
    for (size_t e = 0; e < defs.count; ++e) {
        const debugger::RegDef& d = defs.entries[e];
        using K = debugger::RegKind;
        const auto kind = static_cast<K>(d.kind);
        // Entries without a name, of kind None, or with a negative offset show nothing.
        if (d.name.empty() || kind == K::None || d.offset < 0) continue;
        // Per16 and Per32 read from SplPerRegs, the others from SplRegBuf. The 32-bit kinds read
        // four bytes and print eight digits.
        const bool per = kind == K::Per16 || kind == K::Per32;
        const bool wide = kind == K::Reg32 || kind == K::Per32;
        const auto off = static_cast<size_t>(d.offset);
        const size_t size = per ? r.SplPerRegs.size() : r.SplRegBuf.size();
        // A value that would run past the end of its buffer is skipped without a message.
        if (off + (wide ? 4 : 2) > size) continue;
        const uint32_t v = per ? (wide ? lea::word32(r.SplPerRegs, off) : lea::word16(r.SplPerRegs, off))
                               : (wide ? lea::word32(r.SplRegBuf, off) : lea::word16(r.SplRegBuf, off));
        out << d.name << "=0x" << text::hexFixed(v, wide ? 8 : 4) << '\n';
    }
    if (data) {
        for (const auto& [offset, width] : r.dataWords()) {
            uint32_t v = 0;
            // Bytes are taken highest offset first, so a width-2 word stored as 0x34, 0x12 prints
            // as 0x1234.
            for (size_t b = width; b-- > 0;) v = v << 8 | r.SplDataImg[offset + b];
            out << "M:" << text::hexFixed(0x2C00u + offset, 4) << "=0x" << text::hexFixed(v, width * 2) << '\n';
        }
    }
    return 0;
}

// A record whose I: line does not start where the one before it ended, or
// that has none although it is no closing record.
std::optional<std::string> chainProblem(const spool::SpoolReplay::RecordInfo& info,
                                        const spool::SpoolReplay::RecordInfo* prev) {
    // A closing record has no forward offset, is followed by end of program, and holds no P:, R:
    // or M: lines.
    const bool closing = info.forward == -1 && info.endOfProgramFollows && info.pLines + info.rLines + info.mLines == 0;
    if (info.instr.empty()) {
        // A missing I: line is accepted only for a closing record or for a last record with no end
        // of program after it.
        if (closing || (info.forward == -1 && !info.endOfProgramFollows)) return std::nullopt;
        return "position " + std::to_string(info.cPos) + ": the record has no I: line";
    }
    if (!prev || prev->instr.size() < 18 || info.instr.size() < 4) return std::nullopt;
    // The first four characters of this I: line must equal characters 14 to 17 of the one before.
    // Lines too short for either slice are not compared.
    const std::string from = info.instr.substr(0, 4), before = prev->instr.substr(14, 4);
    if (from == before) return std::nullopt;
    return "position " + std::to_string(info.instrPos) + ": the I: line starts at " + from +
           ", the record before ended at " + before;
}

}  // namespace

int spoolCmd(const Args& args, const DataLookup& lookup, std::ostream& out, std::ostream& err) {
    bool replay = false, data = false;
    std::optional<long long> at;
    std::string path, regCsv, dataCsv, regDef;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        if (a == "--replay") {
            replay = true;
        } else if (a == "--data") {
            data = true;
        } else if (a == "--at") {
            const std::string n = k + 1 < args.size() ? args[k + 1] : std::string();
            // Digits only, so no sign. At most 12 of them stay far below the long long limit, so
            // stoll cannot overflow.
            if (n.empty() || n.size() > 12 || n.find_first_not_of("0123456789") != std::string::npos) {
                err << "kivctl spool: --at takes a record count (0, 1, ...)\n";
                return 2;
            }
            at = std::stoll(n);
            ++k;
        } else if (a == "--csv" || a == "--data-csv" || a == "--regdef") {
            if (k + 1 >= args.size()) {
                err << "kivctl spool: " << a << " needs a file\n";
                return 2;
            }
            (a == "--csv" ? regCsv : a == "--data-csv" ? dataCsv : regDef) = args[++k];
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
    const bool tables = !regCsv.empty() || !dataCsv.empty();
    // --at rules out both --replay and the exports, and --data means nothing without --at.
    if ((at && (replay || tables)) || (data && !at)) {
        err << "kivctl spool: --at N [--data] shows one record; --replay checks the whole file\n";
        return 2;
    }
    // The exports replace the listing.
    if (tables) {
        const int rc = spoolCsvCmd(path, regCsv, dataCsv, regDef, lookup, out, err);
        // Exports alone end here. With --replay, a successful export is followed by the replay
        // check, and the listing is skipped.
        if (rc != 0 || !replay) return rc;
    }
    spool::SpoolReplay r;
    std::string error;
    if (!r.openViewer(path, error)) {
        err << "kivctl spool: " << error << '\n';
        return 1;
    }
    if (at) return stateAt(r, *at, data, regDefs(lookup, regDef, err), out, err);
    if (tables) return replayBothWays(r, out, err);
    int64_t pos = spool::kFirstCPos;
    long long records = 0;
    std::optional<spool::SpoolReplay::RecordInfo> prev;
    for (;;) {
        // recordAt gets the previous record's information along with the position.
        const auto info = r.recordAt(pos, error, prev ? &*prev : nullptr);
        if (!info) {
            err << "kivctl spool: " << error << '\n';
            return 1;
        }
        if (!info->formatProblem.empty()) {
            err << "kivctl spool: " << path << ": position " << info->formatPos << ": " << info->formatProblem << '\n';
            return 1;
        }
        if (const auto why = chainProblem(*info, prev ? &*prev : nullptr)) {
            err << "kivctl spool: " << path << ": " << *why << '\n';
            return 1;
        }
        ++records;
        out << "C=" << info->count << " F=" << info->forward << " B=" << info->backward << " P=" << info->pLines
            << " R=" << info->rLines << " M=" << info->mLines << " I=" << info->instr << '\n';
        if (info->forward == -1) {
            // Forward -1 marks the last record. The end is "open" without end of program after it,
            // "closing record" without an I: line, else "manual".
            const char* end = !info->endOfProgramFollows ? "open" : info->instr.empty() ? "closing record" : "manual";
            out << "records=" << records << " end=" << end << '\n';
            break;
        }
        // A forward offset below 1 that is not -1 is refused, so every step moves to a later
        // position and the walk ends.
        if (info->forward < 1) {
            err << "kivctl spool: " << path << ": position " << pos - spool::kFToC << ": forward offset "
                << info->forward << " does not lead to a later record\n";
            return 1;
        }
        pos += info->forward;
        prev = info;
    }
    // After the listing, --replay runs its round trip on the same SpoolReplay.
    return replay ? replayBothWays(r, out, err) : 0;
}

}  // namespace kiv::cli
