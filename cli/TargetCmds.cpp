// kivctl --port DEVICE: the controller's core on a real board's serial port
// or kivsim's pseudo-terminal, without windows. The link, the composite
// operations, the debug run and the scan are the ones the windows use; only
// the desktop (UiPort) is the command line's: message boxes go to stderr,
// the event log is collected, and the 50 ms tick comes from the clock.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <ostream>
#include <unistd.h>

#include "app/Authenticate.h"
#include "app/LeaDef.h"
#include "codefiles/CodeFiles.h"
#include "cli/KivCtl.h"
#include "cli/PosixSerial.h"
#include "debugger/DebugRun.h"
#include "debugger/RegView.h"
#include "lea/DisLine.h"
#include "lea/ListingText.h"
#include "link/Link.h"
#include "link/SerialSettings.h"
#include "memory/DataMemModel.h"
#include "memory/FindModel.h"
#include "scan/TargetScan.h"
#include "text/FileRead.h"
#include "text/Hex.h"
#include "text/SaveBeside.h"

namespace kiv::cli {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTick = std::chrono::milliseconds(50);
constexpr int32_t kAnswerTicks = 20;  // a mode change or an ident answer: 1 s

class CliUi final : public UiPort {
public:
    CliUi(PosixSerial& port, std::ostream& err) : m_port(port), m_err(err) {}
    link::Link* link = nullptr;
    std::vector<std::string> logs, messages;
    std::function<void(std::string_view)> onDetail;  // the splash window's detail line
    std::function<void()> onDot;                     // "." appended to the log
    std::function<void()> onLost;                    // the line went away (said once)

    // After a lost line the one message said it all: the boxes of whatever
    // ran into the closed line are kept quiet (they still count).
    void message(std::string_view text) override {
        messages.emplace_back(text);
        if (!m_lostSaid) m_err << "kivctl: " << text << '\n';
    }
    bool askYesNo(std::string_view text) override {
        m_err << "kivctl: " << text << "? Yes\n";
        return true;
    }
    void log(std::string_view line) override { logs.emplace_back(line); }
    void appendToLastLog(std::string_view s) override {
        if (logs.empty()) logs.emplace_back();
        appendToLog(logs.size() - 1, s);
    }
    size_t logCount() const override { return logs.size(); }
    void appendToLog(size_t index, std::string_view s) override {
        if (index < logs.size()) logs[index] += s;
        if (s == "." && onDot) onDot();
    }
    // One event: the data that arrived, or else the next 50 ms tick.
    void pump() override {
        const auto now = Clock::now();
        if (now >= m_next) {
            tickNow(now);
        } else {
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(m_next - now).count();
            // A closed line waits for nothing: its ticks come at once, so a
            // wait of the link's on it ends without spinning.
            if (m_port.waitReadable(static_cast<int>(ms))) link->onDataReady();
            else tickNow(Clock::now());
        }
        sayIfLost();
    }
    // A line that hung up is said at once, and once: "connection lost".
    bool sayIfLost() {
        if (!m_port.lost()) return false;
        if (!m_lostSaid) {
            m_lostSaid = true;
            m_err << "kivctl: " << m_port.device() << ": connection lost (" << PosixSerial::kLostReason << ")\n";
            if (onLost) onLost();
        }
        return true;
    }
    std::string timeOfDay() override { return stamp("%H:%M:%S"); }
    std::string dateText() override { return stamp("%m-%d-%Y"); }
    void splashDetail(std::string_view text) override {
        if (onDetail) onDetail(text);
    }

private:
    void tickNow(Clock::time_point now) {
        m_next += kTick;
        if (m_next <= now) m_next = now + kTick;  // after a pause, no burst of ticks
        link->tick();
    }
    static std::string stamp(const char* fmt) { return localTimeText(fmt); }

