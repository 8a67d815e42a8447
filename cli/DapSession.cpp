/*
 * Carries a Debug Adapter Protocol session to an LEA debug run, on either a simulated target or a
 * serial line. launch builds, in order, the transport, the Ui, the Link, the DebugRun and the
 * View; it then puts the target into debug mode, writes the access routines and reads code RAM
 * into m_code. After that it may load a program and a data image, and finally starts the run.
 * Later requests go through m_run and m_link: breakpoints, stepping, stack, variables, memory and
 * disassembly. Most of them fail with "no debug run" until launch has built these. Ui gathers
 * message-box texts that become a failed reply's text, and its pump drives the link's ticks and
 * polls the client. end aborts an open run and closes the transport.
 */
#include "cli/DapSession.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "app/LeaDef.h"
#include "cli/KivCtl.h"
#include "cli/PosixSerial.h"
#include "codefiles/CodeFiles.h"
#include "debugger/RegView.h"
#include "lea/DisLine.h"
#include "lea/ListingText.h"
#include "link/SerialSettings.h"
#include "sim/SimMachine.h"
#include "sim/SimTransport.h"
#include "text/FileRead.h"
#include "text/Hex.h"

namespace kiv::cli {

using nlohmann::json;
using debugger::DebugRun;
using StopReason = debugger::DebugRun::StopReason;

namespace {

using Clock = std::chrono::steady_clock;
// Period of the link tick: pump advances the simulated target by this much, and on a real line it
// spaces the calls to tick.
constexpr auto kTick = std::chrono::milliseconds(50);
// debugMode measures this wait against the link's TickCnt.
constexpr int32_t kAnswerTicks = 20;          // a mode change: 1 s
// Exclusive top address; evaluate and writeMemory reject ranges that pass it, and readMemory clips
// to it.
constexpr uint32_t kMemTop = 0x100000;        // the MSP430X address space
// readMemory clips a request to this many bytes, and evaluate rejects an N above it.
constexpr size_t kMaxMemoryRequest = 0x10000; // one readMemory or [ADDR,N]
// variablesReference values: 1 and 2 are the register scopes, and data area i takes 100 + i, so
// area 3 is reference 103.
constexpr int kLeaRegsRef = 1, kCmdRegsRef = 2, kAreaRefBase = 100;


// Four hex digits up to 0xFFFF and five above, e.g. 0x3C1C gives "0x3C1C" and 0x10000 gives
// "0x10000".
std::string hexRef(uint32_t adr) { return "0x" + text::hexFixed(adr, adr > 0xFFFF ? 5 : 4); }

// A memory reference as the client hands it back: "0x3C1C" or "3C1C".
std::optional<uint32_t> parseRef(std::string s) {
    // The prefix is dropped only when something follows it; at most five digits pass, so 0xFFFFF
    // is the highest reference, and digit checking is hexValue's.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = s.substr(2);
    if (s.empty() || s.size() > 5) return std::nullopt;
    return text::hexValue(s);
}

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each group of three bytes becomes four characters; missing trailing bytes count as zero and '='
// pads, e.g. 0x4D 0x61 gives n = 0x4D6100 and "TWE=".
std::string base64(const std::vector<uint8_t>& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        const uint32_t n = uint32_t{in[i]} << 16 | (i + 1 < in.size() ? uint32_t{in[i + 1]} << 8 : 0U) |
                           (i + 2 < in.size() ? uint32_t{in[i + 2]} : 0U);
        out += kB64[n >> 18 & 63];
        out += kB64[n >> 12 & 63];
        out += i + 1 < in.size() ? kB64[n >> 6 & 63] : '=';
        out += i + 2 < in.size() ? kB64[n & 63] : '=';
    }
    return out;
}

// Six bits per character accumulate, and a byte comes out whenever eight are there; '=' and line
// breaks are skipped wherever they stand, and bits left over at the end are dropped.
std::optional<std::vector<uint8_t>> unbase64(const std::string& in) {
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        if (c == '=' || c == '\r' || c == '\n') continue;
        const char* p = std::strchr(kB64, c);
        // strchr also finds the alphabet's terminating NUL, so a '\0' in the input has to be
        // rejected on its own.
        if (!p || c == '\0') return std::nullopt;
        acc = acc << 6 | static_cast<uint32_t>(p - kB64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // The cast keeps only the eight bits just completed, so the high bits that the shift
            // pushes out of acc never matter.
            out.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    return out;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    // Newline between lines and none at the end; since the test is on s being empty, leading empty
    // lines leave no separator, e.g. {"", "a"} gives "a".
    for (const std::string& l : lines) s += (s.empty() ? "" : "\n") + l;
    return s;
}

// A data file of the controller: the working folder's, else the one beside
// kivctl (the build copies them there).
std::string dataFile(const char* name) { return findDefFile(name, ""); }

// setBreakpoints compares paths in this form; when weakly_canonical fails, the path comes back as
// given, so the comparison falls back to the raw text.
std::string canonical(const std::string& path) {
    std::error_code ec;
    const auto p = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : p.string();
}

}  // namespace

// ---- The line to the target ----

struct DapSession::Line {
    // The machine is declared before sim, which holds a reference to it, so it is destroyed after
    // sim.
    std::unique_ptr<sim::SimMachine> machine;
    std::unique_ptr<sim::SimTransport> sim;
    std::unique_ptr<PosixSerial> port;
    std::string name;
    // launch sets either sim (with machine) or port; with sim null this dereferences port, so it
    // needs one of them set.
    Transport& tx() { return sim ? static_cast<Transport&>(*sim) : static_cast<Transport&>(*port); }
};

// The desktop as the adapter has it: message boxes become the request's
// error, event-log lines output events; a pump is one tick of virtual time
// on the simulated target and the next byte or 50 ms tick on a real line,
// and the client is read in every one of them.
class DapSession::Ui final : public UiPort {
public:
    explicit Ui(DapSession& s) : m_s(s) {}
    // Texts from message(), in order; takeMessages drains them into a failed reply or discards
    // them.
    std::vector<std::string> messages;

