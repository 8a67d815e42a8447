// kivctl frame and kivctl decode: the link's request frames, and received
// characters run through the response parser as the controller would.
#include <ctime>
#include <istream>
#include <ostream>
#include <vector>

#include "cli/KivCtl.h"
#include "text/Hex.h"
#include "link/Frames.h"
#include "link/Link.h"

namespace kiv::cli {

namespace {

constexpr const char* kFrameUsage =
    "usage: kivctl frame R ADDR COUNT | X ADDR | W ADDR HEXBYTES (all hex)\n";

// The line is only read: no port to open, nothing to send.
struct NoLine : Transport {
    // open fails and isOpen stays false, so nothing is ever sent; the received characters are put
    // straight into the link's RxBuf.
    bool open() override { return false; }
    void close() override {}
    bool isOpen() const override { return false; }
    void write(std::string_view) override {}
    std::string readAll() override { return {}; }
    void setSettings(std::string_view) override {}
};

// Event-log lines go to standard output as the log shows them.
struct PrintingUi : UiPort {
    std::ostream& out;
    explicit PrintingUi(std::ostream& o) : out(o) {}
    void message(std::string_view text) override { out << text << '\n'; }
    // Any question is answered no at once, so decoding never waits for input.
    bool askYesNo(std::string_view) override { return false; }
    void log(std::string_view line) override { out << line << '\n'; }
    void appendToLastLog(std::string_view) override {}
    void pump() override {}
    std::string timeOfDay() override { return now("%H:%M:%S"); }
    std::string dateText() override { return now("%m-%d-%Y"); }
    static std::string now(const char* format) { return localTimeText(format); }
};

}  // namespace

int frameCmd(const Args& args, std::ostream& out, std::ostream& err) {
    // Clearing bit 0x20 turns "r", "x" and "w" into upper case. An empty list or a first argument
    // longer than one character gives '\0', which matches no type and leads to the usage text.
    const char type = args.empty() || args[0].size() != 1 ? '\0' : static_cast<char>(args[0][0] & ~0x20);
    // R takes exactly an address and a count, X only an address, and W an address and at least one
    // piece of data.
    if (!((type == 'R' && args.size() == 3) || (type == 'X' && args.size() == 2) || (type == 'W' && args.size() >= 3))) {
        err << kFrameUsage;
        return 2;
    }
    const auto adr = parseHex(args[1], 6);
    if (!adr) {
        err << "kivctl frame: address '" << args[1] << "' is not 1 to 6 hex digits\n";
        return 1;
    }
    if (type == 'X') {
        out << link::frameX(*adr) << '\n';
        return 0;
    }
    if (type == 'R') {
        const auto count = parseHex(args[2], 3);
        // The count is up to three hex digits in the range 1 to 0x100: "100" means 256 bytes,
        // while "0" and "101" are refused.
        if (!count || *count < 1 || *count > 0x100) {
            err << "kivctl frame: count '" << args[2] << "' is not 1 to 100 (hex)\n";
            return 1;
        }
        out << link::frameR(*adr, static_cast<uint16_t>(*count)) << '\n';
        return 0;
    }
    std::string digits;  // the bytes may be given in several pieces
    for (size_t i = 2; i < args.size(); ++i) digits += args[i];
    std::vector<uint8_t> data;
    // An even number of digits, at most 512, that is 1 to 256 bytes.
    const bool sized = !digits.empty() && digits.size() % 2 == 0 && digits.size() <= 2 * 256;
    for (size_t i = 0; sized && i < digits.size(); i += 2) {
        const auto b = parseHex(digits.substr(i, 2), 2);
        // A pair that is not hex stops the loop, and the length check below refuses the data. For
        // example, "12G4" keeps only 0x12, which is one byte where two were due.
        if (!b) break;
        data.push_back(static_cast<uint8_t>(*b));
    }
    if (!sized || data.size() != digits.size() / 2) {
        err << "kivctl frame: data '" << digits << "' is not 1 to 256 bytes of two hex digits each\n";
        return 1;
    }
    out << link::frameW(*adr, data) << '\n';
    return 0;
}

int decodeCmd(const Args& args, std::istream& in, std::ostream& out, std::ostream& err) {
    if (!args.empty()) {
        err << "usage: kivctl decode < RECEIVED\n";
        return 2;
    }
    NoLine line;
    PrintingUi ui(out);
    link::Link link(line, ui);
    // Parsed as it comes, chunk by chunk, as the controller's ticks would.
    char buf[4096];
    // The last short chunk makes read fail but leaves gcount above zero, so it is still appended.
    // The loop ends only when nothing more was read.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        link.RxBuf.append(buf, static_cast<size_t>(in.gcount()));
        // Parsing after every chunk lets a frame split across chunks be handled as pieces arriving
        // at different ticks.
        link.ParseRx();
    }
    // The link's state after all input. LinkMode is printed as a number, and RdBuf as two hex
    // digits for each of its rdBufLen bytes.
    out << "state LinkMode=" << int{link.LinkMode} << " PktDone=" << link.PktDone << " RunDone=" << link.RunDone
        << " RdBuf=";
    for (size_t i = 0; i < link.rdBufLen(); ++i) out << text::hexFixed(link.RdBuf[i], 2);
    out << '\n';
    return 0;
}

}  // namespace kiv::cli