    PosixSerial& m_port;
    std::ostream& m_err;
    Clock::time_point m_next = Clock::now() + kTick;
    bool m_lostSaid = false;
};

// A progress bar on stderr, drawn only when stderr is a terminal.
class Progress {
public:
    explicit Progress(std::ostream& err) : m_err(err), m_tty(isatty(STDERR_FILENO) != 0) {}
    ~Progress() { finish(); }
    void show(double fraction) {
        if (!m_tty) return;
        const int filled = static_cast<int>(fraction * 40 + 0.5);
        m_err << "\r[" << std::string(static_cast<size_t>(filled), '#') << std::string(static_cast<size_t>(40 - filled), '.')
              << "] " << static_cast<int>(fraction * 100 + 0.5) << "%" << std::flush;
        m_drawn = true;
    }
    void finish() {
        if (m_drawn) m_err << '\n';
        m_drawn = false;
    }

private:
    std::ostream& m_err;
    bool m_tty;
    bool m_drawn = false;
};

std::string withoutTime(const std::string& line) {
    // "hh:mm:ss: text" -> "text"
    if (line.size() >= 10 && line[2] == ':' && line[5] == ':' && line[8] == ':' && line[9] == ' ') return line.substr(10);
    return line;
}

// The debugger window for the command line: it draws nothing, keeps the
// previous register copies as the register view does, and prints one line
// per step of a multi-step as the loop announces it.
struct CliDebugView final : debugger::DebugView {
    debugger::DebugRun* run = nullptr;
    std::function<void()> onMultiStep;
    std::function<void()> onDataRefresh;  // --dim: the data memory window's refresh
    void dispCode() override {}
    void DispReg() override { run->markRegsShown(); }
    void PutCCursor(std::optional<int>) override {}
    std::optional<std::string> state;  // the caption lblState shows
    void showState(const std::optional<std::string>& caption) override {
        state = caption;
        if (onMultiStep && caption && caption->rfind("Steps:", 0) == 0) onMultiStep();
    }
    void controlsChanged() override {}
    bool assemblerVisible() const override { return false; }
    bool cursorShown() const override { return false; }
    void dispSplCode() override {}
    void DispSpl() override {}
    void refreshDataMemory() override {
        if (onDataRefresh) onDataRefresh();
    }
};

class Session {
public:
    Session(std::string device, uint32_t baud, std::ostream& out, std::ostream& err)
        : m_port(std::move(device)), ui(m_port, err), link(m_port, ui), m_out(out), m_err(err), m_baud(baud) {
        ui.link = &link;
    }

    // 0, or 2 when the device cannot be opened.
    int open() {
        m_port.setSettings(m_baud == 256000 ? link::kSettings256k : link::kSettings115k);
        if (!m_port.open()) {
            m_err << "kivctl: " << m_port.device() << " cannot be opened: " << m_port.error() << '\n';
            return 2;
        }
        link.ComPortNo = 1;
        link.TickCnt = 100;  // no start banner: the command line has no event log window
        return 0;
    }

    // Debug-Mode as the target confirms it: 0, 1 when it stays in Run-Mode,
    // 2 when nothing answers.
    int debugMode() {
        link.DebugMode();
        waitFor([&] { return link.LinkMode == 2; });
        if (link.LinkMode == 2) return 0;
        if (link.LinkMode == 1 && !m_port.lost())
            return failed("the target on " + m_port.device() + " stays in Run-Mode");
        return noAnswer();
    }
    int noAnswer() {
        if (ui.sayIfLost()) return 2;
        m_err << "kivctl: no answer from the target on " << m_port.device() << '\n';
        return 2;
    }
    // An operation failed: its message and 1, or, when the line went away
    // meanwhile, only the lost line's one message and 2.
    int failed(const std::string& what) {
        if (ui.sayIfLost()) return 2;
        m_err << "kivctl: " << what << '\n';
        return 1;
    }
    void waitFor(const std::function<bool()>& done) {
        const int32_t start = link.TickCnt;
        while (!done() && !m_port.lost() && link.TickCnt - start < kAnswerTicks) ui.pump();
    }
    // The access routines, as the debugger and the search need them: 0, or
    // the exit status.
    int accessRoutines() {
        if (!link.AccFktLoaded) link.DnLdAccFkt();
        return link.AccFktLoaded ? 0 : failed("the access routines could not be written to the target");
    }
    // 2 when the line went away, 1 when anything showed a message box or
    // the target refused access.
    int verdict() {
        if (ui.sayIfLost()) return 2;
        return ui.messages.empty() && !link.AccBlocked ? 0 : 1;
    }
    int ident();
    int auth();
    int read(const Args& a);
    int write(const Args& a);
    int upload(bool rom, const Args& a);
    int load(const Args& a);
    int find(const Args& a);
    int scan();
    int debug(const Args& a);
    int run(uint16_t adr);

private:
    void printStep(int n, uint16_t pc, const std::array<uint8_t, 1024>& code);

