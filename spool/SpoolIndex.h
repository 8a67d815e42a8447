#pragma once
// The record index of a spool file, kept in memory beside the file's bytes:
// where every record's C: line lies, and at checkpoints what the records
// have written so far, so that a go-to applies one summary and at most one
// interval of records, whatever the file's length. Nothing is written to
// disk; the spool file itself is unchanged.
//
// A summary is exact for any file, not only for files whose old values agree
// with what the record before wrote: a forward summary holds, per register,
// code or data word, the last write up to its checkpoint (and in which
// record), a backward summary the old value of the first write from its
// checkpoint on. Applying the writes of the records passed over, in the
// order a walk applies them, keeps only these last ones per word.
//
// Only records that a move would pass without complaint are indexed: links
// that agree with the record before, a forward link that is set (a live
// file's newest record is not), and every line readable both ways, memory
// lines included. The index ends before the first record that is not; moves
// beyond it walk record by record as without an index.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "spool/SpoolLines.h"

namespace kiv::spool {

class SpoolIndex {
public:
    // One write as a summary keeps it.
    struct Write {
        uint32_t rec;    // record number, 0 = the first record
        uint32_t seq;    // the write's place in the file: later writes win
        uint32_t unit;   // which word: unitKey()
        uint32_t value;  // forward summaries the new value, backward ones the old
    };
    static uint32_t unitKey(const LineWrite& w) {
        return static_cast<uint32_t>(w.target) << 20 | static_cast<uint32_t>(w.width) << 16 | w.at;
    }
    static LineWrite unitWrite(uint32_t unit, uint32_t value) {
        return {static_cast<Target>(unit >> 20), static_cast<uint8_t>((unit >> 16) & 0xF),
                static_cast<uint16_t>(unit & 0xFFFF), value};
    }

    SpoolIndex();
    void clear();

    // Indexes the records after the last one indexed in `data` (the whole
    // file), up to the first that cannot be indexed (yet).
    void extend(std::string_view data);

    size_t size() const { return m_cPos.size(); }       // records indexed
    int64_t cPos(size_t rec) const { return rec < m_cPos.size() ? m_cPos[rec] : m_next; }
    // Where a move over the record stops reading: the next record's C: line.
    int64_t endPos(size_t rec) const { return cPos(rec + 1); }
    long long firstCount() const { return m_firstCount; }
    // The record whose C: line is at `cPos`, if it is indexed.
    std::optional<size_t> recordAt(int64_t cPos) const;

    // A summary and the record of its checkpoint.
    struct Summary {
        size_t rec = 0;
        const std::vector<Write>* writes = nullptr;
    };
    // Forward: the last write of every word in records 0..rec, in file order,
    // for the last checkpoint at or before `to`.
    std::optional<Summary> forwardSummary(size_t to) const;
    // Backward: the first write of every word in records rec.., the old
    // value, ordered by record then file order, for the first checkpoint at
    // or after `from`.
    std::optional<Summary> backwardSummary(size_t from) const;

    // The data words (offset from 2C00h, width in bytes) the indexed
    // records' M: lines name, in address order.
    std::vector<std::pair<uint16_t, uint8_t>> dataWords() const;

    // The records that have summaries, in order.
    const std::vector<uint32_t>& checkpoints() const { return m_ckRec; }

    // Bytes the index holds, for the record of what it costs.
    size_t memoryBytes() const;

private:
    bool commit(std::string_view data);
    void newCheckpoint(uint32_t rec);
    void snapshotForward();

    // Per word: its last write so far, and the checkpoints whose backward
    // summary got that write (a second write in the same record goes to
    // the same ones).
    struct Slot {
        int64_t lastRec = -1;
        uint32_t lastSeq = 0, lastValue = 0, unit = 0;
        uint32_t spanFirst = 0, spanEnd = 0;
    };
    static size_t wordOf(const LineWrite& w);
    Slot& slotFor(const LineWrite& w);
    std::vector<uint32_t> m_slotOf;   // word -> its slot in m_slots; allocated at the first record
    std::vector<Slot> m_slots;        // the words written so far, in first-write order

    std::vector<uint32_t> m_cPos;     // C: line of every indexed record
    int64_t m_next;                   // C: line of the record after them
    long long m_firstCount = 0, m_lastCount = 0;
    bool m_stuck = false;             // a record that cannot be indexed: the index ends there
    uint32_t m_seq = 0;

    std::vector<uint32_t> m_ckRec;
    std::vector<std::vector<Write>> m_forward, m_backward;
    int64_t m_ckBytes = 0;            // file bytes since the last checkpoint

    struct Pending {
        LineWrite write;  // the new value
        uint32_t oldValue;
    };
    std::vector<Pending> m_pending;   // the writes of the record being indexed
};

}  // namespace kiv::spool
