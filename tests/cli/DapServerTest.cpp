// The debug adapter's own side of the protocol, on the simulated target in
// virtual time: frames that do not read are skipped with a word on the
// diagnostic stream and the adapter goes on; a pause that arrives while a
// continue runs breaks it between two steps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/DapFraming.h"
#include "cli/DapServer.h"
#include "support/TempDir.h"

#include <filesystem>

using kiv::cli::DapChannel;
using kiv::cli::DapFramer;
using kiv::cli::dapFrame;
using kiv::cli::DapServer;
using nlohmann::json;
using ::testing::HasSubstr;

namespace {

std::string request(int seq, const std::string& command, json args = json::object()) {
    return dapFrame(json{{"seq", seq}, {"type", "request"}, {"command", command}, {"arguments", args}}.dump());
}

// A client that sends its chunks in order, one per read: a plain chunk to
// a read that waits (the adapter between requests), a chunk marked `busy`
// to a read that does not (the adapter in the middle of a request), as a
// click arrives while the target works.
struct ScriptedClient final : DapChannel {
    struct Chunk {
        std::string bytes;
        bool busy = false;
    };
    std::deque<Chunk> chunks;
    std::string written;

    bool read(std::string& into, int ms) override {
        if (chunks.empty()) return false;
        if (chunks.front().busy != (ms == 0)) return true;
        into += chunks.front().bytes;
        chunks.pop_front();
        return true;
    }
    void write(std::string_view bytes) override { written.append(bytes); }

    // Everything the adapter wrote, as messages.
    std::vector<json> messages() const {
        DapFramer f;
        f.feed(written);
        std::vector<json> out;
        while (auto m = f.next()) out.push_back(json::parse(m->body));
        return out;
    }
    json response(int seq) const {
        for (const json& m : messages())
            if (m["type"] == "response" && m["request_seq"] == seq) return m;
        return {};
    }
};

}  // namespace

TEST(DapFraming, FramesArriveInAnyPiecesAndBadHeadersAreSkipped) {
    DapFramer f;
    const std::string one = dapFrame(R"({"a":1})");
    f.feed(one.substr(0, 5));
    EXPECT_FALSE(f.next());
    f.feed(one.substr(5) + "X-Other: 1\r\n\r\n" + dapFrame("{}") + "Content-Length: 12x\r\n\r\n" + dapFrame("[]"));
    EXPECT_EQ(f.next()->body, R"({"a":1})");
    EXPECT_THAT(f.next()->error, HasSubstr("without Content-Length"));
    EXPECT_EQ(f.next()->body, "{}");
    EXPECT_THAT(f.next()->error, HasSubstr("'12x' does not read"));
    // The body of the bad header is read as the start of the next header;
    // the frame after it still arrives.
    std::optional<DapFramer::Frame> last;
    while (auto n = f.next()) last = n;
    ASSERT_TRUE(last);
    EXPECT_EQ(last->body, "[]");
}

TEST(DapServer, BadInputIsSkippedAndAnsweredAndTheAdapterGoesOn) {
    ScriptedClient c;
    c.chunks = {{"Content-Length: 5\r\n\r\n{nop}"},
                {dapFrame(R"({"seq":2,"type":"event"})")},
                {request(3, "frobnicate")},
                {request(4, "variables", {{"variablesReference", 1}})},
                {request(5, "launch", {{"simulated", true}, {"baud", 9600}})},
                {request(6, "initialize")}};
    std::ostringstream diag;
    DapServer server(c, diag);
    EXPECT_EQ(server.run(), 0);
    EXPECT_THAT(diag.str(), HasSubstr("no JSON"));
    EXPECT_THAT(diag.str(), HasSubstr("no request"));
    EXPECT_EQ(c.response(3)["message"], "unknown request 'frobnicate'");
    EXPECT_EQ(c.response(4)["message"], "no debug session: launch first");
    EXPECT_EQ(c.response(5)["message"], "launch: \"baud\" is 115200 or 256000");
    EXPECT_EQ(c.response(6)["success"], true);
    EXPECT_EQ(c.response(6)["body"]["supportsStepBack"], true);
}

TEST(DapServer, PauseBreaksARunningContinue) {
    TempDir dir;  // the run's spool file, removed with it
    ScriptedClient c;
    c.chunks = {{request(1, "initialize")},
                {request(2, "launch", {{"simulated", true}, {"spool", dir.file("run.spl")}})},
                {request(3, "configurationDone")},
                {request(4, "continue", {{"threadId", 1}})},
                {request(5, "threads"), true},
                {request(6, "pause", {{"threadId", 1}}), true},
                {request(7, "stackTrace", {{"threadId", 1}})},
                {request(8, "disconnect")}};
    std::ostringstream diag;
    DapServer server(c, diag);
    EXPECT_EQ(server.run(), 0);
    // threads and pause were answered while the continue ran, before it.
    std::vector<int> order;
    std::vector<std::string> stops;
    for (const json& m : c.messages()) {
        if (m["type"] == "response") order.push_back(m["request_seq"]);
        if (m["type"] == "event" && m["event"] == "stopped") stops.push_back(m["body"]["reason"]);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 5, 6, 4, 7, 8}));
    EXPECT_EQ(stops, (std::vector<std::string>{"entry", "pause"}));
    const std::string frame = c.response(7)["body"]["stackFrames"][0]["name"];
    EXPECT_THAT(frame, HasSubstr("LEA command 3C00h @ "));
    EXPECT_EQ(diag.str(), "");
}

// The session reads its data files as kivctl's other commands do: with
// --def-dir only from there, and what the lookup says reaches the console.
TEST(DapServer, DataFilesComeFromTheDefDirAndTheConsoleSaysWhere) {
    TempDir own;
    std::filesystem::copy_file(std::string(KIV_DATA_DIR) + "/LeaDef.def", own.file("LeaDef.def"));
    const std::string dir = std::filesystem::canonical(own.file("")).string();
    ScriptedClient c;
    c.chunks = {{request(1, "initialize")},
                {request(2, "launch", {{"simulated", true}, {"spool", own.file("run.spl")}})},  // removed with it
                {request(3, "disconnect")}};
    std::ostringstream diag;
    DapServer server(c, diag, kiv::cli::DataLookup{kiv::app::DataFiles({}, dir), true});
    EXPECT_EQ(server.run(), 0);
    EXPECT_EQ(c.response(2)["success"], true);
    std::string console;
    for (const json& m : c.messages())
        if (m["type"] == "event" && m["event"] == "output") console += m["body"]["output"].get<std::string>();
    EXPECT_THAT(console, HasSubstr("kivctl: LeaDef.def from " + dir + " (--def-dir)\n"));
    EXPECT_THAT(console, HasSubstr("kivctl: LRegDef.def not found in " + dir + " (--def-dir)\n"));
}