    PosixSerial m_port;

public:
    CliUi ui;
    link::Link link;

private:
    std::ostream& m_out;
    std::ostream& m_err;
    uint32_t m_baud;
};

int Session::ident() {
    link.Ident();
    waitFor([&] { return !link.RefName.empty(); });
    if (link.RefName.empty()) return noAnswer();
    m_out << link.RefName << '\n';
    return 0;
}

int Session::auth() {
    if (const int rc = debugMode()) return rc;
    const size_t from = ui.logs.size();
    app::Authenticate(link, ui);
    for (size_t i = from; i < ui.logs.size(); ++i) m_out << withoutTime(ui.logs[i]) << '\n';
    if (const int rc = verdict()) return rc;
    return link.CrcText == app::kExpectedCrc ? 0 : 1;
}

int Session::read(const Args& a) {
    const auto adr = a.size() == 2 ? parseHex(a[0], 5) : std::nullopt;
    const auto count = a.size() == 2 ? parseHex(a[1], 5) : std::nullopt;
    if (!adr || !count || *count == 0 || *adr + *count > 0x100000) {
        m_err << "kivctl: read ADDR COUNT: hex numbers, 1 or more bytes, ending at FFFFFh at most\n";
        return 2;
    }
    if (const int rc = debugMode()) return rc;
    for (uint32_t done = 0; done < *count;) {
        const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(256, *count - done));
        const uint32_t at = *adr + done;
        if (!link.RdMem(at, n) || link.rdBufLen() < n) return failed("the read of 0x" + text::hexText(at) + " failed");
        for (uint32_t i = 0; i < n; i += 16) {
            m_out << text::hexFixed(at + i, 5) << ':';
            for (uint32_t k = i; k < i + 16 && k < n; ++k) m_out << ' ' << text::hexFixed(link.RdBuf[k], 2);
            m_out << '\n';
        }
        done += n;
    }
    return verdict();
}

int Session::write(const Args& a) {
    const auto adr = a.size() >= 2 ? parseHex(a[0], 5) : std::nullopt;
    std::vector<uint8_t> bytes;
    bool good = adr.has_value();
    for (size_t i = 1; good && i < a.size(); ++i) {
        if (a[i].size() % 2 != 0) good = false;
        for (size_t k = 0; good && k < a[i].size(); k += 2) {
            const auto b = parseHex(a[i].substr(k, 2), 2);
            if (b) bytes.push_back(static_cast<uint8_t>(*b));
            else good = false;
        }
    }
    if (!good || bytes.empty() || *adr + bytes.size() > 0x100000) {
        m_err << "kivctl: write ADDR HEXBYTES: ADDR hex, the bytes as pairs of hex digits, ending at FFFFFh at most\n";
        return 2;
    }
    if (const int rc = debugMode()) return rc;
    for (size_t done = 0; done < bytes.size();) {
        const size_t n = std::min<size_t>(256, bytes.size() - done);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(done), n, link.WrBuf.begin());
        if (!link.WrMem(*adr + static_cast<uint32_t>(done), static_cast<uint16_t>(n)))
            return failed("the write of 0x" + text::hexText(*adr + static_cast<uint32_t>(done)) + " failed");
        done += n;
    }
    return verdict();
}

