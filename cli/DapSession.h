#pragma once
// One launch of the debug adapter: the line to the target (a serial port,
// kivsim's terminal, or the simulated target inside the adapter), the link,
// the debug run with its spool recording, the data image, and the program's
// source lines. Each request of the protocol maps onto one core call; what
// the target or the files said goes back as the reply's error text, which is
// the message the windows would show.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assembler/LeaSource.h"
#include "debugger/DebugRun.h"
#include "link/LeaCmdTable.h"
#include "link/Link.h"
#include "memory/DataMemModel.h"

namespace kiv::cli {

// A request's outcome: its response body, or the error the client shows.
struct DapReply {
    bool ok = true;
    nlohmann::json body = nlohmann::json::object();
    std::string error;
    static DapReply failed(std::string why) {
        DapReply r;
        r.ok = false;
        r.error = std::move(why);
        return r;
    }
};

// How a stepping request ended, for the stopped event.
struct DapStop {
    std::string reason;        // entry, step, breakpoint, pause, exception
    std::string description;   // shown as is ("Cmd_End", "Breakpoint at 3C1Ch after 5 steps")
    std::vector<int> hitBreakpointIds;
    bool commandEnded = false; // the next continue ends the session
};

class DapSession {
public:
    struct Hooks {
        std::function<void(const std::string&)> output;  // an event-log line
        std::function<void()> pollClient;                 // between the target's exchanges
    };
    explicit DapSession(Hooks hooks);
    ~DapSession();
    DapSession(const DapSession&) = delete;
    DapSession& operator=(const DapSession&) = delete;

    // Connects, switches the target to Debug-Mode, loads the access routines
    // and the program, the data image, and opens the debug run as Start does.
    DapReply launch(const nlohmann::json& args);
    // The spool file the run records into.
    const std::string& spoolPath() const { return m_spoolPath; }

    DapReply setBreakpoints(const nlohmann::json& args);
    DapReply setInstructionBreakpoints(const nlohmann::json& args);

    // Stepping: next/stepIn, continue/stepOut, stepBack, reverseContinue.
    // The registers shown before it are what the variables flag changes
    // against: what changed since the client last stopped.
    DapReply step(const std::string& command, DapStop& stop);
    // During a running continue: Break, or Abort for disconnect/terminate.
    void pause() {
        if (m_run) m_run->btnBrk_Click();
    }
    void abortRunning() { m_run->btnAbrt_Click(); }
    bool running() const { return m_run && m_run->multiStepping(); }
    bool busy() const { return m_link && m_link->busy(); }
    std::string_view busyWith() const { return m_link ? m_link->operationName() : std::string_view(); }
    bool commandEnded() const { return m_ended; }

    static DapReply threads();
    DapReply stackTrace() const;
    DapReply scopes() const;
    DapReply variables(const nlohmann::json& args) const;
    DapReply setVariable(const nlohmann::json& args);
    DapReply evaluate(const nlohmann::json& args);
    DapReply readMemory(const nlohmann::json& args);
    DapReply writeMemory(const nlohmann::json& args);
    DapReply disassemble(const nlohmann::json& args);

    // Ends the debug run as Abort does (the spool file gets its closing
    // record) and closes the line.
    void end();
    // Between requests: the link's ticks go on (life ticks are parsed).
    void idle();

    // The messages a request raised (the windows' message boxes), taken.
    std::vector<std::string> takeMessages();

private:
    class Ui;
    class View;
    struct Line;

    DapReply fromMessages(const std::string& fallback);
    bool debugMode();
    std::optional<std::string> loadProgram(const std::string& path);
    std::optional<std::string> placeSource(const std::string& path);
    bool readRom();
    std::optional<uint32_t> codeWordAt(uint32_t adr);
    void updateBreakpoints();
    DapStop stopFor(const debugger::DebugRun::StepUntilResult& r);
    nlohmann::json registerVariables(bool perBlock) const;
    nlohmann::json areaVariables(int entry) const;
    int registerEntry(const std::string& name) const;
    std::string registerValue(int entry, const lea::LeaPerImage& per, const lea::LeaRegImage& reg) const;
    nlohmann::json sourceOf() const;

    Hooks m_hooks;
    std::unique_ptr<Line> m_line;
    std::unique_ptr<Ui> m_ui;
    std::unique_ptr<link::Link> m_link;
    std::array<uint8_t, 1024> m_code{};
    std::vector<uint8_t> m_rom;  // uploaded at the first disassembly of ROM code
    debugger::DebugSettings m_settings;
    std::unique_ptr<debugger::DebugRun> m_run;
    std::unique_ptr<View> m_view;
    std::unique_ptr<memory::DataMemModel> m_data;
    link::LeaCmdTable m_labels;
    std::string m_spoolPath;
    // The program as source lines, when it was a .lea file.
    std::string m_sourcePath;
    assembler::AssembledSource m_source;
    // Breakpoints as the client set them; the run's set is their union.
    std::set<uint16_t> m_sourceBps, m_instructionBps;
    std::map<uint16_t, int> m_bpIds;
    int m_nextBpId = 1;
    bool m_ended = false;
};

}  // namespace kiv::cli
