#pragma once
// Replays a spool file one record at a time, forwards and backwards, without
// a target: the replay keeps its own images of the LEA peripheral block, the
// register file, the code and the data memory, applies a record's new values
// when moving forward and its old values when moving back. Records are found
// through their F: and B: offsets only.
//
// Live replay runs during a recording debug run on the file being written
// (its newest record ends at the writer's position, and at the live end the
// live state is shown); viewer mode reads a finished file, whose last record
// ends where its "End of Program" line starts, or at the end of the file.
//
// A link that points outside the file or to a line that is not the expected
// F:, B: or C: line, and a record line that does not read, stop the move with
// a message naming the byte position; the images and the position are then
// left as they were before the move.
//
// A go-to moves over whole stretches of records through the record index
// (SpoolIndex): the images it arrives at, and the move result, are those of
// moving there record by record, in the same time whatever the distance.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "lea/RegFile.h"
#include "spool/SpoolIndex.h"

namespace kiv::spool {

using CodeImg = std::array<uint8_t, 1024>;
using DataImg = std::array<uint8_t, 8192>;  // index = data memory address − 2C00h

// Highlight colour of the shown record, 0xRRGGBB.
inline constexpr uint32_t kLiveColor = 0xFF0000;
inline constexpr uint32_t kForwardColor = 0xFF00FF;
inline constexpr uint32_t kBackColor = 0x0000FF;

// What a move needs from the debugger besides the file.
struct ReplayContext {
    bool live = false;            // a recording debug run (no viewer open)
    bool includeMemory = false;   // "&Include Memory in Spool Views": M: lines and the data image take part
    int64_t SplWrPos = 0;         // the writer's next position (live)
    const lea::LeaRegImage* liveReg = nullptr;   // LeaRegBuf (live)
    const lea::LeaPerImage* livePer = nullptr;   // LeaPerRegs (live)
    const DataImg* liveData = nullptr;                // DataMemImg (live)
};

// What the views do after a move.
struct MoveResult {
    bool ok = true;
    int moves = 0;                  // records moved over (go-to may make many, or none)
    std::string error;              // why the move stopped (ok false)
    int rewindPosition = 0;         // lblState: "Rewind Position:" + dec(rewindPosition)
    bool fwdEnabled = false;        // btnSplFwd
    bool rewEnabled = false;        // btnSplRewStp
    bool showLiveListing = false;   // the live end: dispCode instead of dispSplCode
    bool hideCursor = false;        // back to position 0: no current instruction
};

class SpoolReplay {
public:
    // Replay state, named as the debugger window knows it.
    int64_t SplRdPos = 1;
    std::string SplLine;
    int64_t SplCurRec = 0;
    bool SplFirst = false;
    uint16_t SplBase = 0x3C00;
    lea::LeaRegImage SplRegBuf{}, SplRegPrev{};
    lea::LeaPerImage SplPerRegs{}, SplPerPrev{};
    CodeImg SplCodeImg{};
    DataImg SplDataImg{}, SplDataPrev{};
    uint32_t SplHiColor = kLiveColor;

    // Viewer: reads the file (its header first: what is no spool file is
    // not read further), indexes its records, clears the code image to the
    // unseen mark, reads SplBase from the A: line and stands before the
    // first record. False, with `error`, when the file cannot be read, does
    // not fit in memory, or is not a spool file.
    bool openViewer(const std::string& path, std::string& error);
    // The same over bytes already read (`name` names them in messages).
    bool openViewerData(std::string bytes, const std::string& name, std::string& error);
    // Live: follows the file the writer writes; SplCurRec is set by the
    // writer's records. SplBase is the command start, and the code image
    // holds the code from there as `LeaCodeImg` (from 3C00h) has it now, the
    // unseen mark beyond.
    void openLive(const std::string& path, uint16_t CmdStartAdr, std::span<const uint8_t, 1024> LeaCodeImg);
    void close();
    bool isOpen() const { return !m_path.empty(); }

