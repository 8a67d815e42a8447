#pragma once
// Records a debug run into a spool file, one record per step: the changed
// words of the LEA peripheral block (P:) and of the saved register file (R:),
// the instruction stepped and the next one (I:), and the changed data memory
// words (M:) that the data memory view adds.

#include <cstdint>
#include <fstream>
#include <span>
#include <string>

#include "lea/RegFile.h"

namespace kiv::spool {

using CodeImage = std::span<const uint8_t, 1024>;  // LeaCodeImg: index i is byte address 3C00h + i

class SpoolWriter {
public:
    // Writer state, named as the debugger window knows it.
    int64_t SplWrPos = 1;     // 1-based position of the next write
    int64_t SplRecLen = 0;    // bytes of the current record from its F: line
    int SplStepCnt = 0;       // count of the last C: line
    bool SplOpen = false;     // open for writing
    int64_t SplCurRec = 0;    // C: line of the newest record

    // Creates the file at `path` (an older file of the same name is replaced
    // whole) and writes the header, the A: line and the first record: six
    // P: lines of the command's start words and the I: line of its first
    // instruction. `headerName` is the file name without directory, `date`
    // "mm-dd-yyyy", `time` "hh:mm:ss". `per` holds the peripheral block read
    // back by the start; `cmdWordBefore` the command word it held before.
    // False when the file cannot be created or written (see error()).
    bool create(const std::string& path, const std::string& headerName, const std::string& date,
                const std::string& time, uint16_t CmdStartAdr, const lea::LeaPerImage& per,
                uint16_t cmdWordBefore, CodeImage code);

    // One step record, written after the step and before the views show it:
    // the previous copies still hold what was shown before the step.
    // `StepOff` is the code offset of the instruction the step started at;
    // it becomes the offset of the instruction at the new PC. A PC beyond
    // the code image is written with its address and code word FFFFFFFDh.
    bool writeStepRecord(const lea::LeaPerImage& per, const lea::LeaPerImage& perPrev,
                         const lea::LeaRegImage& reg, const lea::LeaRegImage& regPrev, CodeImage code,
                         uint16_t CmdStartAdr, uint16_t& StepOff);

    // "M:" + offset + ":" + old + ">" + new, 4 digits per value, 8 when `wide`.
    bool writeMemLine(uint16_t offset, uint32_t oldValue, uint32_t newValue, bool wide);

    // End of the debug run: the closing record, "End of Program", close.
    bool writeClosingRecord();
    // "Close Spoolfile Manually": only "End of Program" at the write position, close.
    bool closeManually();
    // Closes the file as it stands, without its closing lines (the viewer
    // takes over); nothing is written after this.
    void abandon() {
        if (m_file.is_open()) m_file.close();
        SplOpen = false;
    }

    // Why the last write failed; the file is then closed (SplOpen false).
    const std::string& error() const { return m_error; }
    const std::string& path() const { return m_path; }

private:
    bool writeAt(int64_t pos, std::string_view bytes);
    bool writeLine(std::string_view text, bool countInRecord = true);
    bool writeLinkLine(std::string_view text) { return writeLine(padCut(text, 16)); }
    // The previous record's forward link is set only once the record after
    // it is on disk, so a recording cut off at any byte (the controller
    // killed) still ends at its last complete record.
    bool completePreviousForward();
    bool startRecord();
    bool finish(bool withClosingRecord);
    bool fail(const std::string& what);
    static std::string padCut(std::string_view text, size_t width);

    int64_t m_forwardPos = 0;  // the previous record's F: digits, 0 when set
    int64_t m_forwardLen = 0;  // ... and the length they take
    std::fstream m_file;
    std::string m_path;
    std::string m_error;
};

}  // namespace kiv::spool
