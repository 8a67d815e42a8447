/*
 * Writes a spool file as a chain of records. `create` truncates the file and writes the header
 * lines, the A: line and record 0. Each `writeStepRecord` starts a record with an F:-1 placeholder
 * and a B: line holding the previous record's length, then writes the changed P:/R: words and the
 * I: line. It then overwrites the previous record's F: digits with that same length. Positions are
 * 1-based, and any failed write closes the file through `fail`, after which every write returns
 * false.
 */
#include "spool/SpoolWriter.h"

#include <array>

#include "text/Hex.h"
#include "spool/SpoolFormat.h"

namespace kiv::spool {

using lea::LeaPerImage;
using lea::LeaRegImage;

namespace {

constexpr std::array<std::string_view, 6> kHeader{
    "//KIV_Debugger 0.78 LEA Code Run Spool File",
    "//Filename: ",
    "//Created : ",
    "//Legend",
    "//A:Baseadr      B:Backw. offs. C:Cyclecount   F:forward offset   ",
    "//I:Instruction  M:Memory       P:PMR reg file R:register file    ",
};

// The code word at `offset` of the image as 8 digits, byte 3 first; a word
// outside the image has none and reads as the replay's unseen-code mark.
std::string codeWordText(CodeImage code, int offset) {
    // The whole 4-byte word must fit: offset 1020 reads bytes 1020..1023, while offset 1021 or a
    // negative offset gives the unseen mark.
    if (offset < 0 || offset + 3 >= static_cast<int>(code.size())) {
        return text::hexFixed(kUnseenCode, 8);
    }
    const auto i = static_cast<size_t>(offset);
    // Bytes are stored low first and printed high first, so bytes 01 02 03 04 read as 04030201.
    return hex2(code[i + 3]) + hex2(code[i + 2]) + hex2(code[i + 1]) + hex2(code[i]);
}

std::string instrText(CodeImage code, int offset) {
    return hex4(static_cast<unsigned>(0x3C00 + offset)) + ":" + codeWordText(code, offset);
}

std::string wordChange(char key, size_t k, uint16_t oldWord, uint16_t newWord) {
    // Key, two-digit byte offset, old word, '>' and new word, in the form of the P:, R: and
    // first-record lines.
    return std::string(1, key) + ":" + hex2(static_cast<unsigned>(k)) + ":" + hex4(oldWord) + ">" + hex4(newWord);
}

}  // namespace

// Every link and header line gets exactly `width` bytes before its CR. The F: digits can then be
// overwritten in place later without moving any byte after them.
std::string SpoolWriter::padCut(std::string_view text, size_t width) {
    std::string s(text.substr(0, width));
    s.resize(width, ' ');
    return s;
}

bool SpoolWriter::fail(const std::string& what) {
    // The message names the 1-based position where the failing line was to start. Closing here
    // clears SplOpen, so each later write is refused at its first check.
    m_error = m_path + ": " + what + " at position " + std::to_string(SplWrPos);
    if (m_file.is_open()) m_file.close();
    SplOpen = false;
    return false;
}

bool SpoolWriter::writeAt(int64_t pos, std::string_view bytes) {
    if (!SplOpen) return false;
    // The stream is 0-based while spool positions start at 1.
    m_file.seekp(pos - 1);
    m_file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!m_file) return fail("write failed");
    return true;
}

// Header and A: lines pass false, so SplRecLen counts only bytes from a record's F: line on.
bool SpoolWriter::writeLine(std::string_view text, bool countInRecord) {
    std::string line(text);
    line.push_back(kCR);
    if (!writeAt(SplWrPos, line)) return false;
    const auto n = static_cast<int64_t>(line.size());
    SplWrPos += n;
    if (countInRecord) SplRecLen += n;
    return true;
}

