#include "link/Link.h"

#include <utility>

#include "text/Hex.h"
#include "link/Frames.h"

namespace kiv::link {

namespace {

constexpr int32_t kBannerTick = 10;
constexpr uint32_t kResponseTicks = 8;  // 400 ms
constexpr std::string_view kFrameTypes = "*+-NLV&";
constexpr std::string_view kPktMissing = "Packet Response missing";
constexpr std::string_view kRunMissing = "Execute: Run Complete missing";

uint32_t ticksBetween(int32_t from, int32_t to) {
    return static_cast<uint32_t>(to) - static_cast<uint32_t>(from);
}

}  // namespace

std::string_view nakText(unsigned code) {
    static constexpr std::string_view kTexts[] = {
        "NAK general",         "Hex field error",   "Cmd not accepted in Run",   "Parsing error",
        "Length error Cmd0",   "Unknown Cmd0",      "CS error on Cmd",           "Unknown CmdX",
        "Unfinished implementation", "Header CS error",
    };
    if (code >= 1 && code <= std::size(kTexts)) return kTexts[code - 1];
    return "Unknown error";
}

Link::Link(Transport& tx, UiPort& ui) : m_tx(tx), m_ui(ui) {}

// Only an event handler can start an operation while the link waits: the
// operation under way is the one waiting.
Link::Operation::Operation(Link& link, const char* name)
    : m_link(link), m_ok(!link.m_waiting) {
    if (!m_ok) {
        link.logTimed(std::string("Link busy with ") + (link.m_op ? link.m_op : "a request") + ": " + name +
                      " held off");
        return;
    }
    if (link.m_depth++ == 0) {
        link.m_op = name;
        // A refusal silences the rest of its own operation only: every user
        // operation starts with the target reachable again.
        link.AccBlocked = false;
    }
}

Link::Operation::~Operation() {
    if (!m_ok) return;
    if (--m_link.m_depth == 0) m_link.m_op = nullptr;
}

void Link::pumpWaiting(bool blocking) {
    const bool outer = m_waiting;
    m_waiting = true;
    if (blocking) m_ui.pump();
    else m_ui.processPending();
    m_waiting = outer;
}

void Link::pumpEvents() { pumpWaiting(false); }

bool Link::portOpen() const { return ComPortNo != 0 && m_tx.isOpen(); }

void Link::forgetTarget() {
    RxBuf.clear();
    LinkMode = 0;
    PktDone = RunDone = false;
    RdBuf.fill(0);
    TargetName.clear();
    RefName.clear();
    LastErr.clear();
    AccFktLoaded = false;
    CrcText.clear();
    FoundWord = 0;
    // A frame the old target left half sent must not take the new one's
    // first characters; the banner belongs to the program, not the target.
    const bool busy = m_p.busy, banner = m_p.bannerLogged;
    m_p = ParserState{};
    m_p.busy = busy;
    m_p.bannerLogged = banner;
    m_need = 1;
}

void Link::logTimed(std::string_view text) {
    std::string line = m_ui.timeOfDay();
    line += ": ";
    line += text;
    m_ui.log(line);
}

// ---- Ticks and parsing ----

void Link::collect() {
    if (m_tx.isOpen()) RxBuf += m_tx.readAll();
}

void Link::advanceTick() { TickCnt = static_cast<int32_t>(static_cast<uint32_t>(TickCnt) + 1u); }

void Link::tick() {
    collect();
    advanceTick();
    ParseRx();
}

void Link::onDataReady() {
    collect();
    // Characters arrive a few at a time; the parser is woken only when the
    // frame under way can have ended. A frame that errs resynchronises
    // character by character (m_need is 1 then).
    if (RxBuf.size() >= m_need) ParseRx();
}

// The least number of characters, counted from the parser's state, that can
// still end the frame under way: blanks only make it an underestimate, which
// costs a parse, never an answer.
size_t Link::charsToComplete() const {
    const ParserState& p = m_p;
    if (p.frameType == 0) return 5;  // type, length 00, checksum
    if (p.failed || p.errSuppress) return 1;
    const size_t data = 2 * static_cast<size_t>(p.vCnt);
    switch (p.state) {
    case 5: return 4;
    case 6: return 3;
    case 1: return 2;
    case 2: return 1;
    case 13: return 4;
    case 14: return 3;
    case 25: return 2 + data + 2;
    case 26: return 1 + data + 2;
    case 27: return data + 2;
    case 28: return data + 1;
    default: break;
    }
    if (p.state >= 7 && p.state <= 12) return static_cast<size_t>(13 - p.state) + 2;
    if (p.state >= 15 && p.state <= 20) return static_cast<size_t>(21 - p.state) + 4 + 2 + 2;
    if (p.state >= 21 && p.state <= 24) return static_cast<size_t>(25 - p.state) + 2 + 2;
    return 1;
}

void Link::ParseRx() {
    if (m_p.busy) return;
    m_p.busy = true;
    if (TickCnt == kBannerTick && !m_p.bannerLogged) {
        m_p.bannerLogged = true;
        logTimed("Kiv_Controller V0.78 Started");
    }
    // RxBuf may grow while we parse (a log line can let the owner collect);
    // the size is read afresh on every pass.
    size_t pos = 0;
    while (pos < RxBuf.size())
        if (parseChar(RxBuf[pos])) ++pos;
    RxBuf.clear();
    m_need = charsToComplete();
    m_p.busy = false;
}

void Link::parseError(std::string_view text) {
    LastErr = text;
    if (!m_p.errSuppress) {
        const std::string t = m_ui.timeOfDay();
        m_ui.log(t + ": " + std::string(text));
        m_p.timeLastErr = t;
        m_p.errSuppress = true;
    }
    // A frame that has seen an error is never taken: its remaining digits are
    // swallowed until the next character outside "0"-"F" drops it.
    if (m_p.frameType != 0) m_p.failed = true;
}

bool Link::parseChar(char c) {
    ParserState& p = m_p;
    if (c == ' ') return true;
    if (p.frameType == 0) {
        if (kFrameTypes.find(c) != std::string_view::npos) {
            p.frameType = c;
            p.sum = static_cast<unsigned char>(c);
            p.state = 5;
            p.failed = false;
        } else {
            parseError("MCtrl:Unknown Kiv response");
        }
        return true;
    }
    // Resynchronisation: after an error the frame ends at the first character
    // that cannot belong to it, and that character is read again. The name
    // of a sound 'L' frame may hold any character: an error before the frame
    // must not drop the target's answer to Ident.
    const bool nameChar = p.frameType == 'L' && p.state >= 7 && p.state <= 12 && !p.failed;
    if (p.errSuppress && (c < '0' || c > 'F') && !nameChar) {
        p.frameType = 0;
        p.errSuppress = false;
        return false;
    }
    if (c >= '0' && c <= '9') {
        p.digit = static_cast<uint8_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
        p.digit = static_cast<uint8_t>(c - 'A' + 10);
    } else if (!nameChar) {
        // Only an 'L' frame's name may hold any character; it keeps the last
        // digit. Its length and checksum are hex like every other field.
        parseError("MCtrl:Hex field error");
        return true;
    }
    if (p.failed) return true;
    if (p.state != 1 && p.state != 2) p.sum = static_cast<uint16_t>(p.sum + static_cast<unsigned char>(c));
    const unsigned d = p.digit;
    switch (p.state) {
    case 5:
        p.length = static_cast<uint16_t>(16 * d);
        p.state = 6;
        break;
    case 6:
        p.length = static_cast<uint16_t>(p.length + d);
        if (p.length == 0) {
            p.state = 1;
        } else if (p.frameType == 'L') {
            TargetName.clear();
            p.state = 7;
        } else if (p.frameType == 'N') {
            p.state = 13;
        } else if (p.frameType == 'V') {
            p.vAdr = 0;
            p.vCnt = 0;
            p.state = 15;
        } else {
            // "*", "+", "-" and "&" carry nothing: a length would never end.
            parseError("MCtrl:Length error");
        }
        break;
    case 7: case 8: case 9: case 10: case 11:
        TargetName += c;
        ++p.state;
        break;
    case 12:
        TargetName += c;
        p.state = 1;
        break;
    case 13:
        p.nakCode = static_cast<uint16_t>(16 * d);
        p.state = 14;
        break;
    case 14:
        p.nakCode = static_cast<uint16_t>(p.nakCode + d);
        p.state = 1;
        break;
    case 15: case 16: case 17: case 18: case 19:
        p.vAdr = (p.vAdr + d) * 16;
        ++p.state;
        break;
    case 20:
        p.vAdr += d;
        p.state = 21;
        break;
    case 21: case 22: case 23:
        p.vCnt = (p.vCnt + d) * 16;
        ++p.state;
        break;
    case 24:
        p.vCnt += d;
        p.vCount = p.vCnt;
        p.hdrSum = static_cast<uint8_t>(p.sum);
        p.state = 25;
        break;
    case 25:
        p.rxHdrCs = static_cast<uint16_t>(16 * d);
        p.state = 26;
        break;
    case 26:
        p.rxHdrCs = static_cast<uint16_t>(p.rxHdrCs + d);
        if ((p.rxHdrCs & 0xFF) != p.hdrSum) {
            parseError("MCtrl: Header checksum error");
        } else if (p.vCnt > RdBuf.size()) {
            parseError("MCtrl:Data count error");
        } else {
            p.dataIdx = 0;
            p.state = p.vCnt > 0 ? 27 : 1;
        }
        break;
    case 27:
        p.dataByte = static_cast<uint16_t>(16 * d);
        p.state = 28;
        break;
    case 28:
        p.dataByte = static_cast<uint16_t>(p.dataByte + d);
        RdBuf[p.dataIdx++] = static_cast<uint8_t>(p.dataByte);
        --p.vCnt;
        p.state = p.vCnt < 1 ? 1 : 27;
        break;
    case 1:
        p.rxCs = static_cast<uint16_t>(16 * d);
        p.state = 2;
        break;
    case 2:
        p.rxCs = static_cast<uint16_t>(p.rxCs + d);
        if ((p.rxCs & 0xFF) != (p.sum & 0xFF)) parseError("MCtrl:Checksum error");
        else completeFrame();
        break;
    default:
        break;
    }
    return true;
}

void Link::completeFrame() {
    ParserState& p = m_p;
    if (p.length == 0) {
        switch (p.frameType) {
        case '-':
            LinkMode = 2;
            m_ui.activity(kSymDebugMode);
            break;
        case '*':
        case '+':
            LinkMode = 1;
            m_ui.activity(p.frameType == '*' ? kSymLifeTickStar : kSymLifeTickPlus);
            if (!p.lifeTickSeen) {
                const std::string t = m_ui.timeOfDay();
                m_ui.log(t + ": Life tick detected on Com" + std::to_string(ComPortNo % 10) + ":");
                p.lifeTickSeen = true;
                p.timeLifeTick = t;
            }
            break;
        case '&':
            RunDone = true;
            break;
        default:
            parseError("MCtrl:Unknown command0");
            break;
        }
    } else if (p.frameType == 'V') {
        if (m_expectRead && (p.vAdr != m_expectAdr || p.vCount != m_expectCount)) {
            parseError("MCtrl:Response for 0x" + text::hexText(p.vAdr) + " does not match the read of 0x" +
                       text::hexText(m_expectAdr));
        } else if (m_expectWrite && p.vAdr != m_writeAdr) {
            parseError("MCtrl:Response for 0x" + text::hexText(p.vAdr) + " does not match the write of 0x" +
                       text::hexText(m_writeAdr));
        } else {
            PktDone = true;
        }
    } else if (p.frameType == 'N') {
        if (p.nakCode == 0) {
            // An acknowledgement completes a write; a read waits for its
            // data. A late acknowledgement of a write that timed out must not
            // pass RdBuf's old bytes off as the answer to a read.
            if (!m_expectRead) PktDone = true;
        } else {
            LastErr = RefName + ": N" + text::hexText(p.nakCode) + ": " + std::string(nakText(p.nakCode));
            logTimed(LastErr);
            // A flipped character on a noisy line can be DC1: the target is
            // in Run-Mode now, whatever it said before, and will not answer
            // the request being awaited.
            if (p.nakCode == 3) {
                LinkMode = 1;
                m_refusedInRun = true;
            }
        }
    } else if (p.frameType == 'L') {
        ++IdentCnt;
        const std::string t = m_ui.timeOfDay();
        if (RefName.empty()) {
            m_ui.log(t + ": Ctrl:Target Identifies as:'" + TargetName + "'");
            RefName = TargetName;
            p.timeNameChange = t;
        }
        if (TargetName != RefName) {
            m_ui.log(t + ": Ctrl:TargetName Changed from:'" + RefName + "' to :'" + TargetName + "'");
            m_ui.log("... last Change at:" + p.timeNameChange);
            p.timeNameChange = t;
        }
    }
    p.frameType = 0;
    p.errSuppress = false;
}

// ---- Primitives ----

bool Link::mayAccess(std::string_view noPortMsg) {
    if (AccBlocked) return false;
    // A closed port is refused in every mode: LinkMode survives a disconnect,
    // and a frame written to a closed port could only time out.
    if (!portOpen()) {
        if (!noPortMsg.empty()) m_ui.message(noPortMsg);
        AccBlocked = true;
        return false;
    }
    if (LinkMode == 1) {
        m_ui.message("Set to 'Debug' for active target access");
        AccBlocked = true;
        return false;
    }
    return true;
}

bool Link::exchange(const std::string& frame, bool& doneFlag, std::string_view missingMsg) {
    // One write per frame: nothing that runs during the wait can put its
    // characters between ours.
    doneFlag = false;
    m_refusedInRun = false;
    m_tx.write(frame);
    if (m_afterSend) std::exchange(m_afterSend, {})();
    const int32_t start = TickCnt;
    while (!doneFlag && !m_refusedInRun && ticksBetween(start, TickCnt) < kResponseTicks && m_tx.isOpen())
        pumpWaiting(true);
    m_expectRead = false;
    m_expectWrite = false;
    if (doneFlag) return true;
    if (m_refusedInRun) {
        // The target left Debug-Mode in the middle of the operation: said
        // once (the refusal's log line and this box), the rest of the
        // operation is silent, and Debug-Mode lets the user go on.
        AccBlocked = true;
        m_ui.message("Set to 'Debug' for active target access");
        return false;
    }
    // The first missing answer ends the operation: the rest of it is as
    // silent as after a refusal, so a dead line costs one box, not one per
    // request. A port lost during the wait has said so already.
    AccBlocked = true;
    if (!m_tx.isOpen()) return false;
    logTimed((m_op ? std::string(m_op) + ": " : std::string()) + std::string(missingMsg) + " for " +
             frame.substr(0, 1) + " at 0x" +
             text::hexText(text::hexValue(std::string_view(frame).substr(3, 6)).value_or(0)) + "; operation ended");
    m_ui.message(missingMsg);
    return false;
}

void Link::waitTicks(uint32_t ticks) {
    const int32_t start = TickCnt;
    while (ticksBetween(start, TickCnt) < ticks) pumpWaiting(true);
}

bool Link::rdMem(uint32_t adr, uint16_t count) {
    if (count < 1 || count > RdBuf.size()) {
        logTimed("RdMem: count " + std::to_string(count) + " outside 1..256, nothing read");
        return false;
    }
    if (!mayAccess("#2 No Commport selected for connection")) return false;
    m_expectRead = true;
    m_expectAdr = adr & 0xFFFFFF;  // the frame carries the 6 lowest digits
    m_expectCount = count;
    return exchange(frameR(adr, count), PktDone, kPktMissing);
}

bool Link::wrMem(uint32_t adr, uint16_t count) {
    if (count < 1 || count > WrBuf.size()) {
        logTimed("WrMem: count " + std::to_string(count) + " outside 1..256, nothing written");
        return false;
    }
    if (!mayAccess({})) return false;
    m_expectWrite = true;
    m_writeAdr = adr & 0xFFFFFF;  // the frame carries the 6 lowest digits
    return exchange(frameW(adr, std::span(WrBuf).first(count)), PktDone, kPktMissing);
}

bool Link::xCode(uint32_t adr) {
    if (!mayAccess("#1 No Commport selected for connection")) return false;
    return exchange(frameX(adr), RunDone, kRunMissing);
}

bool Link::RdMem(uint32_t adr, uint16_t count) {
    Operation op(*this, "RdMem");
    return op && rdMem(adr, count);
}

bool Link::WrMem(uint32_t adr, uint16_t count) {
    Operation op(*this, "WrMem");
    return op && wrMem(adr, count);
}

bool Link::XCode(uint32_t adr) {
    Operation op(*this, "XCode");
    return op && xCode(adr);
}

// ---- Mode and identity commands ----

// A single character cannot interleave with a frame (frames go out in one
// write), so these are sent even while an operation waits.
void Link::sendModeChar(std::string_view ch, std::string_view noPortMsg) {
    if (!portOpen()) {
        m_ui.message(noPortMsg);
        return;
    }
    m_tx.write(ch);
}

void Link::DebugMode() { sendModeChar(kDC3, "#4 No Commport selected for connection"); }
void Link::RunMode() { sendModeChar(kDC1, "#6 No Commport selected for connection"); }
void Link::Ident() { sendModeChar(kIdentChar, "#5 No Commport selected for connection"); }

}  // namespace kiv::link