int Session::upload(bool rom, const Args& a) {
    std::string file;
    if (a.size() == 2 && a[0] == "-o") file = a[1];
    else if (!a.empty()) {
        m_err << "kivctl: upload-rom|upload-ram [-o FILE.LHC]\n";
        return 2;
    }
    if (const int rc = debugMode()) return rc;
    if (const int rc = accessRoutines()) return rc;
    std::vector<uint8_t> img(rom ? link::kLeaRomImgSize : link::kLeaCodeImgSize);
    {
        Progress bar(m_err);
        int dots = 0;
        if (rom) {
            ui.onDetail = [&](std::string_view t) {
                // "Loading device's ROM-code: N bytes loaded"
                const size_t colon = t.find(": ");
                if (colon != std::string_view::npos)
                    bar.show(std::atof(std::string(t.substr(colon + 2)).c_str()) / static_cast<double>(img.size()));
            };
        } else {
            ui.onDot = [&] { bar.show(++dots / 8.0); };
        }
        if (rom) link.UpLdRomCode(std::span<uint8_t, link::kLeaRomImgSize>(img.data(), img.size()));
        else link.UpLdRamCode(std::span<uint8_t, link::kLeaCodeImgSize>(img.data(), img.size()));
        ui.onDetail = nullptr;
        ui.onDot = nullptr;
    }
    if (const int rc = verdict()) return rc;
    if (file.empty()) {
        codefiles::saveHexDumpBytes(m_out, "-", ui.dateText(), ui.timeOfDay(), img);
        return 0;
    }
    std::ostringstream text;
    codefiles::saveHexDumpBytes(text, std::filesystem::absolute(file).string(), ui.dateText(), ui.timeOfDay(), img);
    std::string error;
    if (!text::saveBytesBeside(file, text.str(), error)) {
        m_err << "kivctl: " << error << '\n';
        return 1;
    }
    return 0;
}

// The code goes where File > Load puts it: a hex dump from 3C00h on, block
// code at its own addresses, each word written to the target's LEA code RAM.
int Session::load(const Args& a) {
    if (a.size() != 1) {
        m_err << "kivctl: load FILE.LHC|FILE.LCD\n";
        return 2;
    }
    std::string error;
    auto bytes = codefiles::readCodeFile(a[0], error);
    if (!bytes) {
        m_err << "kivctl: load: " << error << '\n';
        return 1;
    }
    std::string ext = std::filesystem::path(a[0]).extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::array<uint8_t, link::kLeaCodeImgSize> code{};
    const auto loadInto = [&](codefiles::CodeTarget& target) {
        std::istringstream in(*bytes);
        return ext == ".LCD" ? codefiles::loadBlockCode(in, code, target)
                             : codefiles::loadHexDump(in, code, 0x3C00, code.size(), target);
    };
    // The whole file is read before the target is touched: a damaged file
    // writes nothing.
    codefiles::NoTarget none;
    codefiles::LoadResult r = loadInto(none);
    if (!r.error.empty()) {
        m_err << "kivctl: load: " << a[0] << ": " << r.error << '\n';
        return 1;
    }
    if (const int rc = debugMode()) return rc;
    if (const int rc = accessRoutines()) return rc;
    {
        link::Link::Operation op(link, "Load");
        codefiles::LinkCodeTarget target(link);
        r = loadInto(target);
    }
    if (!r.error.empty()) return failed("load: " + r.error);
    m_out << "loaded " << r.stored.size() << " words\n";
    return verdict();
}

// The Find window's FRAM search: its list lines, then its count line.
int Session::find(const Args& a) {
    std::array<uint8_t, 4> bytes;
    if (a.size() != 2 || !memory::searchBytes(a[0], bytes) || !memory::searchBytes(a[1], bytes)) {
        m_err << "kivctl: find VALUE MASK (numbers as the Find window reads them, 0x... for hex)\n";
        return 2;
    }
    if (const int rc = debugMode()) return rc;
    if (const int rc = accessRoutines()) return rc;
    std::array<uint8_t, link::kLeaRomImgSize> rom{};  // the L_Code search's image: not used here
    memory::FindModel f(link, ui, rom);
    f.optCode = false;
    f.opt32 = false;
    f.txtVal = a[0];
    f.txtMsk = a[1];
    f.DoSearch();
    for (const std::string& line : f.lstRes) m_out << line << '\n';
    m_out << (f.lblCnt.empty() ? std::string("not found") : f.lblCnt) << '\n';
    return verdict();
}

