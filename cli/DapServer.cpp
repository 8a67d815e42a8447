/*
 * Serves DAP requests read from a DapChannel one at a time, writing responses and events that
 * share one sequence counter. run turns framed input into queued requests and passes the front one
 * to handle, which dispatches by command; when nothing is queued it waits up to 50 ms for input
 * and lets the session idle. During a long step the session calls pollClient, which answers pause,
 * threads and breakpoint changes at once through handleWhileBusy and queues the rest for run. A
 * launch must come before any session request; disconnect ends the loop, and so does the end of
 * input once the queue is empty.
 */
#include "cli/DapServer.h"

#include <cerrno>
#include <csignal>
#include <ostream>
#include <poll.h>
#include <set>
#include <unistd.h>

#include "cli/DapSession.h"
#include "cli/KivCtl.h"

namespace kiv::cli {

using nlohmann::json;

// A failed poll counts as ended input unless a signal interrupted it; a timeout leaves `into`
// untouched and returns true. A read of 0 bytes (end of file) returns false.
bool StdioChannel::read(std::string& into, int ms) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&p, 1, ms);
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return true;
    char buf[4096];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
        into.append(buf, static_cast<size_t>(n));
        return true;
    }
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// ::write may take only part of the bytes, so it loops until all are written or the write fails.
void StdioChannel::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n > 0) bytes.remove_prefix(static_cast<size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else return;  // the client has gone; its end of input ends the adapter
    }
}

DapServer::DapServer(DapChannel& client, std::ostream& diag) : m_client(client), m_diag(diag) {}

DapServer::~DapServer() = default;

// std::endl flushes each line, so a diagnostic appears at once even while the adapter waits.
void DapServer::diag(const std::string& text) { m_diag << "kivctl dap: " << text << std::endl; }

