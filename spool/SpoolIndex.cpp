#include "spool/SpoolIndex.h"

#include <algorithm>

#include "spool/SpoolFormat.h"

namespace kiv::spool {

namespace {

constexpr size_t kCodeSlots = 65536;  // an I: line names any 16-bit address
constexpr size_t kSlots = 256 + 256 + kCodeSlots + 2 * kDataBytes;
constexpr uint32_t kNoSlot = 0xFFFFFFFF;

// Checkpoints are placed so that their summaries take at most 1/kSpacing of
// the file's bytes: the index stays a small part of what the file holds,
// and a go-to walks at most about kSpacing times a summary's size of file.
constexpr int64_t kSpacing = 24;
constexpr uint32_t kMinRecords = 64;

bool clean(const RecordLine& l) {
    if (!l.newOk || !l.oldOk) return false;
    return l.kind != RecordLine::Kind::Instr || (l.addrOk && l.codeOk[0] && l.codeOk[1]);
}

}  // namespace

SpoolIndex::SpoolIndex() { clear(); }

// The memory goes with the file: an index of a million records holds some
// megabytes.
void SpoolIndex::clear() {
    m_slotOf = {};
    m_slots = {};
    m_cPos = {};
    m_next = kFirstCPos;
    m_firstCount = m_lastCount = 0;
    m_stuck = false;
    m_seq = 0;
    m_ckRec = {};
    m_forward = {};
    m_backward = {};
    m_ckBytes = 0;
}

size_t SpoolIndex::wordOf(const LineWrite& w) {
    switch (w.target) {
        case Target::Per: return w.at;
        case Target::Reg: return 256u + w.at;
        case Target::Code: return 512u + w.at;
        case Target::Data: return 512u + kCodeSlots + (w.width == 4 ? kDataBytes : 0) + w.at;
    }
    return 0;
}

SpoolIndex::Slot& SpoolIndex::slotFor(const LineWrite& w) {
    if (m_slotOf.empty()) m_slotOf.assign(kSlots, kNoSlot);
    uint32_t& k = m_slotOf[wordOf(w)];
    if (k == kNoSlot) {
        k = static_cast<uint32_t>(m_slots.size());
        m_slots.emplace_back();
        m_slots.back().unit = unitKey(w);
    }
    return m_slots[k];
}

std::optional<size_t> SpoolIndex::recordAt(int64_t cPos) const {
    const auto it = std::lower_bound(m_cPos.begin(), m_cPos.end(), cPos,
                                     [](uint32_t a, int64_t b) { return static_cast<int64_t>(a) < b; });
    if (it == m_cPos.end() || *it != cPos) return std::nullopt;
    return static_cast<size_t>(it - m_cPos.begin());
}

void SpoolIndex::extend(std::string_view data) {
    while (!m_stuck && commit(data)) {
    }
}

// Indexes the record at m_next, if a move could pass it without complaint.
bool SpoolIndex::commit(std::string_view data) {
    const int64_t p = m_next;
    std::string why;
    // Until its forward link is set a record may still grow (a live file's
    // newest record): it is tried again later.
    const auto F = linkAt(data, p - kFToC, 'F', why);
    if (!F || *F == -1) return false;
    const auto B = linkAt(data, p - kBToC, 'B', why);
    const auto c = linkAt(data, p, 'C', why);
    const bool first = m_cPos.empty();
    const bool linked = B && c && *F >= 1 && (first ? *B == -1 : *B == p - cPos(m_cPos.size() - 1) && *c == m_lastCount + 1);
    if (!linked || p + *F > static_cast<int64_t>(kMaxSpoolBytes)) {
        m_stuck = true;
        return false;
    }
    // The record's lines as a move reads them: from after its C: line up to
    // the next record's C: line (its F: and B: lines write nothing), or the
    // end of the file.
    const int64_t end = p + *F;
    m_pending.clear();
    for (int64_t pos = lineAt(data, p).next; pos < end && pos <= static_cast<int64_t>(data.size());) {
        const LineAt l = lineAt(data, pos);
        const RecordLine line = readRecordLine(l.text);
        if (!clean(line)) {
            m_stuck = true;
            return false;
        }
        for (int w = 0; w < line.writes; ++w) {
            const auto k = static_cast<size_t>(w);
            m_pending.push_back({line.newValues[k], line.oldValues[k].value});
        }
        pos = l.next;
    }

    const auto rec = static_cast<uint32_t>(m_cPos.size());
    if (first) m_firstCount = *c;
    m_lastCount = *c;
    const int64_t estimate = static_cast<int64_t>(2 * m_slots.size() * sizeof(Write));
    if (first || (rec - m_ckRec.back() >= kMinRecords && m_ckBytes >= kSpacing * estimate)) newCheckpoint(rec);
    for (const Pending& pw : m_pending) {
        const LineWrite& nw = pw.write;
        Slot& s = slotFor(nw);
        const uint32_t seq = m_seq++;
        // The backward summaries of the checkpoints since this word's last
        // write get its old value; a second write in the same record goes
        // where the first went, later in file order.
        if (s.lastRec != rec) {
            s.spanEnd = static_cast<uint32_t>(m_ckRec.size());
            s.spanFirst = s.spanEnd;
            // Mostly the word was written since the newest checkpoint.
            if (s.lastRec < static_cast<int64_t>(m_ckRec.back())) {
                s.spanFirst = static_cast<uint32_t>(
                    std::upper_bound(m_ckRec.begin(), m_ckRec.end(), s.lastRec,
                                     [](int64_t a, uint32_t b) { return a < static_cast<int64_t>(b); }) -
                    m_ckRec.begin());
            }
        }
        for (uint32_t k = s.spanFirst; k < s.spanEnd; ++k) m_backward[k].push_back({rec, seq, s.unit, pw.oldValue});
        s.lastRec = rec;
        s.lastSeq = seq;
        s.lastValue = nw.value;
    }
    if (m_ckRec.back() == rec) snapshotForward();
    m_cPos.push_back(static_cast<uint32_t>(p));
    m_ckBytes += *F;
    m_next = p + *F;
    return true;
}

void SpoolIndex::newCheckpoint(uint32_t rec) {
    m_ckRec.push_back(rec);
    m_backward.emplace_back();
    m_ckBytes = 0;
}

void SpoolIndex::snapshotForward() {
    std::vector<Write> f;
    f.reserve(m_slots.size());
    for (const Slot& s : m_slots) {
        f.push_back({static_cast<uint32_t>(s.lastRec), s.lastSeq, s.unit, s.lastValue});
    }
    std::sort(f.begin(), f.end(), [](const Write& a, const Write& b) { return a.seq < b.seq; });
    m_forward.push_back(std::move(f));
}

std::optional<SpoolIndex::Summary> SpoolIndex::forwardSummary(size_t to) const {
    if (m_ckRec.empty() || m_forward.size() != m_ckRec.size()) return std::nullopt;
    const auto it = std::upper_bound(m_ckRec.begin(), m_ckRec.end(), to);
    if (it == m_ckRec.begin()) return std::nullopt;
    const auto k = static_cast<size_t>(it - m_ckRec.begin()) - 1;
    return Summary{m_ckRec[k], &m_forward[k]};
}

std::optional<SpoolIndex::Summary> SpoolIndex::backwardSummary(size_t from) const {
    const auto it = std::lower_bound(m_ckRec.begin(), m_ckRec.end(), from);
    if (it == m_ckRec.end()) return std::nullopt;
    const auto k = static_cast<size_t>(it - m_ckRec.begin());
    return Summary{m_ckRec[k], &m_backward[k]};
}

std::vector<std::pair<uint16_t, uint8_t>> SpoolIndex::dataWords() const {
    std::vector<std::pair<uint16_t, uint8_t>> words;
    for (const Slot& s : m_slots) {
        const LineWrite w = unitWrite(s.unit, 0);
        if (w.target == Target::Data) words.emplace_back(w.at, w.width);
    }
    std::sort(words.begin(), words.end());
    return words;
}

size_t SpoolIndex::memoryBytes() const {
    size_t n = m_cPos.capacity() * sizeof(uint32_t) + m_slotOf.capacity() * sizeof(uint32_t) +
               m_slots.capacity() * sizeof(Slot);
    for (const auto& v : m_forward) n += v.capacity() * sizeof(Write);
    for (const auto& v : m_backward) n += v.capacity() * sizeof(Write);
    return n;
}

}  // namespace kiv::spool