int Session::scan() {
    if (const int rc = debugMode()) return rc;
    link::LeaCmdTable labels;
    const app::LeaDefReport def = app::readLeaDef(app::kLeaDefFile, labels);
    for (const std::string& note : def.notes) m_err << "kivctl: " << note << '\n';
    scan::TargetScan s(link, ui, labels);
    const size_t from = ui.logs.size();
    s.mnuAScan_Click();
    for (size_t i = from; i < ui.logs.size(); ++i) m_out << ui.logs[i] << '\n';
    for (int k = 0; k < scan::kSites; ++k) {
        const scan::SiteItem& it = s.menus.mnuFSTMCmd[static_cast<size_t>(k)];
        if (it.visible) m_out << "item " << k << ' ' << it.caption << (it.enabled ? "" : " (disabled)") << '\n';
    }
    if (const int rc = verdict()) return rc;
    return s.stopped() ? 1 : 0;
}

// --until's list: code RAM instruction addresses, hex, comma-separated.
bool parseUntil(const std::string& list, std::set<uint16_t>& into) {
    size_t from = 0;
    for (;;) {
        const size_t comma = list.find(',', from);
        const auto adr = parseHex(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from), 4);
        if (!adr || !debugger::DebugRun::isCodeRamInstruction(*adr)) return false;
        into.insert(static_cast<uint16_t>(*adr));
        if (comma == std::string::npos) return true;
        from = comma + 1;
    }
}

// Each line goes out at once: a pipe sees the steps as they happen.
void Session::printStep(int n, uint16_t pc, const std::array<uint8_t, 1024>& code) {
    m_out << n << " PC=" << text::hexFixed(pc, 4) << ' ';
    const long i = static_cast<long>(pc) * 4 - 0x3C00;
    if (i < 0 || i + 3 >= static_cast<long>(code.size())) {
        m_out << "(outside LEA code RAM)" << std::endl;
        return;
    }
    const size_t k = static_cast<size_t>(i);
    const auto d = lea::DisLine(static_cast<uint16_t>(code[k + 2] | code[k + 3] << 8),
                                static_cast<uint16_t>(code[k] | code[k + 1] << 8));
    m_out << lea::renderPlain(d.ColumnText) << std::endl;
}

}  // namespace

int debugRunStatus(bool cmdEnded, std::optional<long long> stepsAsked, long long stepsDone, std::string& why) {
    if (cmdEnded || (stepsAsked && stepsDone >= *stepsAsked)) return 0;
    why = "has not ended after " + std::to_string(stepsDone) + " steps";
    return 1;
}