namespace {

// Compact output, non-ASCII kept as is, and invalid UTF-8 replaced rather than thrown, so a stray
// byte in target text cannot abort a response.
std::string dumpJson(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

// Events and responses draw on the same m_seq, starting at 1, so every outgoing message has its
// own number.
void DapServer::sendEvent(const std::string& event, json body) {
    m_client.write(dapFrame(dumpJson({{"seq", m_seq++}, {"type", "event"}, {"event", event}, {"body", std::move(body)}})));
}

// request_seq echoes the request's seq, or 0 when it has none; a body is always sent, empty by
// default.
void DapServer::respond(const json& req, json body) {
    m_client.write(dapFrame(dumpJson({{"seq", m_seq++},
                                      {"type", "response"},
                                      {"request_seq", req.value("seq", 0)},
                                      {"success", true},
                                      {"command", req.value("command", std::string())},
                                      {"body", std::move(body)}})));
}

void DapServer::fail(const json& req, const std::string& message) {
    m_client.write(dapFrame(dumpJson({{"seq", m_seq++},
                                      {"type", "response"},
                                      {"request_seq", req.value("seq", 0)},
                                      {"success", false},
                                      {"command", req.value("command", std::string())},
                                      {"message", message}})));
}

// Frames that read become requests in the queue; anything else is said on
// the diagnostic stream and dropped, and the adapter goes on.
void DapServer::takeFrames() {
    while (auto f = m_framer.next()) {
        if (!f->error.empty()) {
            diag(f->error + "; frame skipped");
            continue;
        }
        // With exceptions off, text that is not JSON comes back as a discarded value instead of
        // throwing.
        json msg = json::parse(f->body, nullptr, false);
        if (msg.is_discarded()) {
            diag("a frame's body is no JSON (" + std::to_string(f->body.size()) + " bytes); frame skipped");
            continue;
        }
        // A missing "type" gives null, which does not equal "request", so such a message is
        // skipped too.
        if (!msg.is_object() || msg.value("type", json()) != "request") {
            diag("a message that is no request; skipped");
            continue;
        }
        m_queue.push_back(std::move(msg));
    }
}

// A wait of 0 ms keeps the running step from blocking on a silent client.
void DapServer::pollClient() {
    std::string got;
    if (!m_client.read(got, 0)) m_inputEnded = true;
    m_framer.feed(got);
    const size_t before = m_queue.size();
    takeFrames();
    // The new requests: the ones that need no target are answered now; the
    // rest wait for the running request to end.
    std::deque<json> fresh(m_queue.begin() + static_cast<std::ptrdiff_t>(before), m_queue.end());
    // Only the requests just framed are tried; those queued earlier keep their place, and the
    // fresh ones not answered go back behind them in order.
    m_queue.resize(before);
    for (json& req : fresh) {
        if (!handleWhileBusy(req)) m_queue.push_back(std::move(req));
    }
    // Once input has ended nobody can send pause or disconnect, so the running step is aborted
    // here and run can reach endSession.
    if (m_inputEnded && m_session && m_session->running()) m_session->abortRunning();
}

// True means the request was answered here; false leaves it for handle once the running request is
// done.
bool DapServer::handleWhileBusy(const json& req) {
    const std::string cmd = req.value("command", std::string());
    try {
        if (cmd == "pause") {
            // Break is read between steps and history records alike.
            if (m_session) m_session->pause();
            respond(req);
            return true;
        }
        if (cmd == "threads") {
            respond(req, DapSession::threads().body);
            return true;
        }
        if (cmd == "setBreakpoints" || cmd == "setInstructionBreakpoints") {
            handle(req);
            return true;
        }
        // Ending the session ends the running multi-step first, after its
        // current step, as Abort does.
        if ((cmd == "disconnect" || cmd == "terminate") && m_session && m_session->running()) m_session->abortRunning();
    } catch (const json::exception& e) {
        fail(req, std::string("arguments do not read: ") + e.what());
        return true;
    }
    return false;
}

// Queued requests are served before the end of input is checked, so requests that arrived just
// before the input ended are still answered.
int DapServer::run() {
    while (!m_done) {
        takeFrames();
        if (!m_queue.empty()) {
            const json req = std::move(m_queue.front());
            m_queue.pop_front();
            handle(req);
            continue;
        }
        if (m_inputEnded) break;
        std::string got;
        // Waits at most 50 ms, so the session's idle runs at least that often while the client is
        // silent.
        if (!m_client.read(got, 50)) m_inputEnded = true;
        m_framer.feed(got);
        if (m_session) m_session->idle();
    }
    endSession();
    return 0;
}

void DapServer::endSession() {
    // The session is ended before it is destroyed, and m_session then null lets a new launch be
    // accepted.
    if (m_session) m_session->end();
    m_session.reset();
}

void DapServer::handle(const json& req) {
    const std::string cmd = req.value("command", std::string());
    try {
        // The requests above the set need no session; every request in it fails with a message
        // until a launch has succeeded.
        if (cmd == "initialize") return initialize(req);
        if (cmd == "launch") return launch(req);
        if (cmd == "attach") return fail(req, "attach is not offered: launch with \"port\" or \"simulated\"");
        if (cmd == "disconnect") return disconnect(req);
        if (cmd == "terminate") return terminate(req);
        if (cmd == "threads") return respond(req, DapSession::threads().body);
        // No exception filters are offered, so the answer is always an empty list.
        if (cmd == "setExceptionBreakpoints") return respond(req, {{"breakpoints", json::array()}});
        if (cmd == "pause") return respond(req);
        static const std::set<std::string> kSessionRequests = {
            "configurationDone", "setBreakpoints", "setInstructionBreakpoints", "next", "stepIn", "stepOut",
            "continue", "stepBack", "reverseContinue", "stackTrace", "scopes", "variables", "setVariable",
            "evaluate", "readMemory", "writeMemory", "disassemble"};
        if (!kSessionRequests.count(cmd))
            return fail(req, cmd.empty() ? std::string("a request without a command") : "unknown request '" + cmd + "'");
        if (!m_session) return fail(req, "no debug session: launch first");
        if (cmd == "configurationDone") return configurationDone(req);
        if (cmd == "setBreakpoints") return setBreakpoints(req);
        if (cmd == "setInstructionBreakpoints") return setInstructionBreakpoints(req);
        if (cmd == "next" || cmd == "stepIn" || cmd == "stepOut" || cmd == "continue" || cmd == "stepBack" ||
            cmd == "reverseContinue")
            return execution(req, cmd);

        const json args = req.value("arguments", json::object());
        // Messages the session gathered so far are taken and dropped, as execution does before its
        // step.
        m_session->takeMessages();
        DapReply r;
        if (cmd == "stackTrace") r = m_session->stackTrace();
        else if (cmd == "scopes") r = m_session->scopes();
        else if (cmd == "variables") r = m_session->variables(args);
        else if (cmd == "setVariable") r = m_session->setVariable(args);
        else if (cmd == "evaluate") r = m_session->evaluate(args);
        else if (cmd == "readMemory") r = m_session->readMemory(args);
        else if (cmd == "writeMemory") r = m_session->writeMemory(args);
        else r = m_session->disassemble(args);
        if (r.ok) respond(req, r.body);
        else fail(req, r.error);
    } catch (const json::exception& e) {
        // A mistyped argument makes nlohmann::json throw; the request gets an error response and
        // the adapter goes on.
        fail(req, std::string("arguments do not read: ") + e.what());
    }
}

void DapServer::initialize(const json& req) {
    respond(req, {{"supportsConfigurationDoneRequest", true},
                  {"supportsStepBack", true},
                  {"supportsReadMemoryRequest", true},
                  {"supportsWriteMemoryRequest", true},
                  {"supportsDisassembleRequest", true},
                  {"supportsInstructionBreakpoints", true},
                  {"supportsSetVariable", true},
                  {"supportsTerminateRequest", true},
                  {"supportsSteppingGranularity", true},
                  {"supportsEvaluateForHovers", true}});
}

void DapServer::launch(const json& req) {
    // At most one session at a time; a second launch fails without touching the first.
    if (m_session) return fail(req, "a debug session is already launched");
    const json args = req.value("arguments", json::object());
    DapSession::Hooks hooks;
    // The hooks send the session's output lines as console events and let it poll the client
    // during long steps.
    hooks.output = [this](const std::string& line) { sendEvent("output", {{"category", "console"}, {"output", line + "\n"}}); };
    hooks.pollClient = [this] { pollClient(); };
    m_session = std::make_unique<DapSession>(std::move(hooks));
    m_stopOnEntry = args.value("stopOnEntry", true);
    const DapReply r = m_session->launch(args);
    // A failed launch destroys the new session, so the client may launch again.
    if (!r.ok) {
        endSession();
        return fail(req, r.error);
    }
    respond(req);
    sendEvent("output", {{"category", "console"}, {"output", "Spool file: " + m_session->spoolPath() + "\n"}});
    // Sent only after the launch response; the client then sends its breakpoints and
    // configurationDone.
    sendEvent("initialized");
}

void DapServer::configurationDone(const json& req) {
    respond(req);
    if (m_stopOnEntry) {
        sendEvent("stopped", {{"reason", "entry"}, {"threadId", 1}, {"allThreadsStopped", true}});
        return;
    }
    // Seq 0 marks this continue as the adapter's own, so execution sends it no response.
    execution({{"seq", 0}, {"command", "continue"}}, "continue");
}

void DapServer::setBreakpoints(const json& req) {
    const DapReply r = m_session->setBreakpoints(req.value("arguments", json::object()));
    respond(req, r.body);
}

void DapServer::setInstructionBreakpoints(const json& req) {
    const DapReply r = m_session->setInstructionBreakpoints(req.value("arguments", json::object()));
    respond(req, r.body);
}

void DapServer::execution(const json& req, const std::string& command) {
    // Client requests carry positive seq numbers, so 0 can only be the continue configurationDone
    // starts.
    const bool reply = req.value("seq", 0) != 0;  // not the continue configurationDone starts
    const bool forward = command != "stepBack" && command != "reverseContinue";
    // Once the command has ended only forward steps are refused; stepBack and reverseContinue
    // still go back through the spool. The terminated event is sent once.
    if (forward && m_session->commandEnded()) {
        if (reply) respond(req, command == "continue" ? json{{"allThreadsContinued", true}} : json::object());
        if (!m_terminatedSent) sendEvent("terminated");
        m_terminatedSent = true;
        return;
    }
    m_session->takeMessages();
    DapStop stop;
    const DapReply r = m_session->step(command, stop);
    if (!r.ok) {
        if (reply) fail(req, r.error);
        else sendEvent("output", {{"category", "stderr"}, {"output", r.error + "\n"}});
        // The client has the thread running: it is told where it stands.
        sendEvent("stopped", {{"reason", "exception"}, {"description", "Link error"}, {"text", r.error},
                              {"threadId", 1}, {"allThreadsStopped", true}});
        return;
    }
    // Messages from the step go out as important output before the response and the stopped event.
    for (const std::string& m : m_session->takeMessages()) sendEvent("output", {{"category", "important"}, {"output", m + "\n"}});
    if (reply) respond(req, command == "continue" ? json{{"allThreadsContinued", true}} : json::object());
    json body = {{"reason", stop.reason}, {"threadId", 1}, {"allThreadsStopped", true}};
    if (!stop.description.empty()) body["description"] = stop.description;
    if (!stop.hitBreakpointIds.empty()) body["hitBreakpointIds"] = stop.hitBreakpointIds;
    sendEvent("stopped", body);
}

void DapServer::terminate(const json& req) {
    // The session is ended but kept, so session requests still reach it until disconnect;
    // terminated is sent at most once.
    if (m_session) m_session->end();
    respond(req);
    if (!m_terminatedSent) sendEvent("terminated");
    m_terminatedSent = true;
}

void DapServer::disconnect(const json& req) {
    endSession();
    respond(req);
    // run leaves its loop after this request and ends the session there.
    m_done = true;
}

int dapCmd(const Args& args, std::ostream& err) {
    // Any argument is refused with exit 2 before stdin or stdout is touched.
    if (!args.empty()) {
        err << "kivctl dap: takes no arguments; the launch configuration says what to debug\n";
        return 2;
    }
    // A client that goes away must end the adapter through its end of
    // input, not through a signal in the middle of a write.
    std::signal(SIGPIPE, SIG_IGN);
    StdioChannel io;
    DapServer server(io, err);
    return server.run();
}

}  // namespace kiv::cli
