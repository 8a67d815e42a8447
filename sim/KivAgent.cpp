#include "sim/KivAgent.h"

#include <utility>

#include "text/Hex.h"

namespace kiv::sim::legacy {

namespace {

constexpr char kDc1 = 0x11;  // to Run-Mode
constexpr char kDc3 = 0x13;  // to Debug-Mode

// Characters that begin something the agent serves. Inside a broken frame
// they are where the next request starts, so they end the resynchronisation.
bool opensRequest(char c) {
    return c == 'R' || c == 'W' || c == 'X' || c == '?' || c == kDc1 || c == kDc3;
}

bool isBlank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// The link's hex digits are upper case only.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

uint32_t hexValue(std::string_view digits) {
    uint32_t v = 0;
    for (char c : digits) v = v * 16 + static_cast<uint32_t>(hexDigit(c));
    return v;
}

void appendHex(std::string& s, uint32_t v, int digits) { s += text::hexFixed(v, digits); }

// Low 8 bits of the sum of the character codes so far, as two hex digits:
// every checksum of a frame covers everything in front of it.
void appendSum(std::string& s) {
    unsigned sum = 0;
    for (char c : s) sum += static_cast<unsigned char>(c);
    appendHex(s, sum & 0xFF, 2);
}

std::string sixCharName(std::string name) {
    name.resize(6, '_');
    for (char& c : name) {
        if (c <= ' ' || c > '~') c = '_';
    }
    return name;
}

}  // namespace

KivAgent::KivAgent(TargetMachine& machine, AgentOptions options)
    : m_machine(machine), m_options(std::move(options)), m_name(sixCharName(m_options.name)),
      m_mode(m_options.startMode) {
    sendModeFrame();
}

void KivAgent::receive(std::string_view chars) {
    for (char c : chars) receiveChar(c);
}

std::string KivAgent::takeOutput() { return std::exchange(m_out, {}); }

void KivAgent::advance(std::chrono::microseconds dt) {
    if (m_options.tickPeriod.count() <= 0 || dt.count() <= 0) return;
    m_sinceTick += dt;
    if (m_sinceTick >= m_options.tickPeriod) {
        m_sinceTick %= m_options.tickPeriod;
        sendModeFrame();
    }
}

void KivAgent::enterMode(AgentMode mode) {
    m_mode = mode;
    m_sinceTick = {};
    sendModeFrame();
}

void KivAgent::sendModeFrame() {
    if (m_mode == AgentMode::Debug) {
        send("-00");
    } else {
        send(m_plusNext ? "+00" : "*00");
        m_plusNext = !m_plusNext;
    }
}

void KivAgent::send(std::string frame) {
    appendSum(frame);
    m_out += frame;
}

void KivAgent::endFrame(Rx next) {
    ++m_requests;
    m_rx = next;
}

void KivAgent::sendN(uint32_t code) {
    std::string f = "N02";
    appendHex(f, code, 2);
    send(std::move(f));
}

void KivAgent::refuse(Nak code) { sendN(static_cast<uint32_t>(code)); }

void KivAgent::receiveChar(char c) {
    if (isBlank(c)) return;
    switch (m_rx) {
    case Rx::Idle:
        startOrCommand(c);
        return;
    case Rx::Discard:
        // Resynchronising: the rest of a broken frame is skipped quietly.
        if (opensRequest(c)) startOrCommand(c);
        return;
    case Rx::Header:
    case Rx::Data:
    case Rx::Sum:
        break;
    }
    if (hexDigit(c) < 0) {
        // A frame cut short by the next request (a character lost on the
        // line, a PC that gave up waiting) is refused, and the request served.
        refuse(Nak::HexField);
        endFrame(Rx::Discard);
        if (opensRequest(c)) startOrCommand(c);
        return;
    }
    m_digits.push_back(c);
    switch (m_rx) {
    case Rx::Header:
        // length 2, address 6, count 4, then the header checksum 2, which
        // the final checksum of a "W" frame covers as well
        m_sum += static_cast<unsigned char>(c);
        if (m_digits.size() == 12) m_headerSum = m_sum & 0xFF;
        if (m_digits.size() == 14) headerDone();
        break;
    case Rx::Data:
        m_sum += static_cast<unsigned char>(c);
        if (m_digits.size() == 2 * m_count) {
            m_data.clear();
            for (size_t i = 0; i < m_digits.size(); i += 2)
                m_data.push_back(static_cast<uint8_t>(hexValue(std::string_view(m_digits).substr(i, 2))));
            m_digits.clear();
            m_rx = Rx::Sum;
        }
        break;
    case Rx::Sum:
        if (m_digits.size() == 2) writeDone();
        break;
    default:
        break;
    }
}

void KivAgent::startOrCommand(char c) {
    switch (c) {
    case kDc3:
        enterMode(AgentMode::Debug);
        return;
    case kDc1:
        enterMode(AgentMode::Run);
        return;
    case '?':
        send("L06" + m_name);
        return;
    case 'R':
    case 'W':
    case 'X':
        m_type = c;
        m_sum = static_cast<unsigned char>(c);
        m_digits.clear();
        m_rx = Rx::Header;
        return;
    default:
        // One NAK for a run of garbage: the characters after it are skipped
        // until something opens a request.
        refuse(Nak::UnknownCmd);
        m_rx = Rx::Discard;
        return;
    }
}

void KivAgent::headerDone() {
    const std::string_view d = m_digits;
    m_length = hexValue(d.substr(0, 2));
    m_adr = hexValue(d.substr(2, 6));
    m_count = hexValue(d.substr(8, 4));
    const uint32_t headerSum = hexValue(d.substr(12, 2));
    m_digits.clear();

    // A bad header leaves the data length unknown: whatever follows of a
    // "W" frame is skipped as garbage. "R" and "X" frames end here anyway.
    if (headerSum != m_headerSum) {
        refuse(Nak::HeaderChecksum);
        endFrame(m_type == 'W' ? Rx::Discard : Rx::Idle);
        return;
    }
    if (m_type == 'W') {
        if (m_count < 1 || m_count > kMaxCount || m_length != ((2 * m_count + 12) & 0xFF)) {
            refuse(Nak::Length);
            endFrame(Rx::Discard);
            return;
        }
        m_rx = Rx::Data;
        return;
    }
    const bool countOk = m_type == 'R' ? (m_count >= 1 && m_count <= kMaxCount) : m_count == 0;
    if (m_length != 0x0A || !countOk) {
        refuse(Nak::Length);
        endFrame(Rx::Idle);
        return;
    }
    endFrame(Rx::Idle);
    if (m_mode == AgentMode::Run) {
        refuse(Nak::InRun);
    } else if (m_type == 'R') {
        serveRead();
    } else {
        serveExecute();
    }
}

void KivAgent::writeDone() {
    const uint32_t sum = hexValue(m_digits);
    m_digits.clear();
    endFrame(Rx::Idle);
    if (sum != (m_sum & 0xFF)) {
        refuse(Nak::Checksum);
    } else if (m_mode == AgentMode::Run) {
        refuse(Nak::InRun);
    } else {
        serveWrite();
    }
}

// A range that runs past the 20-bit address space is refused whole: nothing
// is read or written, rather than wrapping round to address 0.
void KivAgent::serveRead() {
    if (m_adr + m_count > kAddressSpace) {
        refuse(Nak::General);
        return;
    }
    std::string f = "V0A";
    appendHex(f, m_adr, 6);
    appendHex(f, m_count, 4);
    appendSum(f);
    for (uint32_t i = 0; i < m_count; ++i) appendHex(f, m_machine.readByte(m_adr + i), 2);
    send(std::move(f));
}

void KivAgent::serveWrite() {
    if (m_adr + m_count > kAddressSpace) {
        refuse(Nak::General);
        return;
    }
    for (uint32_t i = 0; i < m_count; ++i) m_machine.writeByte(m_adr + i, m_data[i]);
    sendN(0);  // code 0 acknowledges the write
}

void KivAgent::serveExecute() {
    if (m_adr >= kAddressSpace) {
        refuse(Nak::General);
        return;
    }
    // A routine that never returns leaves the request unanswered, as the
    // device would; the agent goes on serving the next request.
    if (m_machine.callRoutine(m_adr, m_options.maxInstructions)) send("&00");
}

}  // namespace kiv::sim::legacy
