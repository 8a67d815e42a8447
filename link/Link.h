#pragma once
// The KIV link: the state of the serial conversation with the target agent,
// the response parser, the three transfer primitives, the mode commands and
// the composite operations built on them. The control-window model owns one
// instance; the other windows call its operations through it.
//
// Time is counted in ticks of TickCnt (50 ms each). The owner's timer tick
// calls collect(), advanceTick(), its own AutoRun step, then ParseRx() (or
// tick() for all but the AutoRun step); data arrival calls onDataReady(), which
// parses without advancing the tick as soon as the frame under way can be
// complete, so exchanges run at line speed without a parse per character.
//
// Failures follow the link's convention: the operations return no status the
// caller must check. A refused access and a missing response both set
// AccBlocked and silence the rest of the operation (a missing response shows
// one message box and one log line first; a port that closes during the wait
// ends it without either, its loss is reported where it is detected). Every
// outermost Operation starts with AccBlocked cleared. The primitives also
// return true when their response arrived (a mirror of PktDone/RunDone for
// this exchange); a read is completed by its 'V' answer only.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "link/Transport.h"
#include "link/UiPort.h"

namespace kiv::link {

inline constexpr size_t kLeaCodeImgSize = 1024;   // LEA code RAM 3C00h-3FFFh
inline constexpr size_t kLeaRomImgSize = 12288;   // LEA code ROM 0000h-2FFFh

// Symbol-font codes of the control window's activity symbol.
inline constexpr int kSymStart = 154;  // at start, and while no line is open
inline constexpr int kSymDebugMode = 74;
inline constexpr int kSymLifeTickStar = 221;
inline constexpr int kSymLifeTickPlus = 202;
inline constexpr int kSymUploadDone = 70;

class Link {
public:
    Link(Transport& tx, UiPort& ui);
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // ---- Link state, reached by every window through the owner ----
    std::string RxBuf;          // received, not yet parsed
    int32_t TickCnt = 0;        // +1 per 50 ms tick
    uint8_t LinkMode = 0;       // 0 nothing heard yet, 1 Run-Mode, 2 Debug-Mode (as the target last said)
    bool PktDone = false;       // a 'V' response, or 'N' with code 0 while no read waits, completed
    bool RunDone = false;       // an '&' response completed
    bool AccBlocked = false;    // target access was refused; the rest of an operation is silent
    uint16_t ComPortNo = 0;     // selected port 1..4, 0 = none (set by the owner when it connects)
    std::array<uint8_t, 256> RdBuf{};  // data bytes of the last 'V' response
    std::array<uint8_t, 256> WrBuf{};  // bytes WrMem sends; callers fill it first
    std::string TargetName;     // name being collected from an 'L' response
    std::string RefName;        // first name identified since the port was opened
    uint32_t IdentCnt = 0;      // 'L' responses taken, each the answer to an Ident
    std::string LastErr;        // text of the last error or NAK
    bool AccFktLoaded = false;  // DnLdAccFkt has placed all five access routines in target RAM
    std::string CrcText;        // RunCRC: 8 hex digits, two CRC results high byte first
    uint16_t FoundWord = 0;     // FramSrch: word at the found address

    // ---- Ticks and parsing ----
    // Appends what the transport received to RxBuf (when the port is open).
    void collect();
    void advanceTick();
    // Parses RxBuf to its end; does nothing when called inside itself. On the
    // tick where TickCnt is 10 it first logs the start banner.
    void ParseRx();
    // One timer tick without an AutoRun step: collect, advance, parse.
    void tick();
    // The transport has data: collect, and parse once enough has come for
    // the frame under way to be complete (the next tick parses in any case).
    // TickCnt unchanged.
    void onDataReady();
    // Number of bytes the last 'V' response put into RdBuf.
    size_t rdBufLen() const { return m_p.dataIdx; }

    // A target operation: everything from its first request to its last, so
    // that no other operation can start in between. Window events are
    // processed only while the link waits (for a response, for ticks, or in
    // pumpEvents()); an operation started by an event handler there is
    // refused: it sends nothing, and one log line names what was held off.
    // The owner of an operation may nest further operations and call the
    // primitives inside it. Test the object: false means refused.
    class Operation {
    public:
        Operation(Link& link, const char* name);
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;
        explicit operator bool() const { return m_ok; }

    private:
        Link& m_link;
        bool m_ok;
    };

    // True while an operation is under way: windows hold their input off.
    bool busy() const { return m_depth > 0 || m_waiting; }
    // The outermost operation under way ("Multi-step", "UpLdRomCode"), or
    // empty when the link is idle.
    std::string_view operationName() const { return m_op ? std::string_view(m_op) : std::string_view(); }
    // Waits `ticks` timer ticks, processing window events.
    void waitTicks(uint32_t ticks);
    // Lets the windows repaint and take clicks (a break button) in the middle
    // of an operation, without waiting for anything.
    void pumpEvents();

    // A port is selected and open.
    bool portOpen() const;

    // The line to the target has closed (Disconnect, or the port was lost):
    // everything learned about the target is forgotten, so the next target
    // connected, even on the same port, is met as a new one: its mode, its
    // name, the routines in its RAM (AccFktLoaded), the CRC result, what it
    // sent last (RxBuf, RdBuf, the parser's frame under way, the completion
    // flags) and whether its life tick was reported. The start banner is not
    // logged again.
    void forgetTarget();

