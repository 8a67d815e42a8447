#include "spool/SpoolReplay.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "text/FileRead.h"

#include "text/Hex.h"
#include "spool/SpoolFormat.h"

namespace kiv::spool {

namespace {

constexpr int kMaxLine = 133;

// The hex field of `digits` characters at 1-based position `pos1`.
std::optional<unsigned> hexAt(const std::string& line, size_t pos1, size_t digits) {
    if (pos1 - 1 + digits > line.size()) return std::nullopt;
    return text::hexValue(std::string_view(line).substr(pos1 - 1, digits));
}

// Bytes of a word written high byte first at 1-based `pos1`, stored low byte first.
bool putBytes(uint8_t* img, size_t imgSize, size_t index, const std::string& line, size_t pos1, size_t bytes) {
    if (index + bytes > imgSize) return false;
    uint8_t tmp[4];
    for (size_t k = 0; k < bytes; ++k) {
        const auto b = hexAt(line, pos1 + 2 * (bytes - 1 - k), 2);
        if (!b) return false;
        tmp[k] = static_cast<uint8_t>(*b);
    }
    std::copy(tmp, tmp + bytes, img + index);
    return true;
}

void fillUnseen(CodeImg& img) {
    for (size_t i = 0; i < img.size(); i += 4) {
        for (size_t k = 0; k < 4; ++k) img[i + k] = static_cast<uint8_t>(kUnseenCode >> (8 * k));
    }
}

}  // namespace

std::optional<uint16_t> parseBase(const std::string& aLine) {
    if (aLine.rfind("A:0x", 0) != 0) return std::nullopt;
    unsigned v = 0;
    size_t digits = 0;
    for (size_t p = 4; p < aLine.size() && digits < 4; ++p, ++digits) {
        const auto d = hexAt(aLine, p + 1, 1);
        if (!d) break;
        v = v << 4 | *d;
    }
    if (digits == 0) return std::nullopt;
    return static_cast<uint16_t>(v);
}

// The writer appends records and completes only the newest record's F:
// line, so a live file is re-read from the newest record already known: a
// move reads what was written since, not the whole file.
bool SpoolReplay::refresh(std::string& error) {
    if (m_static) return true;  // a viewed file does not change under the viewer
    const size_t newest = m_data.rfind(std::string(1, kCR) + "F:");
    const size_t from = newest == std::string::npos ? 0 : newest + 1;
    auto tail = text::readFileRange(m_path, from, kMaxSpoolBytes - from, error);
    if (!tail) return false;
    m_data.resize(from);
    m_data += *tail;
    return true;
}

bool SpoolReplay::openViewer(const std::string& path, std::string& error) {
    auto bytes = text::readFileBounded(path, kMaxSpoolBytes, error);
    if (!bytes) {
        close();
        return false;
    }
    return openViewerData(std::move(*bytes), path, error);
}

bool SpoolReplay::openViewerData(std::string bytes, const std::string& name, std::string& error) {
    m_path = name;
    m_data = std::move(bytes);
    m_static = true;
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
    m_static = false;
}

int SpoolReplay::RdSpl(int64_t position) {
    if (position != 0) SplRdPos = position;
    SplLine.clear();
    int n = 0;
    for (int k = 0; k < kMaxLine; ++k) {
        if (SplRdPos < 1 || SplRdPos > fileSize()) break;
        const char c = m_data[static_cast<size_t>(SplRdPos - 1)];
        ++SplRdPos;
        ++n;
        if (c == kCR) break;
        SplLine.push_back(c);
    }
    return n;
}

std::optional<long long> SpoolReplay::linkValue(int64_t pos, char key, std::string& error) {
    auto bad = [&](const std::string& why) {
        error = m_path + ": position " + std::to_string(pos) + ": " + why;
        return std::nullopt;
    };
    if (pos < 1 || pos > fileSize()) return bad(std::string("the ") + key + ": line lies outside the file");
    // A link line the file ends in without its CR was cut short: "C: 2" may
    // have been "C: 24".
    if (RdSpl(pos) != static_cast<int>(SplLine.size()) + 1) return bad("the file ends inside this line");
    if (SplLine.size() < 3 || SplLine[0] != key || SplLine[1] != ':') {
        return bad(std::string("expected a ") + key + ": line, found '" + SplLine.substr(0, 20) + "'");
    }
    long long v = 0;
    bool neg = false, digits = false;
    for (size_t p = 2; p < SplLine.size(); ++p) {
        const char c = SplLine[p];
        if (c == ' ') continue;
        if (c == '-' && !digits && !neg) { neg = true; continue; }
        if (c < '0' || c > '9' || v > 1'000'000'000'000LL) return bad("'" + SplLine + "' does not read");
        v = v * 10 + (c - '0');
        digits = true;
    }
    if (!digits) return bad("'" + SplLine + "' does not read");
    return neg ? -v : v;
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
    const int64_t saved = SplCurRec;
    SplCurRec = cPos;
    const int64_t end = *F == -1 ? recordsEnd() : cPos + *F;
    SplCurRec = saved;
    RdSpl(cPos);
    while (SplRdPos < end && SplRdPos <= fileSize()) {
        RdSpl(0);
        if (SplLine.size() < 2 || SplLine[1] != ':') continue;
        switch (SplLine[0]) {
            case 'P': ++info.pLines; break;
            case 'R': ++info.rLines; break;
            case 'M': ++info.mLines; break;
            case 'I': info.instr = SplLine.substr(2); break;
            default: break;
        }
    }
    info.end = SplRdPos;
    info.endOfProgramFollows = m_data.compare(static_cast<size_t>(std::min(info.end, fileSize() + 1) - 1),
                                              kEndText.size(), kEndText) == 0;
    return info;
}

bool SpoolReplay::applyLine(const std::string& line, bool forwardValues, const ReplayContext& ctx) {
    if (line.size() < 2 || line[1] != ':') return true;
    switch (line[0]) {
        case 'R':
        case 'P': {
            const auto k = hexAt(line, 3, 2);
            if (!k || line.size() < 14 || line[4] != ':' || line[9] != '>') return false;
            uint8_t* img = line[0] == 'R' ? SplRegBuf.data() : SplPerRegs.data();
            const size_t size = line[0] == 'R' ? SplRegBuf.size() : SplPerRegs.size();
            return putBytes(img, size, *k, line, forwardValues ? 11 : 6, 2);
        }
        case 'I': {
            if (line.size() < 29 || line[6] != ':' || line[15] != '>' || line[20] != ':') return false;
            for (size_t half : {size_t{3}, size_t{17}}) {
                const auto a = hexAt(line, half, 4);
                if (!a) return false;
                // An instruction outside the replayed image is not stored.
                const long idx = static_cast<long>(*a) - SplBase;
                if (idx < 0 || idx + 4 > static_cast<long>(SplCodeImg.size())) continue;
                if (!putBytes(SplCodeImg.data(), SplCodeImg.size(), static_cast<size_t>(idx), line, half + 5, 4)) {
                    return false;
                }
            }
            return true;
        }
        case 'M': {
            if (!ctx.includeMemory) return true;
            const auto o = hexAt(line, 3, 4);
            if (!o || line[6] != ':') return false;
            if (line.size() == 16 && line[11] == '>') return putBytes(SplDataImg.data(), SplDataImg.size(), *o, line, forwardValues ? 13 : 8, 2);
            // 32-bit entries carry 8 digits per value.
            if (line.size() == 24 && line[15] == '>') return putBytes(SplDataImg.data(), SplDataImg.size(), *o, line, forwardValues ? 17 : 8, 4);
            return false;
        }
        default:
            return true;  // C:, F:, B:, End of Program
    }
}

bool SpoolReplay::applyRange(int64_t from, int64_t end, bool forwardValues, const ReplayContext& ctx,
                             std::string& error) {
    RdSpl(from);  // the C: line
    while (SplRdPos < end && SplRdPos <= fileSize()) {
        const int64_t at = SplRdPos;
        RdSpl(0);
        if (!applyLine(SplLine, forwardValues, ctx)) {
            error = m_path + ": position " + std::to_string(at) + ": line '" + SplLine.substr(0, 40) +
                    "' does not read";
            return false;
        }
    }
    return true;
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
    int moves = 0;
    for (;;) {
        const auto B = linkValue(SplCurRec - kBToC, 'B', error);
        const auto F = linkValue(SplCurRec - kFToC, 'F', error);
        const auto c = linkValue(SplCurRec, 'C', error);
        if (!B || !F || !c) return failed(error);
        if (fwd ? !(t > *c && *F >= 1) : !(t <= *c && *B >= 1)) break;
        last = fwd ? moveForward(ctx) : moveBack(ctx);
        if (!last.ok) break;
        ++moves;
    }
    last.moves = moves;
    return last;
}

}  // namespace kiv::spool