    void message(std::string_view text) override { messages.emplace_back(text); }
    // Every question is answered yes, and echoed to the output hook with "? Yes" when one is set.
    bool askYesNo(std::string_view text) override {
        if (m_s.m_hooks.output) m_s.m_hooks.output(std::string(text) + "? Yes");
        return true;
    }
    void log(std::string_view line) override {
        if (m_s.m_hooks.output) m_s.m_hooks.output(std::string(line));
    }
    void appendToLastLog(std::string_view) override {}
    // Simulated: virtual time moves one tick and the link ticks, with no wall-clock wait. Real
    // line: tick when the deadline has passed, or else wait for a byte for at most the time left,
    // capped at 50 ms; a byte goes to onDataReady and a timeout ticks.
    void pump() override {
        Line& l = *m_s.m_line;
        link::Link& link = *m_s.m_link;
        if (l.sim) {
            l.sim->advance(kTick);
            link.tick();
        } else {
            const auto now = Clock::now();
            if (now >= m_next) {
                tickNow(now);
            } else {
                // Rounding up keeps a remainder such as 0.4 ms from becoming a zero wait that
                // would spin.
                const auto ms = std::chrono::ceil<std::chrono::milliseconds>(m_next - now).count();
                if (l.port->waitReadable(static_cast<int>(std::min<long long>(ms, 50)))) link.onDataReady();
                else tickNow(Clock::now());
            }
            sayIfLost();
        }
        if (m_s.m_hooks.pollClient) m_s.m_hooks.pollClient();
    }
    // A line that hung up is closed by its port: said once, as the failure
    // of whatever ran into it, and an open debug run ends without a word to
    // the gone target.
    void sayIfLost() {
        // m_lostSaid makes this fire once per Ui, and launch builds a fresh Ui; a simulated line
        // has no port and is never reported lost.
        if (m_lostSaid || !m_s.m_line) return;
        const Line& l = *m_s.m_line;
        if (!l.port || !l.port->lost()) return;
        m_lostSaid = true;
        messages.push_back(l.port->device() + ": connection lost (" + PosixSerial::kLostReason + ")");
        if (m_s.m_run) m_s.m_run->portLost();
    }
    // Only the client is read here; no tick and no byte wait.
    void processPending() override {
        if (m_s.m_hooks.pollClient) m_s.m_hooks.pollClient();
    }
    std::string timeOfDay() override { return localTimeText("%H:%M:%S"); }
    std::string dateText() override { return localTimeText("%m-%d-%Y"); }

    // Between requests on a real line: the ticks go on.
    void idle() {
        // Virtual time advances only inside pump, so between requests a simulated target stands
        // still.
        if (m_s.m_line->sim) return;
        const auto now = Clock::now();
        if (now >= m_next) tickNow(now);
    }

private:
    // The deadline moves in fixed steps to keep the 50 ms cadence; when it falls more than a tick
    // behind, it restarts from now instead of firing catch-up ticks, e.g. next 100, now 230: 150
    // is still due, so next becomes 280.
    void tickNow(Clock::time_point now) {
        m_next += kTick;
        if (m_next <= now) m_next = now + kTick;
        m_s.m_link->tick();
    }
    DapSession& m_s;
    // The first tick is due one tick after the Ui is built.
    Clock::time_point m_next = Clock::now() + kTick;
    bool m_lostSaid = false;
};

// The debugger window of the adapter: it draws nothing, keeps the previous
// register copies as the register view does, and refreshes the data image
// as the data memory window.
class DapSession::View final : public debugger::DebugView {
public:
    explicit View(DapSession& s) : m_s(s) {}
    // The registers shown at the client's last stop: the variables flag
    // what changed since.
    lea::LeaPerImage perBefore{};
    lea::LeaRegImage regBefore{};