namespace {

// Why `file` cannot take a recording, or empty. Checked before the run
// starts, so that a run is never recorded into nothing.
std::string spoolFileProblem(const std::string& file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (fs::exists(st)) {
        if (fs::is_directory(st)) return "is a directory, not a file";
        if (!fs::is_regular_file(st)) return "is not a regular file";
        if (access(file.c_str(), W_OK) != 0) return std::string("cannot be written: ") + std::strerror(errno);
        return {};
    }
    const fs::path parent = fs::absolute(file).parent_path();
    if (!fs::is_directory(parent, ec)) return "its folder " + parent.string() + " does not exist";
    if (access(parent.c_str(), W_OK | X_OK) != 0)
        return "cannot be created in " + parent.string() + ": " + std::strerror(errno);
    return {};
}

int Session::debug(const Args& a) {
    std::optional<uint32_t> adr;
    std::optional<long long> steps;
    bool single = false;
    std::string spoolFile, dimFile;
    std::set<uint16_t> until;
    bool good = !a.empty();
    if (good) adr = parseHex(a[0], 4);
    for (size_t i = 1; good && i < a.size(); ++i) {
        if (a[i] == "--single") single = true;
        else if (a[i] == "--steps" && i + 1 < a.size()) {
            const std::string& t = a[++i];
            good = !t.empty() && t.size() <= 9 && t.find_first_not_of("0123456789") == std::string::npos;
            if (good) steps = std::stoll(t);
        } else if (a[i] == "--spool" && i + 1 < a.size()) spoolFile = a[++i];
        else if (a[i] == "--dim" && i + 1 < a.size()) dimFile = a[++i];
        else if (a[i] == "--until" && i + 1 < a.size()) good = parseUntil(a[++i], until);
        else good = false;
    }
    if (!good || !adr || *adr < 0x3C00 || *adr > 0x3FFC || *adr % 4 != 0 || (steps && *steps < 1) ||
        (single && !until.empty())) {
        m_err << "kivctl: debug ADDR [--steps N] [--single | --until ADDR[,ADDR...]] [--spool FILE] [--dim FILE]: "
                 "ADDR 3C00..3FFC in steps of 4, N 1 or more\n";
        return 2;
    }
    if (!spoolFile.empty()) {
        if (const std::string why = spoolFileProblem(spoolFile); !why.empty()) {
            m_err << "kivctl: debug --spool " << spoolFile << ": " << why << '\n';
            return 1;
        }
    }
    if (const int rc = debugMode()) return rc;
    if (const int rc = accessRoutines()) return rc;

    std::array<uint8_t, 1024> code{};
    link.UpLdRamCode(code);
    if (const int rc = verdict()) return rc;
    debugger::DebugSettings settings;
    settings.mnuFSSGen = !spoolFile.empty();
    settings.mnuFSDUpd = true;  // a multi-step with register updates
    debugger::DebugRun run(link, ui, code, settings);
    CliDebugView view;
    view.run = &run;
    run.setView(&view);
    // A line lost in the middle ends the run as the window's does: its spool
    // file gets its closing record, and nothing is sent to the gone target.
    ui.onLost = [&run] { run.portLost(); };
    // --dim: the data image is loaded as File > Load > Data Image loads it, and
    // its areas are read back after every step as the open data memory window
    // does, changes recorded as M: lines.
    std::optional<memory::DataMemModel> dataMem;
    if (!dimFile.empty()) {
        dataMem.emplace(link, ui);
        dataMem->attachDebugger(&run, &settings);
        dataMem->fileName = dimFile;
        if (!dataMem->LDatImg()) {
            ui.onLost = nullptr;
            return failed("debug --dim: " + dimFile + " cannot be read");
        }
        settings.mnuVData = settings.mnuFSDMemU = true;
        view.onDataRefresh = [&dataMem] {
            dataMem->LoadMem();
            dataMem->dispMEM();
        };
    }
    // Recorded straight into FILE: a spool file replays up to its last
    // complete record however the run ends, a killed kivctl included.
    run.spoolPath = spoolFile;
    run.CmdStartAdr = static_cast<uint16_t>(*adr);
    run.btnStart_Click();
    int n = 0;
    bool ended = false, atBreakpoint = false, untilMissed = false;
    const auto pcNow = [&] { return debugger::word16(run.LeaRegBuf, debugger::reg::kPC); };
    if (run.DbgRunning) {
        const long long limit = steps.value_or(1000000);
        if (single) {
            while (run.DbgRunning && n < limit && ui.messages.empty()) {
                const uint16_t pc = pcNow();
                run.btnStep_Click();
                if (m_port.lost()) break;  // the step did not happen
                printStep(++n, pc, code);
            }
        } else {
            // The loop announces each pass once its request is out; the line
            // is printed when the next pass comes or the loop has ended, and
            // not at all for a step the link failed. It counts listing lines,
            // two per instruction while NOPs are shown.
            std::optional<uint16_t> announced;
            view.onMultiStep = [&] {
                if (announced) printStep(++n, *announced, code);
                const uint16_t pc = pcNow();
                announced.reset();
                if (pc >= 0x0F00 && pc <= 0x0FFF) announced = pc;
            };
            const long long perStep = run.SupprNops ? 1 : 2;
            // --until: the addresses are the run's breakpoints, and the
            // multi-step stops before the first of them it reaches.
            run.Breakpoints = until;
            const auto res = run.stepUntil(limit * perStep);
            view.onMultiStep = nullptr;
            if (announced && !link.AccBlocked) printStep(++n, *announced, code);
            if (res.reason == debugger::DebugRun::StopReason::Breakpoint) {
                m_out << "Breakpoint at " << text::hexFixed(res.adr, 4) << "h after " << n << " steps" << std::endl;
                atBreakpoint = true;
            }
        }
        if (!atBreakpoint) {
            ended = !run.DbgRunning && !m_port.lost();
            m_out << (ended ? "Cmd_End after " : "stopped after ") << n << " steps" << std::endl;
        }
        if (run.DbgRunning) run.btnAbrt_Click();
        // --until: the command ended (or the count ran out) before any address.
        if (!until.empty() && !atBreakpoint && !m_port.lost()) {
            m_err << "kivctl: the run " << (ended ? "ended" : "stopped") << " before it reached";
            for (uint16_t u : until) m_err << ' ' << text::hexFixed(u, 4);
            m_err << '\n';
            untilMissed = true;
        }
    }
    ui.onLost = nullptr;
    if (ui.sayIfLost()) return 2;
    int rc = ui.messages.empty() && !untilMissed ? 0 : 1;
    // The recording's own failures are log lines of the window's; here they
    // make the run a failure.
    for (const std::string& line : ui.logs) {
        const std::string l = withoutTime(line);
        if (l.starts_with("Spool file")) {
            m_err << "kivctl: " << l << '\n';
            rc = 1;
        }
    }
    // Stopped at one of --until's addresses is what was asked for.
    if (rc == 0 && !atBreakpoint) {
        std::string why;
        rc = debugRunStatus(ended, steps, n, why);
        if (rc) m_err << "kivctl: debug: the command at 0x" << text::hexFixed(*adr, 4) << ' ' << why << '\n';
    }
    return rc;
}

// What `run` accepts: a command in code RAM on a 128-byte boundary, or a
// LeaDef.def label whose code a command word can name.
std::optional<uint16_t> runAddress(const std::string& arg, std::ostream& err) {
    if (const auto v = parseHex(arg, 4)) {
        if (*v >= 0x3C00 && *v <= 0x3F80 && *v % 0x80 == 0) return static_cast<uint16_t>(*v);
        return std::nullopt;
    }
    link::LeaCmdTable labels;
    const app::LeaDefReport def = app::readLeaDef(app::kLeaDefFile, labels);
    for (size_t i = 0; i < labels.LeaCmdName.size(); ++i) {
        if (labels.LeaCmdName[i].empty() || labels.LeaCmdName[i] != arg) continue;
        const uint32_t code = labels.LeaCmdCode[i];
        // A word of 0 starts nothing; the low two bits are flags.
        if (code != 0 && code % 4 == 0 && code * 32 < 0x4000) return static_cast<uint16_t>(code * 32);
        err << "kivctl: run: " << arg << " has the code 0x" << text::hexText(code)
            << ", which no command word can start\n";
        return std::nullopt;
    }
    for (const std::string& note : def.notes) err << "kivctl: " << note << '\n';
    return std::nullopt;
}

int Session::run(uint16_t adr) {
    if (const int rc = debugMode()) return rc;
    if (const int rc = accessRoutines()) return rc;
    std::array<uint8_t, 1024> code{};
    link.UpLdRamCode(code);
    debugger::DebugSettings settings;
    debugger::DebugRun run(link, ui, code, settings);
    CliDebugView view;
    view.run = &run;
    run.setView(&view);
    run.CmdStartAdr = adr;
    // Run takes the source pointers and the context from the peripheral
    // block as the window last read it: the target's own.
    run.GetRegBuf();
    const size_t logsBefore = ui.logs.size();
    run.btnRun_Click();
    const auto texts = debugger::regTexts(run.LeaPerRegs, run.LeaRegBuf, run.LeaPerRegs, run.LeaRegBuf);
    int row = -1;
    for (const debugger::RegText& t : texts) {
        if (t.row != row) {
            if (row >= 0) m_out << '\n';
            row = t.row;
        } else {
            m_out << ' ';
        }
        m_out << t.text;
    }
    if (row >= 0) m_out << '\n';
    // How it ended: the log line and the caption the window shows.
    for (size_t i = logsBefore; i < ui.logs.size(); ++i)
        if (withoutTime(ui.logs[i]).starts_with("Run of ")) m_out << withoutTime(ui.logs[i]) << '\n';
    if (view.state) m_out << *view.state << '\n';
    if (const int rc = verdict()) return rc;
    return view.state == "Run_End" ? 0 : 1;
}

}  // namespace