    // Work that needs no answer from the target and may run while it works:
    // runs once, right after the next request frame has been written, before
    // the wait for its answer. Cleared (and not run) by the next call, or
    // when the caller takes it back with afterNextSend({}); a request that is
    // refused before it is written leaves it pending.
    void afterNextSend(std::function<void()> job) { m_afterSend = std::move(job); }
    bool afterSendPending() const { return static_cast<bool>(m_afterSend); }

    // ---- Primitives: one request frame each, sent and awaited 8 ticks ----
    // Reads `count` (1..256) bytes at `adr` into RdBuf.
    bool RdMem(uint32_t adr, uint16_t count);
    // Writes WrBuf[0..count-1] (count 1..256) to `adr`.
    bool WrMem(uint32_t adr, uint16_t count);
    // Calls the routine at `adr` on the target; done when it has returned.
    bool XCode(uint32_t adr);

    // ---- Mode and identity commands (no wait; the target's answer sets LinkMode / RefName) ----
    void DebugMode();  // DC3
    void RunMode();    // DC1
    void Ident();      // "?"

    // ---- Composite operations ----
    // Clears AccBlocked and writes the five access routines. Sets AccFktLoaded
    // only when every write was acknowledged, so a refused or lost download
    // is tried again by the next caller that tests the flag.
    void DnLdAccFkt();
    // Clears AccBlocked and writes the CRC routine.
    void DnLdCRCfkt();
    // Two CRC runs over the target software; the result goes to CrcText.
    void RunCRC();
    // Reads LEA code RAM 3C00h-3FFFh into `LeaCodeImg` (owned by the caller),
    // 8 passes of 128 bytes; stops at the first refused access.
    void UpLdRamCode(std::span<uint8_t, kLeaCodeImgSize> LeaCodeImg);
    // Reads the LEA code ROM into `LeaRomImg` (owned by the caller), 96 passes
    // of 128 bytes, with its progress on the splash window's detail line.
    void UpLdRomCode(std::span<uint8_t, kLeaRomImgSize> LeaRomImg);
    // Writes `count` LEA words taken from WrBuf (4 bytes each, little-endian)
    // to LEA code memory from LEA word address `first`, 16 words per
    // exchange; chunk k takes WrBuf[64k .. 64k+63]. WrBuf holds 64 words, so
    // a larger count is cut to 64 (logged). `count` is 0 on return (left as
    // it was when the link was busy and nothing was written).
    void WrLeaCRam(uint16_t first, uint16_t& count);
    // Lets the target search [start, end) for the first 16-bit word w with
    // (w AND mask) = (value AND mask), waiting `wait` ticks for it. `found`
    // is its address, or an address at or beyond `end` when there is none or
    // the result could not be read; FoundWord is w.
    void FramSrch(uint32_t value, uint32_t mask, uint32_t start, uint32_t end, uint32_t wait,
                  uint32_t& found);

private:
    struct ParserState {
        bool busy = false;
        char frameType = 0;      // 0 = between frames
        uint16_t state = 0;
        uint16_t sum = 0;        // running sum of the frame's character codes
        uint16_t rxCs = 0;       // received checksum
        uint16_t length = 0;     // length field
        uint8_t digit = 0;       // value of the last hex digit read
        uint8_t hdrSum = 0;      // low 8 bits of the sum after a 'V' header
        uint16_t rxHdrCs = 0;    // received header checksum
        uint32_t vAdr = 0;       // 'V' address field
        uint32_t vCnt = 0;       // 'V' data bytes still to come
        uint32_t vCount = 0;     // 'V' count field as announced
        uint16_t dataByte = 0;
        uint16_t dataIdx = 0;    // next free position in RdBuf
        uint16_t nakCode = 0;
        bool failed = false;     // an error was raised inside this frame: it never completes
        bool errSuppress = false;
        bool lifeTickSeen = false;
        bool bannerLogged = false;
        std::string timeLifeTick, timeNameChange, timeLastErr;
    };

    bool parseChar(char c);  // false: c was put back and is handled again
    size_t charsToComplete() const;  // at least this many more characters end the frame under way
    void completeFrame();
    void parseError(std::string_view text);
    void logTimed(std::string_view text);

    bool mayAccess(std::string_view noPortMsg);
    bool exchange(const std::string& frame, bool& doneFlag, std::string_view missingMsg);
    bool rdMem(uint32_t adr, uint16_t count);
    bool wrMem(uint32_t adr, uint16_t count);
    bool xCode(uint32_t adr);
    bool writeRoutine(uint32_t adr, std::string_view hex);
    void pumpWaiting(bool blocking);
    void sendModeChar(std::string_view ch, std::string_view noPortMsg);
    void upLdCode(std::span<uint8_t> img, bool rom);

    Transport& m_tx;
    UiPort& m_ui;
    ParserState m_p;
    size_t m_need = 1;            // RxBuf length at which onDataReady() parses
    std::function<void()> m_afterSend;
    const char* m_op = nullptr;  // name of the outermost operation under way
    int m_depth = 0;             // operations under way (the owner's nested ones included)
    bool m_waiting = false;      // window events are being processed inside an operation
    // The read being waited for: a 'V' response for another address or
    // count (a late answer to an earlier read) does not complete it.
    bool m_expectRead = false;
    bool m_refusedInRun = false;  // the awaited request was refused with "Cmd not accepted in Run"
    uint32_t m_expectAdr = 0;
    uint32_t m_expectCount = 0;
    // The write being waited for: a 'V' answer completes it only when it
    // names the write's address (a stray read answer is no acknowledgement).
    bool m_expectWrite = false;
    uint32_t m_writeAdr = 0;
};

// Text of a NAK code of an 'N' response.
std::string_view nakText(unsigned code);

}  // namespace kiv::link