    void dispCode() override {}
    // Nothing is drawn; the run is only told its registers were shown.
    void DispReg() override { m_s.m_run->markRegsShown(); }
    void PutCCursor(std::optional<int>) override {}
    void showState(const std::optional<std::string>&) override {}
    void controlsChanged() override {}
    bool assemblerVisible() const override { return false; }
    bool cursorShown() const override { return false; }
    // Without a data image this does nothing; with one, the model reloads the memory and
    // redisplays it.
    void refreshDataMemory() override {
        if (!m_s.m_data) return;
        m_s.m_data->LoadMem();
        m_s.m_data->dispMEM();
    }
    void dispSplCode() override {}
    void DispSpl() override {}
    void dispSpool() override {
        if (m_s.m_data) m_s.m_data->dispSpool();
    }

private:
    DapSession& m_s;
};

DapSession::DapSession(Hooks hooks) : m_hooks(std::move(hooks)) {}

// end runs here too, so a session that was never ended still aborts its run and closes its line.
DapSession::~DapSession() { end(); }

std::vector<std::string> DapSession::takeMessages() {
    // Before launch there is no Ui and so no messages; std::exchange leaves the list empty for the
    // next request.
    if (!m_ui) return {};
    return std::exchange(m_ui->messages, {});
}

DapReply DapSession::fromMessages(const std::string& fallback) {
    // The line may have gone while a request was written, with no wait after.
    if (m_ui) m_ui->sayIfLost();
    const auto msgs = takeMessages();
    // The fallback text is used only when nothing was collected.
    return DapReply::failed(msgs.empty() ? fallback : joined(msgs));
}

bool DapSession::debugMode() {
    // Asks for debug mode, then pumps until LinkMode is 2 or kAnswerTicks ticks have passed;
    // launch reads a LinkMode of 1 after a failure as a target stuck in Run-Mode.
    m_link->DebugMode();
    const int32_t start = m_link->TickCnt;
    while (m_link->LinkMode != 2 && m_link->TickCnt - start < kAnswerTicks) m_ui->pump();
    return m_link->LinkMode == 2;
}

// ---- launch ----

DapReply DapSession::launch(const json& args) {
    const bool simulated = args.value("simulated", false);
    const std::string port = args.value("port", std::string());
    // Exactly one target: giving both a port and simulated, or neither, is refused.
    if (simulated == !port.empty())
        return DapReply::failed("launch: give either \"port\" (a serial port or kivsim's terminal) or \"simulated\": true");
    uint32_t baud = 115200;
    if (args.contains("baud")) {
        const json& b = args["baud"];
        // A string is read with atol, so text that is not a number gives 0, which the next check
        // refuses.
        baud = b.is_string() ? static_cast<uint32_t>(std::atol(b.get<std::string>().c_str())) : b.get<uint32_t>();
        if (baud != 115200 && baud != 256000) return DapReply::failed("launch: \"baud\" is 115200 or 256000");
    }

    // The line and the Ui come first; the Ui's pump uses m_line and m_link, so pumping may start
    // only once the Link below exists.
    m_line = std::make_unique<Line>();
    m_ui = std::make_unique<Ui>(*this);
    if (simulated) {
        m_line->machine = sim::makeSimMachine();
        m_line->sim = std::make_unique<sim::SimTransport>(*m_line->machine);
        m_line->name = "the simulated target";
    } else {
        m_line->port = std::make_unique<PosixSerial>(port);
        m_line->name = port;
    }
    // Line settings are applied before open.
    m_line->tx().setSettings(baud == 256000 ? link::kSettings256k : link::kSettings115k);
    if (!m_line->tx().open())
        return DapReply::failed(port + " cannot be opened: " + (m_line->port ? m_line->port->error() : std::string()));
    m_link = std::make_unique<link::Link>(m_line->tx(), *m_ui);
    m_link->ComPortNo = simulated ? 5 : 1;
    m_link->TickCnt = 100;  // no start banner: the editor has its own start

    std::vector<std::string> problems;
    // Command labels and register definitions come from data files; problems with the register
    // file are passed on as output lines and do not stop the launch.
    app::readLeaDef(dataFile(app::kLeaDefFile), m_labels);
    m_run = std::make_unique<DebugRun>(*m_link, *m_ui, m_code, m_settings);
    m_run->Defs = debugger::readRegDefs(dataFile("LRegDef.def"), problems);
    for (const std::string& p : problems) m_hooks.output(p);
    m_view = std::make_unique<View>(*this);
    m_run->setView(m_view.get());

    // The target must be in debug mode before the access routines can be written.
    if (!debugMode()) {
        return DapReply::failed(m_link->LinkMode == 1 ? "the target on " + m_line->name + " stays in Run-Mode"
                                                      : "no answer from the target on " + m_line->name);
    }
    {
        link::Link::Operation op(*m_link, "Launch");
        // AccFktLoaded is tested again after the download, because the download reports its
        // failure only through that flag and the messages.
        if (!m_link->AccFktLoaded) m_link->DnLdAccFkt();
        if (!m_link->AccFktLoaded) return fromMessages("the access routines could not be written to the target");
        // m_code now mirrors the target's code RAM, and a program load overlays it.
        m_link->UpLdRamCode(m_code);
        if (m_link->AccBlocked) return fromMessages("the LEA code RAM could not be read");
    }

    std::optional<uint16_t> firstWord;
    if (const std::string program = args.value("program", std::string()); !program.empty()) {
        if (const auto error = loadProgram(program)) return DapReply::failed(*error);
        // Only a .lea source fills m_source, so its first instruction becomes the default command;
        // .LHC and .LCD loads leave the default at 0x3C00.
        if (!m_source.words.empty()) firstWord = m_source.words.front().adr;
    }

    // The command: a code RAM address, or a label of LeaDef.def.
    uint16_t cmd = firstWord.value_or(0x3C00);
    if (const std::string c = args.value("command", std::string()); !c.empty()) {
        // An address is tried first, so a label that also reads as hex, such as "ABC", is taken as
        // an address. A label maps to code * 32, e.g. code 0x1E2 gives 0x3C40.
        std::optional<uint32_t> adr = parseRef(c);
        if (!adr) {
            for (size_t i = 0; i < m_labels.LeaCmdName.size(); ++i) {
                if (!m_labels.LeaCmdName[i].empty() && m_labels.LeaCmdName[i] == c) {
                    adr = uint32_t{m_labels.LeaCmdCode[i]} * 32;
                    break;
                }
            }
            if (!adr) return DapReply::failed("command '" + c + "' is neither an address nor a label of LeaDef.def");
        }
        if (!DebugRun::isCodeRamInstruction(*adr))
            return DapReply::failed("command '" + c + "' lies at " + hexRef(*adr) +
                                    ", outside LEA code RAM: a debug run steps code in 3C00..3FFC");
        cmd = static_cast<uint16_t>(*adr);
    }

    // Every step is recorded, each as its own record: the history is what
    // stepBack walks.
    m_settings.mnuFSSGen = true;
    m_settings.mnuFSDUpd = true;
    // The data image model is tied to the run and the settings and then read from file; only after
    // that are per-area formats applied.
    if (const std::string dim = args.value("dataImage", std::string()); !dim.empty()) {
        m_data = std::make_unique<memory::DataMemModel>(*m_link, *m_ui);
        m_data->attachDebugger(m_run.get(), &m_settings);
        m_data->fileName = dim;
        if (!m_data->LDatImg()) return fromMessages(dim + " cannot be read");
        // "dataFormats": {"area": "q15", ...}: how the areas read.
        const json formats = args.value("dataFormats", json::object());
        // Each key must name an area, and the first entry with that name wins; a value that is not
        // a string is tried as an empty key, and the first key that fails ends the launch.
        for (const auto& [name, value] : formats.items()) {
            int e = -1;
            for (size_t i = 0; i < m_data->entries.size() && e < 0; ++i)
                if (m_data->entries[i].name == name) e = static_cast<int>(i);
            const std::string key = value.is_string() ? value.get<std::string>() : std::string();
            const auto f = e < 0 ? std::nullopt : memory::parseFormat(key, m_data->entries[static_cast<size_t>(e)].kind);
            if (!f || !m_data->setFormat(e, *f))
                return DapReply::failed(e < 0 ? "dataFormats: " + dim + " has no area '" + name + "'"
                                              : "dataFormats: '" + key + "' does not fit area '" + name + "'");
        }
        // These views and spool options are turned on only when a data image is loaded.
        m_settings.mnuVData = m_settings.mnuFSDMemU = m_settings.mnuFSSInclMem = true;
    }
    m_spoolPath = args.value("spool", std::string());
    // The default spool goes to the temp folder as kiv-dap-<pid>-<YYYYmmdd-HHMMSS>.spl, so that
    // sessions running side by side get different files.
    if (m_spoolPath.empty()) {
        const auto dir = std::filesystem::temp_directory_path();
        m_spoolPath = (dir / ("kiv-dap-" + std::to_string(getpid()) + "-" + localTimeText("%Y%m%d-%H%M%S") + ".spl")).string();
    }
    m_run->spoolPath = m_spoolPath;
    m_run->CmdStartAdr = cmd;
    m_run->btnStart_Click();
    // btnStart_Click reports nothing directly; DbgRunning tells whether the run opened.
    if (!m_run->DbgRunning) return fromMessages("the debug run could not be started");
    if (m_data) {
        m_data->LoadMem();
        m_data->dispMEM();
    }
    // Nothing has changed yet at the entry.
    m_view->perBefore = m_run->LeaPerRegs;
    m_view->regBefore = m_run->LeaRegBuf;
    return {};
}

std::optional<std::string> DapSession::loadProgram(const std::string& path) {
    // The extension is compared case-insensitively, and anything other than .LHC or .LCD is
    // assembled as a .lea source.
    const std::string ext = upper(std::filesystem::path(path).extension().string());
    if (ext != ".LHC" && ext != ".LCD") return placeSource(path);
    std::string error;
    auto bytes = text::readTextFile(path, 1 << 20, error);
    if (!bytes) return "program: " + error;
    std::istringstream in(std::move(*bytes));
    codefiles::LoadResult r;
    {
        link::Link::Operation op(*m_link, "Load");
        codefiles::LinkCodeTarget target(*m_link);
        // .LCD is read as block code, and .LHC as a hex dump placed from 0x3C00 across the whole
        // code image; both write to the target through the link.
        r = ext == ".LCD" ? codefiles::loadBlockCode(in, m_code, target)
                          : codefiles::loadHexDump(in, m_code, 0x3C00, m_code.size(), target);
        // A blocked link reports the messages it gathered; the load's own error is checked only
        // after the operation has closed.
        if (m_link->AccBlocked) return joined(takeMessages());
    }
    if (!r.error.empty()) return "program " + path + ": " + r.error;
    return std::nullopt;
}

// A .lea source: assembled, its words placed into the code image and written
// to the target's code RAM in the code download's chunks of 16 words.
std::optional<std::string> DapSession::placeSource(const std::string& path) {
    std::ostringstream problems;
    // The assembler's load problems come back as the error text; every source error is listed as
    // path:line:column.
    const auto ta = loadTextAssembler("", problems, "kivctl dap");
    if (!ta) return problems.str();
    std::string error;
    const auto bytes = text::readTextFile(path, 1 << 20, error);
    if (!bytes) return "program: " + error;
    assembler::AssembledSource src = assembler::assembleSource(*ta, *bytes);
    if (!src.errors.empty()) {
        std::string s;
        for (const assembler::SourceError& e : src.errors)
            s += (s.empty() ? "" : "\n") + path + ":" + std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + e.text;
        return s;
    }
    if (src.words.empty()) return path + " holds no instruction";
    // A std::set, so each 64-byte chunk is written once, in ascending order, however many words
    // fall in it.
    std::set<size_t> chunks;
    for (const assembler::SourceWord& w : src.words) {
        const size_t off = w.adr - 0x3C00U;
        // Each 32-bit word is stored low byte first at adr - 0x3C00.
        for (size_t k = 0; k < 4; ++k) m_code[off + k] = static_cast<uint8_t>(w.word >> (8 * k));
        chunks.insert(off / 64 * 64);
    }
    link::Link::Operation op(*m_link, "Load");
    codefiles::LinkCodeTarget target(*m_link);
    for (size_t off : chunks) {
        // The target address counts words: a word at 0x3C44 lies in the chunk at offset 0x40,
        // which is written at 0x0F00 + 0x40 / 4 = 0x0F10.
        target.writeChunk(static_cast<uint16_t>(0x0F00 + off / 4), std::span<const uint8_t>(m_code.data() + off, 64));
        if (m_link->AccBlocked) return joined(takeMessages());
    }
    // m_source and its canonical path change only after a successful write; setBreakpoints matches
    // against that path.
    m_source = std::move(src);
    m_sourcePath = canonical(path);
    return std::nullopt;
}

// ---- Breakpoints ----

void DapSession::updateBreakpoints() {
    if (!m_run) return;
    // The run gets the union of both kinds; each set request replaces only its own kind, so the
    // other kind stays in force.
    m_run->Breakpoints = m_sourceBps;
    m_run->Breakpoints.insert(m_instructionBps.begin(), m_instructionBps.end());
}

DapReply DapSession::setBreakpoints(const json& args) {
    const json source = args.value("source", json::object());
    const std::string path = source.value("path", std::string());
    std::vector<int> lines;
    if (args.contains("breakpoints")) {
        for (const json& b : args["breakpoints"]) lines.push_back(b.value("line", 0));
    } else if (args.contains("lines")) {
        for (const json& l : args["lines"]) lines.push_back(l.get<int>());
    }
    const bool ours = !m_sourcePath.empty() && canonical(path) == m_sourcePath;
    std::set<uint16_t> adrs;
    json out = json::array();
    for (int line : lines) {
        json bp = {{"verified", false}};
        // A line maps to the first instruction on or after it, and the reply gives that
        // instruction's line, which may be later than the one asked for.
        const auto w = ours ? m_source.atOrAfter(line) : std::nullopt;
        if (!ours) {
            bp["message"] = "not the launched program's source";
        } else if (!w) {
            bp["message"] = "no instruction on or after this line";
        } else {
            adrs.insert(w->adr);
            // Ids are kept per address in m_bpIds and shared with instruction breakpoints, so the
            // same address keeps the same id across requests.
            auto [it, fresh] = m_bpIds.try_emplace(w->adr, m_nextBpId);
            if (fresh) ++m_nextBpId;
            bp = {{"verified", true}, {"id", it->second}, {"line", w->line},
                  {"instructionReference", hexRef(w->adr)}, {"source", sourceOf()}};
        }
        out.push_back(bp);
    }
    // A request for another source only reports its breakpoints as unverified and leaves the
    // launched source's set as it was.
    if (ours) m_sourceBps = adrs;
    updateBreakpoints();
    DapReply r;
    r.body = {{"breakpoints", out}};
    return r;
}

DapReply DapSession::setInstructionBreakpoints(const json& args) {
    std::set<uint16_t> adrs;
    json out = json::array();
    for (const json& b : args.value("breakpoints", json::array())) {
        const auto base = parseRef(b.value("instructionReference", std::string()));
        // Address = reference + offset, e.g. "0x3C00" with offset 8 gives 0x3C08; an unreadable
        // reference becomes -1 and is refused.
        const long long adr = base ? static_cast<long long>(*base) + b.value("offset", 0LL) : -1;
        if (adr < 0 || !DebugRun::isCodeRamInstruction(static_cast<uint32_t>(adr))) {
            out.push_back({{"verified", false}, {"message", "not an instruction of LEA code RAM (3C00..3FFC)"}});
            continue;
        }
        const auto a = static_cast<uint16_t>(adr);
        adrs.insert(a);
        auto [it, fresh] = m_bpIds.try_emplace(a, m_nextBpId);
        if (fresh) ++m_nextBpId;
        out.push_back({{"verified", true}, {"id", it->second}, {"instructionReference", hexRef(a)}});
    }
    // Each request replaces the whole set of instruction breakpoints.
    m_instructionBps = adrs;
    updateBreakpoints();
    DapReply r;
    r.body = {{"breakpoints", out}};
    return r;
}

// ---- Stepping ----

DapStop DapSession::stopFor(const DebugRun::StepUntilResult& r) {
    DapStop s;
    switch (r.reason) {
        case StopReason::Breakpoint:
            s.reason = "breakpoint";
            s.description = "Breakpoint at " + text::hexFixed(r.adr, 4) + "h after " + std::to_string(r.steps) + " steps";
            // The breakpoint id is sent only when the stop address has one in m_bpIds.
            if (auto it = m_bpIds.find(r.adr); it != m_bpIds.end()) s.hitBreakpointIds.push_back(it->second);
            break;
        case StopReason::CmdEnd:
            s.reason = "step";
            s.description = "Cmd_End";
            s.commandEnded = true;
            break;
        case StopReason::UserBreak:
            s.reason = "pause";
            s.description = "User_Break";
            // A user break ends the command only when the run has closed meanwhile.
            s.commandEnded = !m_run->DbgRunning;
            break;
        case StopReason::OutsideCode:
            s.reason = "step";
            s.description = "PC outside LEA code RAM";
            break;
        case StopReason::HistoryStart:
            s.reason = "entry";
            s.description = "First record of the history";
            break;
        // Count, the reason stepBack reports, and any other reason are shown as a plain step.
        default:
            s.reason = "step";
            break;
    }
    return s;
}

DapReply DapSession::step(const std::string& command, DapStop& stop) {
    if (!m_run) return DapReply::failed("no debug run");
    // The shown state is saved before the step, so variables flags what the step changed.
    m_view->perBefore = m_run->shownPer();
    m_view->regBefore = m_run->shownRegs();
    DebugRun::StepUntilResult r;
    if (command == "next" || command == "stepIn") {
        r = m_run->stepForward();
    } else if (command == "continue" || command == "stepOut") {
        // continue and stepOut both run until the run stops of itself.
        r = m_run->stepUntil(std::nullopt);
    } else if (command == "stepBack") {
        if (!m_run->historyBack()) {
            const auto msgs = takeMessages();
            return DapReply::failed(!msgs.empty() ? joined(msgs)
                                                  : "the first record of the history is shown: nothing earlier was recorded");
        }
        // A step back is reported as one counted step, which stopFor shows as a plain step.
        r.reason = StopReason::Count;
        r.steps = 1;
    } else {  // reverseContinue
        r = m_run->reverseUntil();
    }
    if (r.reason == StopReason::Failed || r.reason == StopReason::NotDone)
        return fromMessages(r.reason == StopReason::NotDone ? "the debug run is not open" : "the step failed");
    stop = stopFor(r);
    // m_ended keeps whether this stop ended the command.
    m_ended = stop.commandEnded;
    return {};
}

// ---- State ----

DapReply DapSession::threads() {
    DapReply r;
    // A single fixed thread, id 1, stands for the running command.
    r.body = {{"threads", json::array({{{"id", 1}, {"name", "LEA command"}}})}};
    return r;
}

json DapSession::sourceOf() const {
    return {{"name", std::filesystem::path(m_sourcePath).filename().string()}, {"path", m_sourcePath}};
}

DapReply DapSession::stackTrace() const {
    if (!m_run) return DapReply::failed("no debug run");
    // PC counts 32-bit words, so the byte address is PC * 4, e.g. PC 0x0F10 gives 0x3C40.
    const uint32_t adr = uint32_t{lea::word16(m_run->shownRegs(), lea::reg::kPC)} * 4;
    // The frame is named after the label of the command's start (start / 32), or after its address
    // when it has none; while a history record is shown, the rewind position is added.
    const std::string label = m_labels.GetCName(static_cast<uint16_t>(m_run->CmdStartAdr / 32));
    std::string name = (label.empty() ? "LEA command " + text::hexFixed(m_run->CmdStartAdr, 4) + "h" : label) + " @ " +
                       text::hexFixed(adr, 4) + "h";
    if (m_run->historyShown()) name += " (Rewind Position: " + std::to_string(m_run->rewindPosition()) + ")";
    json frame = {{"id", 1}, {"name", name}, {"line", 0}, {"column", 0}, {"instructionPointerReference", hexRef(adr)}};
    // The source line is given only for a 16-bit address that the launched source maps; otherwise
    // line and column stay 0.
    if (const auto line = adr <= 0xFFFF ? m_source.lineOf(static_cast<uint16_t>(adr)) : std::nullopt) {
        frame["source"] = sourceOf();
        frame["line"] = *line;
        frame["column"] = 1;
    }
    DapReply r;
    r.body = {{"stackFrames", json::array({frame})}, {"totalFrames", 1}};
    return r;
}

DapReply DapSession::scopes() const {
    json out = json::array({
        {{"name", "LEA Registers"}, {"variablesReference", kLeaRegsRef}, {"presentationHint", "registers"}, {"expensive", false}},
        {{"name", "Command Registers"}, {"variablesReference", kCmdRegsRef}, {"presentationHint", "registers"}, {"expensive", false}},
    });
    if (m_data) {
        for (size_t i = 0; i < m_data->entries.size(); ++i) {
            const memory::DimEntry& e = m_data->entries[i];
            // Areas with no value size or no length are left out, yet the others keep kAreaRefBase
            // + their entry index, so references can have gaps.
            if (memory::valueSize(e.kind) == 0 || e.length == 0) continue;
            out.push_back({{"name", e.name}, {"variablesReference", kAreaRefBase + static_cast<int>(i)}, {"expensive", false}});
        }
    }
    DapReply r;
    r.body = {{"scopes", out}};
    return r;
}

// Formats the register as the kind defines it: 16- or 32-bit, from the register image or the
// peripheral image; other kinds give an empty string. The entry index is not checked, so it must
// be a valid index into Defs.
std::string DapSession::registerValue(int entry, const lea::LeaPerImage& per, const lea::LeaRegImage& reg) const {
    const debugger::RegDef& d = m_run->Defs.entries[static_cast<size_t>(entry)];
    const auto off = static_cast<size_t>(d.offset);
    switch (static_cast<debugger::RegKind>(d.kind)) {
        case debugger::RegKind::Reg16: return "0x" + text::hexFixed(lea::word16(reg, off), 4);
        case debugger::RegKind::Reg32: return "0x" + text::hexFixed(lea::word32(reg, off), 8);
        case debugger::RegKind::Per16: return "0x" + text::hexFixed(lea::word16(per, off), 4);
        case debugger::RegKind::Per32: return "0x" + text::hexFixed(lea::word32(per, off), 8);
        default: return {};
    }
}

int DapSession::registerEntry(const std::string& name) const {
    for (size_t i = 0; i < m_run->Defs.count; ++i) {
        const debugger::RegDef& d = m_run->Defs.entries[i];
        // Names match case-insensitively, only kinds 1 to 4 count, and the first match wins; -1
        // when none does.
        if (!d.name.empty() && d.kind >= 1 && d.kind <= 4 && upper(d.name) == upper(name)) return static_cast<int>(i);
    }
    return -1;
}

// perBlock selects kinds 3 and 4 (the peripheral images), which variables shows under the Command
// Registers reference.
json DapSession::registerVariables(bool perBlock) const {
    const bool history = m_run->historyShown();
    const auto& per = m_run->shownPer();
    const auto& reg = m_run->shownRegs();
    const auto& perPrev = m_view->perBefore;
    const auto& regPrev = m_view->regBefore;
    json out = json::array();
    for (size_t i = 0; i < m_run->Defs.count; ++i) {
        const debugger::RegDef& d = m_run->Defs.entries[i];
        if (d.name.empty() || d.kind < 1 || d.kind > 4) continue;
        const bool isPer = d.kind >= 3;
        if (isPer != perBlock) continue;
        const int e = static_cast<int>(i);
        const std::string value = registerValue(e, per, reg);
        json attrs = json::array();
        // "changed" compares the formatted text against the snapshot taken at the previous stop.
        if (value != registerValue(e, perPrev, regPrev)) attrs.push_back("changed");
        if (history) attrs.push_back("readOnly");
        json v = {{"name", d.name}, {"value", value}, {"variablesReference", 0}, {"evaluateName", d.name},
                  {"type", d.kind % 2 == 0 ? "uint32" : "uint16"}};
        if (!d.brief.empty()) v["presentationHint"] = {{"kind", "property"}};
        if (!attrs.empty()) v["presentationHint"]["attributes"] = attrs;
        // The target holds the live state only: a record's values have no place there.
        if (!history) {
            // Peripheral registers sit at kLeaPerBase + offset, and the others at the run's
            // RegFileBase + offset.
            const uint32_t at = isPer ? lea::kLeaPerBase + static_cast<uint32_t>(d.offset)
                                      : m_run->RegFileBase + static_cast<uint32_t>(d.offset);
            v["memoryReference"] = hexRef(at);
        }
        out.push_back(v);
    }
    return out;
}

json DapSession::areaVariables(int entry) const {
    json out = json::array();
    if (!m_data) return out;
    // The elements in the area's format, as the data memory window reads them.
    const memory::AreaValues a = m_data->area(entry);
    for (size_t i = 0; i < a.elements.size(); ++i) {
        const memory::AreaElement& el = a.elements[i];
        json v = {{"name", "[" + std::to_string(el.index) + "]"}, {"value", memory::elementText(a, i)},
                  {"variablesReference", 0}, {"memoryReference", hexRef(el.address)}};
        if (el.changed) v["presentationHint"] = {{"attributes", json::array({"changed"})}};
        out.push_back(v);
    }
    return out;
}

DapReply DapSession::variables(const json& args) const {
    if (!m_run) return DapReply::failed("no debug run");
    const int ref = args.value("variablesReference", 0);
    DapReply r;
    // Only the two register references and the existing area references answer; anything else
    // fails.
    if (ref == kLeaRegsRef || ref == kCmdRegsRef) r.body = {{"variables", registerVariables(ref == kCmdRegsRef)}};
    else if (ref >= kAreaRefBase && m_data && ref - kAreaRefBase < static_cast<int>(m_data->entries.size()))
        r.body = {{"variables", areaVariables(ref - kAreaRefBase)}};
    else return DapReply::failed("no variables under reference " + std::to_string(ref));
    return r;
}

DapReply DapSession::setVariable(const json& args) {
    if (!m_run) return DapReply::failed("no debug run");
    const int ref = args.value("variablesReference", 0);
    const std::string name = args.value("name", std::string());
    // Setting works only on live state: a shown history record is refused, and the reply value is
    // read back from the live buffers.
    if (ref != kLeaRegsRef && ref != kCmdRegsRef) return DapReply::failed("only registers can be set here; data memory is written with writeMemory");
    if (m_run->historyShown())
        return DapReply::failed("the registers shown are those of spool record " + std::to_string(m_run->rewindPosition()) +
                                " (Rewind Position); step forward to the newest record to change them");
    const int entry = registerEntry(name);
    if (entry < 0 || !m_run->enterRegister(entry, args.value("value", std::string())))
        return DapReply::failed("register '" + name + "' cannot be set");
    DapReply r;
    r.body = {{"value", registerValue(entry, m_run->LeaPerRegs, m_run->LeaRegBuf)}};
    return r;
}

// ---- Memory ----

namespace {

// Reads [adr, adr + n) through the link, 256 bytes a request; what was read
// before a failure is kept.
bool readTarget(link::Link& link, uint32_t adr, size_t n, std::vector<uint8_t>& out) {
    link::Link::Operation op(link, "Read memory");
    if (!op) return false;
    for (size_t done = 0; done < n;) {
        const auto count = static_cast<uint16_t>(std::min<size_t>(256, n - done));
        if (!link.RdMem(adr + static_cast<uint32_t>(done), count) || link.rdBufLen() < count) return false;
        out.insert(out.end(), link.RdBuf.begin(), link.RdBuf.begin() + count);
        done += count;
    }
    return true;
}

}  // namespace

DapReply DapSession::evaluate(const json& args) {
    if (!m_run) return DapReply::failed("no debug run");
    std::string e = args.value("expression", std::string());
    // Only spaces are trimmed; an all-space expression becomes empty and later fails as an unknown
    // register.
    e.erase(0, e.find_first_not_of(' '));
    e.erase(e.find_last_not_of(' ') + 1);
    DapReply r;
    if (e.size() >= 3 && e.front() == '[' && e.back() == ']') {
        const std::string inner = e.substr(1, e.size() - 2);
        const size_t comma = inner.find(',');
        const auto adr = parseRef(inner.substr(0, comma));
        // [ADDR] reads two bytes shown as one little-endian word; [ADDR,N] reads N bytes, with N
        // in hex, so "[3C00,10]" lists 16 bytes.
        std::optional<uint32_t> n = uint32_t{2};
        if (comma != std::string::npos) n = parseRef(inner.substr(comma + 1));
        // adr is at most 0xFFFFF and n at most 0x10000, so the sum cannot overflow.
        if (!adr || !n || *n == 0 || *n > kMaxMemoryRequest || *adr + *n > kMemTop)
            return DapReply::failed("'" + e + "': [ADDR] or [ADDR,N] with hex numbers, inside 0..FFFFF");
        if (busy()) return DapReply::failed(std::string("the link is busy with ") + std::string(busyWith()));
        std::vector<uint8_t> bytes;
        if (!readTarget(*m_link, *adr, *n, bytes)) return fromMessages("the read of " + hexRef(*adr) + " failed");
        std::string text;
        if (comma == std::string::npos) {
            text = "0x" + text::hexFixed(static_cast<uint32_t>(bytes[0] | bytes[1] << 8), 4);
        } else {
            for (uint8_t b : bytes) text += (text.empty() ? "" : " ") + text::hexFixed(b, 2);
        }
        r.body = {{"result", text}, {"variablesReference", 0}, {"memoryReference", hexRef(*adr)}};
        return r;
    }
    const int entry = registerEntry(e);
    if (entry < 0) return DapReply::failed("'" + e + "' is neither a register of LRegDef.def nor [ADDR] or [ADDR,N]");
    // Register values come from the shown state, which may be a history record.
    r.body = {{"result", registerValue(entry, m_run->shownPer(), m_run->shownRegs())}, {"variablesReference", 0}};
    return r;
}

DapReply DapSession::readMemory(const json& args) {
    if (!m_link) return DapReply::failed("no debug run");
    const auto base = parseRef(args.value("memoryReference", std::string()));
    if (!base) return DapReply::failed("readMemory: the memory reference does not read");
    const long long start = static_cast<long long>(*base) + args.value("offset", 0LL);
    const long long count = args.value("count", 0LL);
    if (start < 0 || count < 0) return DapReply::failed("readMemory: the range lies outside 0..FFFFF");
    const auto adr = static_cast<uint32_t>(start);
    // The byte count is clipped to count, to kMaxMemoryRequest and to the room below kMemTop; a
    // start above the top reads nothing, and all of count is reported unreadable.
    const size_t n = static_cast<size_t>(std::min<long long>({count, static_cast<long long>(kMaxMemoryRequest),
                                                              std::max<long long>(0, kMemTop - start)}));
    std::vector<uint8_t> bytes;
    // The request fails only when nothing at all was read; a partial read returns its bytes.
    if (n > 0 && !readTarget(*m_link, adr, n, bytes) && bytes.empty()) return fromMessages("the read of " + hexRef(adr) + " failed");
    takeMessages();  // a read cut short says so by its unreadable bytes
    DapReply r;
    r.body = {{"address", hexRef(adr)}, {"data", base64(bytes)}};
    // E.g. count 0x20000 reads 0x10000 bytes and reports 0x10000 unreadable.
    if (static_cast<long long>(bytes.size()) < count) r.body["unreadableBytes"] = count - static_cast<long long>(bytes.size());
    return r;
}

DapReply DapSession::writeMemory(const json& args) {
    if (!m_link) return DapReply::failed("no debug run");
    const auto base = parseRef(args.value("memoryReference", std::string()));
    const auto data = unbase64(args.value("data", std::string()));
    if (!base || !data) return DapReply::failed("writeMemory: the memory reference or the data does not read");
    const long long start = static_cast<long long>(*base) + args.value("offset", 0LL);
    // The whole range must fit below kMemTop; nothing is clipped here.
    if (start < 0 || start + static_cast<long long>(data->size()) > kMemTop)
        return DapReply::failed("writeMemory: the range lies outside 0..FFFFF");
    const auto adr = static_cast<uint32_t>(start);
    link::Link::Operation op(*m_link, "Write memory");
    if (!op) return DapReply::failed(std::string("the link is busy with ") + std::string(busyWith()));
    // Written in chunks of at most 256 bytes through WrBuf; on a failure the earlier chunks stay
    // written.
    for (size_t done = 0; done < data->size();) {
        const size_t n = std::min<size_t>(256, data->size() - done);
        std::copy_n(data->begin() + static_cast<std::ptrdiff_t>(done), n, m_link->WrBuf.begin());
        if (!m_link->WrMem(adr + static_cast<uint32_t>(done), static_cast<uint16_t>(n)))
            return fromMessages("the write of " + hexRef(adr + static_cast<uint32_t>(done)) + " failed");
        done += n;
    }
    DapReply r;
    r.body = {{"offset", 0}, {"bytesWritten", data->size()}};
    return r;
}

bool DapSession::readRom() {
    // The ROM is read once and cached; a failed read leaves the cache empty, so the next call
    // tries again.
    if (!m_rom.empty()) return true;
    std::vector<uint8_t> rom(link::kLeaRomImgSize);
    m_link->UpLdRomCode(std::span<uint8_t, link::kLeaRomImgSize>(rom.data(), rom.size()));
    if (m_link->AccBlocked) return false;
    m_rom = std::move(rom);
    return true;
}

std::optional<uint32_t> DapSession::codeWordAt(uint32_t adr) {
    // Four bytes, low byte first.
    auto word = [](const uint8_t* p) {
        return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
    };
    // Code RAM words come from the m_code image, not from the target; lower addresses come from
    // the ROM image.
    if (adr >= 0x3C00 && adr + 4 <= 0x4000) return word(m_code.data() + (adr - 0x3C00));
    if (adr + 4 <= link::kLeaRomImgSize && readRom()) return word(m_rom.data() + adr);
    return std::nullopt;
}

DapReply DapSession::disassemble(const json& args) {
    if (!m_link) return DapReply::failed("no debug run");
    const auto base = parseRef(args.value("memoryReference", std::string()));
    if (!base) return DapReply::failed("disassemble: the memory reference does not read");
    // The start is rounded down to a multiple of 4 and moved by four bytes per instructionOffset;
    // at most 4096 instructions are listed.
    const long long first = (static_cast<long long>(*base) + args.value("offset", 0LL)) / 4 * 4 +
                            4 * args.value("instructionOffset", 0LL);
    const long long count = std::clamp<long long>(args.value("instructionCount", 0LL), 0, 4096);
    json out = json::array();
    for (long long i = 0; i < count; ++i) {
        const long long adr = first + 4 * i;
        std::optional<uint32_t> w;
        if (adr >= 0 && adr < 0x4000) {
            // Reading the ROM needs the link, so when it is not cached yet a busy link fails the
            // request.
            if (adr < 0x3C00 && m_rom.empty() && busy())
                return DapReply::failed(std::string("the link is busy with ") + std::string(busyWith()));
            w = codeWordAt(static_cast<uint32_t>(adr));
        }
        if (!w) {
            if (!m_rom.empty() || adr >= 0x3000 || adr < 0) takeMessages();
            else return fromMessages("the LEA code ROM could not be read");
            out.push_back({{"address", hexRef(static_cast<uint32_t>(std::max(adr, 0LL)))}, {"instruction", "??"},
                           {"presentationHint", "invalid"}});
            continue;
        }
        // The high half-word and then the low half-word go to the disassembler.
        const auto d = lea::DisLine(static_cast<uint16_t>(*w >> 16), static_cast<uint16_t>(*w));
        json ins = {{"address", hexRef(static_cast<uint32_t>(adr))}, {"instructionBytes", text::hexFixed(*w, 8)},
                    {"instruction", lea::renderPlain(d.ColumnText)}};
        // Labels are indexed by address / 32, so only addresses on a 32-byte boundary can carry a
        // symbol.
        if (adr % 32 == 0) {
            const std::string label = m_labels.GetCName(static_cast<uint16_t>(adr / 32));
            if (!label.empty()) ins["symbol"] = label;
        }
        if (const auto line = m_source.lineOf(static_cast<uint16_t>(adr))) {
            ins["location"] = sourceOf();
            ins["line"] = *line;
        }
        out.push_back(ins);
    }
    DapReply r;
    r.body = {{"instructions", out}};
    return r;
}

// ---- End ----

void DapSession::end() {
    // An open run is aborted unless it is multi-stepping; the transport is closed whenever one was
    // made.
    if (m_run && m_run->DbgRunning && !m_run->multiStepping()) m_run->btnAbrt_Click();
    if (m_line && (m_line->sim || m_line->port)) m_line->tx().close();
}

void DapSession::idle() {
    // Before launch there is nothing to tick.
    if (m_ui && m_link) m_ui->idle();
}

}  // namespace kiv::cli
