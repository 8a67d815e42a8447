#include "spool/SpoolReplay.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "spool/SpoolFormat.h"
#include "spool/SpoolLines.h"
#include "text/FileRead.h"
#include "text/Hex.h"

namespace kiv::spool {

namespace {

void fillUnseen(CodeImg& img) {
    for (size_t i = 0; i < img.size(); i += 4) {
        for (size_t k = 0; k < 4; ++k) img[i + k] = static_cast<uint8_t>(kUnseenCode >> (8 * k));
    }
}

// A value's bytes, low byte first, at `index` of an image.
bool putValue(uint8_t* img, size_t imgSize, long index, const LineWrite& w) {
    if (index < 0 || static_cast<size_t>(index) + w.width > imgSize) return false;
    for (size_t k = 0; k < w.width; ++k) img[static_cast<size_t>(index) + k] = static_cast<uint8_t>(w.value >> (8 * k));
    return true;
}

static_assert(std::tuple_size_v<lea::LeaPerImage> == kPerBytes && std::tuple_size_v<lea::LeaRegImage> == kRegBytes &&
              std::tuple_size_v<CodeImg> == kCodeBytes && std::tuple_size_v<DataImg> == kDataBytes);

}  // namespace

std::optional<uint16_t> parseBase(const std::string& aLine) {
    if (aLine.rfind("A:0x", 0) != 0) return std::nullopt;
    unsigned v = 0;
    size_t digits = 0;
    for (size_t p = 4; p < aLine.size() && digits < 4; ++p, ++digits) {
        const auto d = text::hexValue(std::string_view(aLine).substr(p, 1));
        if (!d) break;
        v = v << 4 | *d;
    }
    if (digits == 0) return std::nullopt;
    return static_cast<uint16_t>(v);
}

// The writer appends records and completes only the newest record's F:
// line, so a live file is re-read from the newest record already known: a
// move reads what was written since, not the whole file. What was read of
// that record must still be there, else the file was written anew under
// the replay (another recording of the same name): then it is read again
// whole and its index built anew, never trusted.
bool SpoolReplay::refresh(std::string& error) {
    if (m_static) return true;  // a viewed file does not change under the viewer
    const size_t newest = m_data.rfind(std::string(1, kCR) + "F:");
    const size_t from = newest == std::string::npos ? 0 : newest + 1;
    auto tail = text::readFileRange(m_path, from, kMaxSpoolBytes - from, error);
    if (!tail) return false;
    const size_t kept = from == 0 ? 0 : std::min<size_t>(kLinkLineLen + 1, m_data.size() - from);
    const std::string_view was = std::string_view(m_data).substr(from + kept);
    if (tail->size() < kept + was.size() || std::string_view(*tail).substr(kept, was.size()) != was) {
        if (!readWhole(m_path, error)) return false;
        m_index.clear();
    } else {
        m_data.resize(from);
        m_data += *tail;
    }
    indexRecords();
    return true;
}

bool SpoolReplay::readWhole(const std::string& path, std::string& error) {
    auto bytes = text::readFileBounded(path, kMaxSpoolBytes, error);
    if (!bytes) return false;
    m_data = std::move(*bytes);
    return true;
}

// The index is a help, not a need: without the memory for it, a go-to walks.
void SpoolReplay::indexRecords() {
    try {
        m_index.extend(m_data);
    } catch (const std::bad_alloc&) {
        m_index.clear();
        m_useIndex = false;
    }
}

bool SpoolReplay::openViewer(const std::string& path, std::string& error) {
    close();
    // The header first: a file that is no spool file is not read whole.
    auto noSpoolFile = [&path](std::string_view head) -> std::optional<std::string> {
        if (parseBase(std::string(lineAt(head, kAPos).text))) return std::nullopt;
        return path + ": not a spool file (no A: line at position " + std::to_string(kAPos) + ")";
    };
    auto bytes = text::readFileChecked(path, kMaxSpoolBytes, kFirstRecPos - 1, noSpoolFile, error);
    if (!bytes) return false;
    return openViewerData(std::move(*bytes), path, error);
}

bool SpoolReplay::openViewerData(std::string bytes, const std::string& name, std::string& error) {
    m_path = name;
    m_data = std::move(bytes);
    m_static = true;
    m_index.clear();
    RdSpl(kAPos);
    const auto base = parseBase(SplLine);
    if (!base) {
        error = name + ": not a spool file (no A: line at position " + std::to_string(kAPos) + ")";
        close();
        return false;
    }
    SplBase = *base;
    fillUnseen(SplCodeImg);
    SplRegBuf = SplRegPrev = {};
    SplPerRegs = SplPerPrev = {};
    SplCurRec = kFirstCPos;
    SplFirst = true;
    SplHiColor = kForwardColor;
    indexRecords();
    return true;
}

void SpoolReplay::openLive(const std::string& path, uint16_t CmdStartAdr, std::span<const uint8_t, 1024> LeaCodeImg) {
    m_path = path;
    m_static = false;
    m_data.clear();
    fillUnseen(SplCodeImg);
    // The code of the run is known: a rewind lists it as the live listing does.
    const size_t from = CmdStartAdr >= 0x3C00 ? std::min<size_t>(CmdStartAdr - 0x3C00u, LeaCodeImg.size()) : LeaCodeImg.size();
    std::copy(LeaCodeImg.begin() + static_cast<std::ptrdiff_t>(from), LeaCodeImg.end(), SplCodeImg.begin());
    SplBase = CmdStartAdr;
    SplFirst = false;
    SplHiColor = kLiveColor;
}

void SpoolReplay::close() {
    m_path.clear();
    m_data.clear();
    m_data.shrink_to_fit();
    m_static = false;
    m_index.clear();
}

int SpoolReplay::RdSpl(int64_t position) {
    if (position != 0) SplRdPos = position;
    const LineAt l = lineAt(m_data, SplRdPos);
    SplLine.assign(l.text);
    SplRdPos = l.next;
    return l.bytes;
}

std::optional<long long> SpoolReplay::linkValue(int64_t pos, char key, std::string& error) {
    RdSpl(pos);
    std::string why;
    const auto v = linkAt(m_data, pos, key, why);
    if (!v) error = m_path + ": position " + std::to_string(pos) + ": " + why;
    return v;
}

// A record's links must agree with its neighbour's: a forward offset leads to
// a record whose backward offset leads back, and counts go up by one. A
// record that fails is named by the position of its C: line.
bool SpoolReplay::checkLinks(int64_t cPos, long long count, long long B, long long F, const Neighbour* prev,
                             std::string& error) {
    auto bad = [&](const std::string& why) {
        error = m_path + ": position " + std::to_string(cPos) + ": " + why;
        return false;
    };
    if (B == 0 || B < -1) return bad("backward offset " + std::to_string(B) + " leads to no record");
    if (F == 0 || F < -1) return bad("forward offset " + std::to_string(F) + " leads to no record");
    if (!prev) {
        if (B != -1) return bad("the first record has a backward offset of " + std::to_string(B));
        return true;
    }
    if (B != prev->forward || cPos - B != prev->cPos)
        return bad("backward offset " + std::to_string(B) + " does not lead to the record before it (at " +
                   std::to_string(prev->cPos) + ")");
    if (count != prev->count + 1)
        return bad("count " + std::to_string(count) + " does not follow " + std::to_string(prev->count) +
                   " (the file may be cut inside this record)");
    return true;
}

std::optional<long long> SpoolReplay::currentCount() {
    std::string error;
    return linkValue(SplCurRec, 'C', error);
}

int64_t SpoolReplay::recordsEnd() {
    const std::string mark = std::string(1, kCR) + std::string(kEndText) + kCR;
    const size_t from = SplCurRec > 1 ? static_cast<size_t>(SplCurRec - 2) : 0;
    const size_t at = m_data.find(mark, from);
    return at == std::string::npos ? fileSize() + 1 : static_cast<int64_t>(at) + 2;
}

std::optional<SpoolReplay::RecordInfo> SpoolReplay::recordAt(int64_t cPos, std::string& error,
                                                             const RecordInfo* prev) {
    RecordInfo info;
    info.cPos = cPos;
    const auto c = linkValue(cPos, 'C', error);
    if (!c) return std::nullopt;
    const auto B = linkValue(cPos - kBToC, 'B', error);
    if (!B) return std::nullopt;
    const auto F = linkValue(cPos - kFToC, 'F', error);
    if (!F) return std::nullopt;
    info.count = *c;
    info.backward = *B;
    info.forward = *F;
    const Neighbour before = prev ? Neighbour{prev->cPos, prev->count, prev->forward} : Neighbour{};
    if (!checkLinks(cPos, *c, *B, *F, prev ? &before : nullptr, error)) return std::nullopt;
    // Where the records end is looked for only when a link does not say.
    int64_t records = fileSize() + 1;
    if (*F == -1 || cPos + *F > fileSize()) {
        const int64_t saved = SplCurRec;
        SplCurRec = cPos;
        records = recordsEnd();
        SplCurRec = saved;
    }
    const int64_t end = *F == -1 ? records : cPos + *F;
    // Reading the record as a move does passes the next record's F: and B:
    // lines too; its own lines end where they begin (a link past the end of
    // the records is the next record's fault, found when it is read).
    const int64_t own = *F >= 1 ? std::min<int64_t>(cPos + *F - kFToC, records) : end;
    auto check = [&](int64_t at, const std::optional<std::string>& why) {
        if (why && info.formatProblem.empty()) {
            info.formatProblem = *why;
            info.formatPos = at;
        }
    };
    for (const int64_t at : {cPos - kFToC, cPos - kBToC, cPos}) check(at, formatProblem(lineAt(m_data, at).text));
    RdSpl(cPos);
    bool instrSeen = false;
    while (SplRdPos < end && SplRdPos <= fileSize()) {
        const int64_t at = SplRdPos;
        RdSpl(0);
        if (at < own) check(at, formatProblem(SplLine));
        if (SplLine.size() < 2 || SplLine[1] != ':') continue;
        switch (SplLine[0]) {
            case 'P': ++info.pLines; break;
            case 'R': ++info.rLines; break;
            case 'M': ++info.mLines; break;
            case 'I':
                if (instrSeen) check(at, "a second I: line in the record");
                instrSeen = true;
                info.instr = SplLine.substr(2);
                info.instrPos = at;
                break;
            default: break;
        }
    }
    info.end = SplRdPos;
    info.endOfProgramFollows = m_data.compare(static_cast<size_t>(std::min(info.end, fileSize() + 1) - 1),
                                              kEndText.size(), kEndText) == 0;
    return info;
}

bool SpoolReplay::put(const LineWrite& w, const ReplayContext& ctx) {
    switch (w.target) {
        case Target::Per: return putValue(SplPerRegs.data(), SplPerRegs.size(), w.at, w);
        case Target::Reg: return putValue(SplRegBuf.data(), SplRegBuf.size(), w.at, w);
        case Target::Code:
            // An instruction outside the replayed image is not stored.
            putValue(SplCodeImg.data(), SplCodeImg.size(), static_cast<long>(w.at) - SplBase, w);
            return true;
        case Target::Data: return !ctx.includeMemory || putValue(SplDataImg.data(), SplDataImg.size(), w.at, w);
    }
    return false;
}

bool SpoolReplay::applyLine(std::string_view line, bool forwardValues, const ReplayContext& ctx) {
    const RecordLine l = readRecordLine(line);
    switch (l.kind) {
        case RecordLine::Kind::Other: return true;
        case RecordLine::Kind::Memory:
            if (!ctx.includeMemory) return true;
            [[fallthrough]];
        case RecordLine::Kind::Word:
            if (!(forwardValues ? l.newOk : l.oldOk)) return false;
            return put(forwardValues ? l.newValues[0] : l.oldValues[0], ctx);
        case RecordLine::Kind::Instr:
            if (!l.newOk || !l.addrOk) return false;
            for (size_t h = 0; h < 2; ++h) {
                const long idx = static_cast<long>(l.newValues[h].at) - SplBase;
                if (idx < 0 || idx + 4 > static_cast<long>(SplCodeImg.size())) continue;
                if (!l.codeOk[h]) return false;
                put(l.newValues[h], ctx);
            }
            return true;
    }
    return false;
}

bool SpoolReplay::applyRange(int64_t from, int64_t end, bool forwardValues, const ReplayContext& ctx,
                             std::string& error) {
    LineAt l = lineAt(m_data, from);  // the C: line
    int64_t pos = l.next;
    bool ok = true;
    while (ok && pos < end && pos <= fileSize()) {
        l = lineAt(m_data, pos);
        ok = applyLine(l.text, forwardValues, ctx);
        if (!ok) {
            error = m_path + ": position " + std::to_string(pos) + ": line '" + std::string(l.text.substr(0, 40)) +
                    "' does not read";
        }
        pos = l.next;
    }
    // Where RdSpl would have left them, line by line.
    SplLine.assign(l.text);
    SplRdPos = pos;
    return ok;
}

void SpoolReplay::copyLive(const ReplayContext& ctx) {
    if (ctx.liveReg) SplRegBuf = *ctx.liveReg;
    if (ctx.livePer) SplPerRegs = *ctx.livePer;
    if (ctx.includeMemory && ctx.liveData) SplDataImg = *ctx.liveData;
}

void SpoolReplay::savePrev(const ReplayContext& ctx) {
    SplPerPrev = SplPerRegs;
    SplRegPrev = SplRegBuf;
    if (ctx.includeMemory) SplDataPrev = SplDataImg;
}

SpoolReplay::Snapshot SpoolReplay::snapshot() const {
    return {SplRegBuf, SplPerRegs, SplCodeImg, SplDataImg, SplDataPrev, SplRegPrev, SplPerPrev, SplCurRec, SplFirst, SplBase};
}

void SpoolReplay::restore(const Snapshot& s) {
    SplRegBuf = s.reg;
    SplPerRegs = s.per;
    SplCodeImg = s.code;
    SplDataImg = s.data;
    SplDataPrev = s.dataPrev;
    SplRegPrev = s.regPrev;
    SplPerPrev = s.perPrev;
    SplCurRec = s.curRec;
    SplFirst = s.first;
    SplBase = s.base;
}

MoveResult SpoolReplay::failed(const std::string& error) {
    MoveResult r;
    r.ok = false;
    r.error = error;
    return r;
}

MoveResult SpoolReplay::moveForward(const ReplayContext& ctx) {
    const Snapshot before = snapshot();
    std::string error;
    auto fail = [&] { restore(before); return failed(error); };

    const auto F = linkValue(SplCurRec - kFToC, 'F', error);
    if (!F) return fail();
    int64_t cur = SplCurRec;
    std::optional<Neighbour> prev;
    if (SplFirst) {
        SplFirst = false;
    } else {
        if (*F < 1) {
            error = m_path + ": position " + std::to_string(SplCurRec - kFToC) + ": no record follows";
            return fail();
        }
        const auto c0 = linkValue(SplCurRec, 'C', error);
        if (!c0) return fail();
        prev = Neighbour{SplCurRec, *c0, *F};
        cur += *F;
    }
    const auto c = linkValue(cur, 'C', error);
    if (!c) return fail();
    const auto B2 = linkValue(cur - kBToC, 'B', error);
    if (!B2) return fail();
    const auto F2 = linkValue(cur - kFToC, 'F', error);
    if (!F2) return fail();
    if (!checkLinks(cur, *c, *B2, *F2, prev ? &*prev : nullptr, error)) return fail();
    SplCurRec = cur;

    MoveResult r;
    r.rewindPosition = static_cast<int>(*c + 1);
    const bool liveEnd = *F2 == -1 && ctx.live;
    const int64_t end = *F2 != -1 ? cur + *F2 : (ctx.live ? ctx.SplWrPos : recordsEnd());
    if (liveEnd) copyLive(ctx);
    r.rewEnabled = *B2 != -1;
    r.fwdEnabled = *F2 != -1;
    savePrev(ctx);
    if (!applyRange(cur, end, true, ctx, error)) return fail();
    SplHiColor = liveEnd ? kLiveColor : kForwardColor;
    r.showLiveListing = liveEnd;
    r.moves = 1;
    return r;
}

MoveResult SpoolReplay::moveBack(const ReplayContext& ctx) {
    const Snapshot before = snapshot();
    std::string error;
    auto fail = [&] { restore(before); return failed(error); };

    const auto c = linkValue(SplCurRec, 'C', error);
    if (!c) return fail();
    const auto B = linkValue(SplCurRec - kBToC, 'B', error);
    if (!B) return fail();
    const auto F = linkValue(SplCurRec - kFToC, 'F', error);
    if (!F) return fail();
    // The record stepped back to must be the one before: checked before
    // anything is applied.
    std::optional<Neighbour> prev;
    if (*B >= 1) {
        const int64_t prevPos = SplCurRec - *B;
        const auto pc = linkValue(prevPos, 'C', error);
        if (!pc) return fail();
        const auto pf = linkValue(prevPos - kFToC, 'F', error);
        if (!pf) return fail();
        prev = Neighbour{prevPos, *pc, *pf};
    }
    if (!checkLinks(SplCurRec, *c, *B, *F, prev ? &*prev : nullptr, error)) return fail();

    MoveResult r;
    r.rewindPosition = static_cast<int>(*c);
    int64_t end;
    if (*F == -1 && ctx.live) {
        copyLive(ctx);
        end = ctx.SplWrPos;
        RdSpl(kAPos);
        if (const auto base = parseBase(SplLine)) SplBase = *base;
    } else {
        end = *F == -1 ? recordsEnd() : SplCurRec + *F;
    }
    r.rewEnabled = *B != -1;
    r.fwdEnabled = *F != -1;
    savePrev(ctx);
    if (!applyRange(SplCurRec, end, false, ctx, error)) return fail();
    if (*B < 1) {
        SplCurRec = kFirstCPos;
        SplFirst = true;
        r.hideCursor = true;
    } else {
        SplCurRec = prev->cPos;
    }
    SplHiColor = kBackColor;
    r.moves = 1;
    return r;
}

MoveResult SpoolReplay::forward(const ReplayContext& ctx) {
    std::string error;
    if (!refresh(error)) return failed(error);
    return moveForward(ctx);
}

MoveResult SpoolReplay::back(const ReplayContext& ctx) {
    std::string error;
    if (!refresh(error)) return failed(error);
    return moveBack(ctx);
}

MoveResult SpoolReplay::goTo(long long t, const ReplayContext& ctx) {
    std::string error;
    if (!refresh(error)) return failed(error);
    const auto start = linkValue(SplCurRec, 'C', error);
    if (!start) return failed(error);
    const bool fwd = t > *start;
    MoveResult last;
    last.rewindPosition = static_cast<int>(*start);
    long long moves = 0;
    for (;;) {
        const auto B = linkValue(SplCurRec - kBToC, 'B', error);
        const auto F = linkValue(SplCurRec - kFToC, 'F', error);
        const auto c = linkValue(SplCurRec, 'C', error);
        if (!B || !F || !c) return failed(error);
        if (fwd ? !(t > *c && *F >= 1) : !(t <= *c && *B >= 1)) break;
        if (const long long jumped = jump(t, fwd, ctx)) {
            moves += jumped;
            continue;
        }
        last = fwd ? moveForward(ctx) : moveBack(ctx);
        if (!last.ok) break;
        ++moves;
    }
    last.moves = static_cast<int>(moves);
    return last;
}

// Moves over the indexed records a go-to to `t` passes, all but its last
// move, which the walk makes (so its result and the previous images are a
// move's own). Returns the moves made; 0 when the index cannot shorten the
// way from here (the current record not indexed, a live file's newest
// record, or one move left).
long long SpoolReplay::jump(long long t, bool fwd, const ReplayContext& ctx) {
    if (!m_useIndex) return 0;
    const auto cur = m_index.recordAt(SplCurRec);
    if (!cur || (SplFirst && *cur != 0)) return 0;
    const auto n = static_cast<long long>(m_index.size());
    const long long c0 = m_index.firstCount();
    if (fwd) {
        // Before the first record the first move applies it where it is.
        const long long from = SplFirst ? -1 : static_cast<long long>(*cur);
        // The walk ends on the record with count t, or the last one. The
        // record after the index may not read: the move onto the last one
        // indexed is made by the walk too, so that a move that fails there
        // leaves what a walk leaves.
        const long long to = std::min(t - c0 - 1, n - 2);
        if (to <= from) return 0;
        jumpForward(from, to, ctx);
        SplFirst = false;
        SplCurRec = m_index.cPos(static_cast<size_t>(to));
        return to - from;
    }
    if (SplFirst) return 0;
    // The walk ends on the record with count t - 1, or the first one.
    const auto from = static_cast<long long>(*cur);
    const long long to = std::max(t - c0, 1LL);
    if (to >= from) return 0;
    jumpBack(from, to, ctx);
    SplCurRec = m_index.cPos(static_cast<size_t>(to));
    return from - to;
}

// The images as after forward moves from record `from` (-1: before the
// first) onto record `to`: the summary of the last checkpoint on the way,
// then the records after it one by one.
void SpoolReplay::jumpForward(int64_t from, int64_t to, const ReplayContext& ctx) {
    int64_t next = from + 1;
    if (const auto sum = m_index.forwardSummary(static_cast<size_t>(to)); sum && static_cast<int64_t>(sum->rec) > from) {
        for (const SpoolIndex::Write& w : *sum->writes) {
            if (static_cast<int64_t>(w.rec) > from) put(SpoolIndex::unitWrite(w.unit, w.value), ctx);
        }
        next = static_cast<int64_t>(sum->rec) + 1;
    }
    std::string error;  // indexed records read both ways
    for (int64_t q = next; q <= to; ++q) {
        const auto rec = static_cast<size_t>(q);
        applyRange(m_index.cPos(rec), m_index.endPos(rec), true, ctx, error);
    }
}

// The images as after backward moves from record `from` onto record `to`:
// the old values of records from .. to + 1, the later records first. The
// summary of the first checkpoint on the way stands for the records from
// it on; a record's own lines apply in file order.
void SpoolReplay::jumpBack(int64_t from, int64_t to, const ReplayContext& ctx) {
    int64_t next = from;
    if (const auto sum = m_index.backwardSummary(static_cast<size_t>(to + 1)); sum && static_cast<int64_t>(sum->rec) <= from) {
        const auto& writes = *sum->writes;  // by record, then file order
        for (size_t end = writes.size(); end > 0;) {
            size_t begin = end;
            while (begin > 0 && writes[begin - 1].rec == writes[end - 1].rec) --begin;
            if (static_cast<int64_t>(writes[begin].rec) <= from) {
                for (size_t k = begin; k < end; ++k) put(SpoolIndex::unitWrite(writes[k].unit, writes[k].value), ctx);
            }
            end = begin;
        }
        next = static_cast<int64_t>(sum->rec) - 1;
    }
    std::string error;
    for (int64_t q = next; q > to; --q) {
        const auto rec = static_cast<size_t>(q);
        applyRange(m_index.cPos(rec), m_index.endPos(rec), false, ctx, error);
    }
}

}  // namespace kiv::spool