bool SpoolWriter::create(const std::string& path, const std::string& headerName, const std::string& date,
                         const std::string& time, uint16_t CmdStartAdr, const LeaPerImage& per,
                         uint16_t cmdWordBefore, CodeImage code) {
    if (m_file.is_open()) m_file.close();
    m_path = path;
    m_error.clear();
    SplOpen = false;
    SplWrPos = 1;
    m_forwardPos = 0;
    // Replace an older file whole: a shorter new file must not keep an old tail.
    m_file.open(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    if (!m_file.is_open()) return fail("cannot be created");
    SplOpen = true;

    for (size_t k = 0; k < kHeader.size(); ++k) {
        std::string text(kHeader[k]);
        if (k == 1) text += headerName;
        if (k == 2) text += date + " ; " + time;
        if (!writeLine(padCut(text, kHeaderLineLen), false)) return false;
    }
    if (!writeLine(padCut("A:0x" + text::hexText(CmdStartAdr) + std::string(8, ' '), kLinkLineLen), false)) {
        return false;
    }

    SplRecLen = 0;
    if (!writeLinkLine("F:-1") || !writeLinkLine("B:-1")) return false;
    // The counted link bytes are replaced by the fixed kFToC before the C: line, which is then
    // added on top.
    SplRecLen = kFToC;
    SplStepCnt = 0;
    SplCurRec = SplWrPos;
    if (!writeLine("C:" + decText(SplStepCnt))) return false;
    // Record 0 shows every start word as changed from 0. Word 48h is written with the command word
    // held before the start rather than the read-back value.
    for (size_t k : {0x44, 0x46, 0x40, 0x42, 0x48, 0x4A}) {
        const uint16_t word = k == 0x48 ? cmdWordBefore : lea::word16(per, k);
        if (!writeLine(wordChange('P', k, 0, word))) return false;
    }
    const int off = CmdStartAdr - 0x3C00;
    // No step has happened yet, so the start instruction is both the stepped and the next one.
    if (!writeLine("I:" + instrText(code, off) + ">" + instrText(code, off))) return false;
    m_file.flush();
    return static_cast<bool>(m_file) || fail("write failed");
}

bool SpoolWriter::completePreviousForward() {
    // Zero means no link is pending: right after `create`, or once a patch has been written.
    if (m_forwardPos == 0) return true;
    // Flushing first gets the new record to disk before the link that points to it.
    m_file.flush();
    if (!writeAt(m_forwardPos, decText(m_forwardLen))) return false;
    m_forwardPos = 0;
    m_file.flush();
    return static_cast<bool>(m_file) || fail("write failed");
}

bool SpoolWriter::startRecord() {
    // The previous record's F: line starts at SplWrPos − SplRecLen, and +2 skips "F:". For
    // example, an F: at 500 with SplRecLen 120 gives SplWrPos 620 and patch position 502.
    m_forwardPos = SplWrPos - SplRecLen + 2;
    m_forwardLen = SplRecLen;
    const int64_t previousLen = SplRecLen;
    SplRecLen = 0;
    if (!writeLinkLine("F:-1") || !writeLinkLine("B:" + decText(previousLen))) return false;
    SplCurRec = SplWrPos;
    SplRecLen = kFToC;
    SplStepCnt += 1;
    return writeLine("C:" + decText(SplStepCnt));
}

bool SpoolWriter::writeStepRecord(const LeaPerImage& per, const LeaPerImage& perPrev, const LeaRegImage& reg,
                                  const LeaRegImage& regPrev, CodeImage code, uint16_t CmdStartAdr,
                                  uint16_t& StepOff) {
    if (!SplOpen || !startRecord()) return false;
    // Words are compared byte pair by byte pair, and k is the byte offset printed in the line;
    // unchanged words give no line.
    for (size_t k = 0; k + 1 < per.size(); k += 2) {
        if (per[k] != perPrev[k] || per[k + 1] != perPrev[k + 1]) {
            if (!writeLine(wordChange('P', k, lea::word16(perPrev, k), lea::word16(per, k)))) return false;
        }
    }
    for (size_t k = 0; k + 1 < reg.size(); k += 2) {
        if (reg[k] != regPrev[k] || reg[k + 1] != regPrev[k + 1]) {
            if (!writeLine(wordChange('R', k, lea::word16(regPrev, k), lea::word16(reg, k)))) return false;
        }
    }
    const int pcByte = lea::word16(reg, lea::reg::kPC) * 4;
    // PC counts 4-byte words, so PC F02h gives byte 3C08h and offset 8. A PC below the command
    // start is shown as the command start.
    const int newOff = pcByte < CmdStartAdr ? CmdStartAdr - 0x3C00 : pcByte - 0x3C00;
    if (!writeLine("I:" + instrText(code, StepOff) + ">" + instrText(code, newOff))) return false;
    StepOff = static_cast<uint16_t>(newOff);
    // Patched last, so a run cut off while this record is being written leaves the previous F: at
    // -1.
    return completePreviousForward();
}

bool SpoolWriter::writeMemLine(uint16_t offset, uint32_t oldValue, uint32_t newValue, bool wide) {
    if (!SplOpen) return false;
    const int digits = wide ? 8 : 4;
    if (!writeLine("M:" + hex4(offset) + ":" + text::hexFixed(oldValue, digits) + ">" +
                   text::hexFixed(newValue, digits))) {
        return false;
    }
    // M: lines count into the current record's length, which reaches its F: line only when the
    // next record starts.
    m_file.flush();
    return static_cast<bool>(m_file) || fail("write failed");
}

bool SpoolWriter::finish(bool withClosingRecord) {
    if (!SplOpen) return false;
    // The closing record is only F:, B: and C:. Its own F: stays -1, while the record before it
    // gets its link patched below.
    if (withClosingRecord && !startRecord()) return false;
    std::string end(kEndText);
    end += kCR;
    end += kEndOfFile;
    // The end text is not counted in SplRecLen.
    if (!writeAt(SplWrPos, end)) return false;
    SplWrPos += static_cast<int64_t>(end.size());
    if (!completePreviousForward()) return false;
    m_file.close();
    SplOpen = false;
    return true;
}

bool SpoolWriter::writeClosingRecord() { return finish(true); }
bool SpoolWriter::closeManually() { return finish(false); }

}  // namespace kiv::spool