    // Reads the line at `position` (not 0) or at SplRdPos into SplLine, at
    // most 133 bytes, stopping at a CR or the end of the file; returns the
    // number of bytes read, CR included.
    int RdSpl(int64_t position);

    MoveResult forward(const ReplayContext& ctx);
    MoveResult back(const ReplayContext& ctx);
    // Moves until the record with count t (forward) or the first record
    // whose count is below t (backward); the direction is decided once.
    // The views are drawn once, after the last move.
    MoveResult goTo(long long t, const ReplayContext& ctx);

    // The count of the C: line of the current record.
    std::optional<long long> currentCount();

    // The data words (offset from 2C00h, width in bytes) that M: lines name,
    // in address order.
    std::vector<std::pair<uint16_t, uint8_t>> dataWords() const { return m_index.dataWords(); }

    // Go-to through the record index (on by default); off, a go-to walks
    // record by record. Either way it arrives at the same images.
    void setUseIndex(bool on) { m_useIndex = on; }
    const SpoolIndex& index() const { return m_index; }

    // One record of the chain, read without applying it (a viewer file).
    // Its links are checked against the record before it (`prev`, nothing
    // for the first record), as a move checks them.
    struct RecordInfo {
        int64_t cPos = 0;             // position of its C: line
        long long count = 0, forward = 0, backward = 0;
        int pLines = 0, rLines = 0, mLines = 0;
        std::string instr;            // the I: line without its "I:", empty when none
        int64_t instrPos = 0;         // its position
        int64_t end = 0;              // position after its last line
        bool endOfProgramFollows = false;
        // The first line not written as the recorder writes it (blanks,
        // widths, digits, keys), and its position; empty when none.
        std::string formatProblem;
        int64_t formatPos = 0;
    };
    std::optional<RecordInfo> recordAt(int64_t cPos, std::string& error, const RecordInfo* prev = nullptr);

private:
    bool refresh(std::string& error);
    MoveResult moveForward(const ReplayContext& ctx);
    MoveResult moveBack(const ReplayContext& ctx);
    int64_t fileSize() const { return static_cast<int64_t>(m_data.size()); }
    std::optional<long long> linkValue(int64_t pos, char key, std::string& error);
    bool applyRange(int64_t from, int64_t end, bool forwardValues, const ReplayContext& ctx, std::string& error);
    bool applyLine(std::string_view line, bool forwardValues, const ReplayContext& ctx);
    bool put(const LineWrite& w, const ReplayContext& ctx);
    long long jump(long long t, bool fwd, const ReplayContext& ctx);
    void jumpForward(int64_t from, int64_t to, const ReplayContext& ctx);
    void jumpBack(int64_t from, int64_t to, const ReplayContext& ctx);
    bool readWhole(const std::string& path, std::string& error);
    void indexRecords();
    int64_t recordsEnd();   // viewer: start of "End of Program", or the end of the file
    void copyLive(const ReplayContext& ctx);
    void savePrev(const ReplayContext& ctx);
    MoveResult failed(const std::string& error);
    struct Neighbour {
        int64_t cPos;
        long long count, forward;
    };
    bool checkLinks(int64_t cPos, long long count, long long B, long long F, const Neighbour* prev,
                    std::string& error);

    std::string m_path;
    std::string m_data;     // the file's bytes; live: re-read as it grows
    bool m_static = false;  // viewer: read once
    SpoolIndex m_index;
    bool m_useIndex = true;
    struct Snapshot {
        lea::LeaRegImage reg;
        lea::LeaPerImage per;
        CodeImg code;
        DataImg data, dataPrev;
        lea::LeaRegImage regPrev;
        lea::LeaPerImage perPrev;
        int64_t curRec;
        bool first;
        uint16_t base;
    };
    Snapshot snapshot() const;
    void restore(const Snapshot& s);
};

// The A: line's code base: the hex digits after "A:0x".
std::optional<uint16_t> parseBase(const std::string& aLine);

}  // namespace kiv::spool
