// Every reader of a file the user names, fed a directory, an empty file, a
// binary file and a 3 GiB file: one clear message naming the file, no crash,
// and memory that does not grow with the file.
#include <gtest/gtest.h>

#include <sstream>

#include "app/LeaDef.h"
#include "assembler/CasmDef.h"
#include "cli/KivCtl.h"
#include "debugger/RegDefs.h"
#include "spool/SpoolReplay.h"
#include "support/BadFiles.h"
#include "support/CaseName.h"

using namespace kiv;

namespace {

// Pairs a reader's name, used in the generated test names, with a call that reads one file and
// returns its messages and whether it refused the file.
struct Reader {
    const char* name;
    // Reads `path`; returns the messages it gave and whether it refused.
    std::function<std::pair<std::string, bool>(const std::string& path)> read;
};

// Stdin is empty and stdout is dropped, so only stderr counts as the message; refusal means exit
// status exactly 1, so a usage error (2) or success (0) counts as taking the file.
std::pair<std::string, bool> kivctl(cli::Args args) {
    std::istringstream in;
    std::ostringstream out, err;
    const int status = cli::kivctlMain(args, in, out, err);
    return {err.str(), status == 1};
}

// Ends every line with a newline; no problems gives an empty string, which then cannot name the
// path.
std::string join(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// Readers are picked by index from the Range in the instantiation below, so that range's end must
// match this list's size, now 10.
const std::vector<Reader>& readers() {
    static const std::string casmDef = std::string(KIV_DATA_DIR) + "/CasmDef.def";
    static const std::vector<Reader> list = {
        {"kivctl_dim", [](const std::string& p) { return kivctl({"dim", p}); }},
        {"kivctl_convert_block_code", [](const std::string& p) { return kivctl({"convert", p}); }},
        {"kivctl_expand_hex_dump", [](const std::string& p) { return kivctl({"expand", p}); }},
        {"kivctl_asm_source", [](const std::string& p) { return kivctl({"asm", "--def", casmDef, "--file", p}); }},
        {"kivctl_asm_CasmDef", [](const std::string& p) { return kivctl({"asm", "--def", p, "BRK"}); }},
        {"kivctl_spool", [](const std::string& p) { return kivctl({"spool", p}); }},
        {"LeaDef", [](const std::string& p) {
             // Refused only when it reported something and read no entries at all; a file that
             // gave boxes and some entries counts as taken.
             link::LeaCmdTable t;
             const app::LeaDefReport r = app::readLeaDef(p, t);
             return std::pair{join(r.boxes), !r.boxes.empty() && r.entries == 0};
         }},
        {"LRegDef", [](const std::string& p) {
             std::vector<std::string> problems;
             const debugger::RegDefs d = debugger::readRegDefs(p, problems);
             return std::pair{join(problems), !problems.empty()};
         }},
        {"CasmDef", [](const std::string& p) {
             std::vector<std::string> problems;
             const assembler::CasmDef d = assembler::loadCasmDefFile(p, problems);
             // Refusal is judged by list(1, 0) coming back empty, not by whether problems were
             // reported.
             return std::pair{join(problems), d.list(1, 0).empty()};
         }},
        {"spool_viewer", [](const std::string& p) {
             spool::SpoolReplay r;
             std::string error;
             // The viewer gives a single error string, which is the whole message checked.
             const bool ok = r.openViewer(p, error);
             return std::pair{error, !ok};
         }},
    };
    return list;
}

// Each case is one reader index crossed with one kind of bad file.
class BadFiles : public ::testing::TestWithParam<std::tuple<size_t, test::BadFile>> {};

TEST_P(BadFiles, OneClearMessageNoCrashBoundedMemory) {
    const auto& [index, bad] = GetParam();
    const Reader& reader = readers()[index];
    TempDir dir;
    const std::string path = test::makeBadFile(dir, bad.kind);
    // peakKiB is read before and after the call; the growth must stay under 64 * 1024 KiB, that is
    // 64 MiB.
    const long before = test::peakKiB();
    const auto [message, refused] = reader.read(path);
    EXPECT_TRUE(refused) << reader.name << " took the " << bad.kind << " file: " << message;
    // The message must both name the file's path and contain the phrase that kind of bad file is
    // expected to produce.
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find(bad.says), std::string::npos) << message;
    EXPECT_LT(test::peakKiB() - before, 64 * 1024) << "KiB grown reading the " << bad.kind << " file";
}

// Range(0, 10) excludes 10, covering indexes 0..9; names join reader name and kind with "_", so
// both must use only characters gtest accepts in test names.
INSTANTIATE_TEST_SUITE_P(EveryReader, BadFiles,
                         ::testing::Combine(::testing::Range<size_t>(0, 10), ::testing::ValuesIn(test::badFiles())),
                         [](const auto& c) {
                             const size_t reader = std::get<0>(c.param);
                             return std::string(readers()[reader].name) + "_" + std::get<1>(c.param).kind;
                         });

}  // namespace