int targetCmd(const Args& args, std::ostream& out, std::ostream& err) {
    // --port DEVICE [--baud 115200|256000] COMMAND ARGS
    if (args.size() < 2) {
        err << "kivctl: --port DEVICE [--baud 115200|256000] COMMAND ...\n";
        return 2;
    }
    const std::string device = args[0];
    size_t i = 1;
    uint32_t baud = 115200;
    if (args[i] == "--baud") {
        if (i + 1 >= args.size() || (args[i + 1] != "115200" && args[i + 1] != "256000")) {
            err << "kivctl: --baud takes 115200 or 256000\n";
            return 2;
        }
        baud = static_cast<uint32_t>(std::stoul(args[i + 1]));
        i += 2;
    }
    if (i >= args.size()) {
        err << "kivctl: --port " << device << ": no command\n";
        return 2;
    }
    const std::string cmd = args[i];
    const Args rest(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    static const char* const kCommands[] = {"ident", "auth", "read", "write", "upload-rom", "upload-ram",
                                            "load", "find", "scan", "debug", "run", "dim"};
    if (std::find(std::begin(kCommands), std::end(kCommands), cmd) == std::end(kCommands)) {
        err << "kivctl: unknown target command '" << cmd << "'\n";
        return 2;
    }
    // Arguments that need no target are checked before the device is opened.
    if ((cmd == "ident" || cmd == "auth" || cmd == "scan") && !rest.empty()) {
        err << "kivctl: " << cmd << " takes no arguments ('" << rest.front() << "' given)\n";
        return 2;
    }
    std::optional<uint16_t> runAdr;
    if (cmd == "run") {
        runAdr = rest.size() == 1 ? runAddress(rest[0], err) : std::nullopt;
        if (!runAdr) {
            err << "kivctl: run ADDR: ADDR 3C00..3F80 in steps of 80h, or a LeaDef.def label (a command word names "
                   "its command in 32-byte units, its low two bits are flags)\n";
            return 2;
        }
    }
    Session s(device, baud, out, err);
    if (const int rc = s.open()) return rc;
    const int rc = cmd == "ident"        ? s.ident()
                   : cmd == "auth"       ? s.auth()
                   : cmd == "read"       ? s.read(rest)
                   : cmd == "write"      ? s.write(rest)
                   : cmd == "upload-rom" ? s.upload(true, rest)
                   : cmd == "upload-ram" ? s.upload(false, rest)
                   : cmd == "load"       ? s.load(rest)
                   : cmd == "find"       ? s.find(rest)
                   : cmd == "scan"       ? s.scan()
                   : cmd == "debug"      ? s.debug(rest)
                   : cmd == "dim"        ? dimReadCmd(rest, [&s] { return s.debugMode(); }, s.link, s.ui, out, err)
                                         : s.run(*runAdr);
    // A line that went away at any point is "no port": said once, status 2.
    return s.ui.sayIfLost() ? 2 : rc;
}

}  // namespace kiv::cli
