#pragma once
// kivctl dap: a Debug Adapter Protocol server, so that editors (VS Code,
// Neovim's nvim-dap, Emacs, Eclipse) step LEA code. It is one more face of
// the core, beside the debugger window and kivctl --port: a launch opens the
// debug run as Start does, a step is Step, a continue is the multi-step's
// stepUntil, a step back is History Back of the run's spool file, and the
// reads, writes and disassembly are the link's and the disassembler's. It
// adds no logic of its own to the target's handling.
//
// Requests are served one at a time; while a long one runs (a continue) the
// adapter keeps reading the client between the target's exchanges, so that
// pause breaks it, threads and breakpoint changes are answered at once, and
// disconnect ends it. Bad input never ends the adapter: an unknown or
// refused request gets an error response, a frame whose header or JSON does
// not read is reported on the diagnostic stream and skipped.

#include <deque>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/DapFraming.h"

namespace kiv::cli {

// The client's side of the adapter.
struct DapChannel {
    virtual ~DapChannel() = default;
    // Waits up to `ms` milliseconds (0: not at all) for bytes from the
    // client and appends them to `into`; false once the input has ended.
    virtual bool read(std::string& into, int ms) = 0;
    virtual void write(std::string_view bytes) = 0;
};

// Standard input and output.
class StdioChannel final : public DapChannel {
public:
    bool read(std::string& into, int ms) override;
    void write(std::string_view bytes) override;
};

class DapSession;

class DapServer {
public:
    DapServer(DapChannel& client, std::ostream& diag);
    ~DapServer();
    DapServer(const DapServer&) = delete;
    DapServer& operator=(const DapServer&) = delete;

    // Serves until disconnect or the end of the input; 0.
    int run();

    // ---- What the session calls back ----
    void sendEvent(const std::string& event, nlohmann::json body = nlohmann::json::object());
    // Reads what the client has sent meanwhile, answers what can be answered
    // during a running request, and keeps the rest for later.
    void pollClient();
    void diag(const std::string& text);

private:
    void handle(const nlohmann::json& msg);
    bool handleWhileBusy(const nlohmann::json& req);
    void respond(const nlohmann::json& req, nlohmann::json body = nlohmann::json::object());
    void fail(const nlohmann::json& req, const std::string& message);
    void takeFrames();
    void endSession();

    void initialize(const nlohmann::json& req);
    void launch(const nlohmann::json& req);
    void configurationDone(const nlohmann::json& req);
    void setBreakpoints(const nlohmann::json& req);
    void setInstructionBreakpoints(const nlohmann::json& req);
    void execution(const nlohmann::json& req, const std::string& command);
    void terminate(const nlohmann::json& req);
    void disconnect(const nlohmann::json& req);

    DapChannel& m_client;
    std::ostream& m_diag;
    DapFramer m_framer;
    std::deque<nlohmann::json> m_queue;  // requests waiting for the running one
    std::unique_ptr<DapSession> m_session;
    int m_seq = 1;
    bool m_inputEnded = false;
    bool m_done = false;
    bool m_terminatedSent = false;
    bool m_stopOnEntry = true;
};

}  // namespace kiv::cli
