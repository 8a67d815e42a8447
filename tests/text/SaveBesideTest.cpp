// Careful saves: the target holds the new contents whole or keeps its old
// ones; a failed write, a missing folder or a writer that gives up never
// reports success and leaves no stray file beside the target.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/TempDir.h"
#include "text/SaveBeside.h"

using namespace kiv;

namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t filesIn(const TempDir& dir) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.file("")), {}));
}

TEST(SaveBeside, ReplacesTheTargetWholeAndKeepsItsMode) {
    TempDir dir;
    const std::string path = dir.file("out.csv");
    std::string error;
    ASSERT_TRUE(text::saveBytesBeside(path, "first", error)) << error;
    EXPECT_EQ(fileText(path), "first");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(text::saveBeside(path, [](std::ostream& os) { return bool(os << std::string(200000, 'x')); }, error));
    EXPECT_EQ(fileText(path), std::string(200000, 'x'));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640U);
    EXPECT_EQ(filesIn(dir), 1U);
}

TEST(SaveBeside, FailuresLeaveTheTargetAndNoStrayFile) {
    TempDir dir;
    const std::string path = dir.file("out.csv");
    std::string error;
    ASSERT_TRUE(text::saveBytesBeside(path, "kept", error));

    EXPECT_FALSE(text::saveBeside(path, [](std::ostream& os) { os << "half"; return false; }, error));
    EXPECT_EQ(fileText(path), "kept");
    EXPECT_EQ(filesIn(dir), 1U);

    EXPECT_FALSE(text::saveBytesBeside(dir.file("missing/out.csv"), "x", error));
    EXPECT_EQ(error, dir.file("missing/out.csv") + ": cannot be written (No such file or directory)");
    EXPECT_FALSE(text::saveBytesBeside(dir.file(""), "x", error));
    EXPECT_NE(error.find("it is a folder"), std::string::npos) << error;
    EXPECT_FALSE(text::saveBytesBeside("", "x", error));
    EXPECT_EQ(filesIn(dir), 1U);

    // A device that cannot be replaced is written in place, and a full one is reported.
    EXPECT_FALSE(text::saveBytesBeside("/dev/full", "bytes", error));
    EXPECT_EQ(error, "/dev/full: cannot be written (No space left on device)");
}

TEST(SaveBeside, ALinkIsFollowedAndStaysALink) {
    TempDir dir;
    std::ofstream(dir.file("real.LHC")) << "old";
    std::filesystem::create_symlink(dir.file("real.LHC"), dir.file("link.LHC"));
    std::string error;
    ASSERT_TRUE(text::saveBytesBeside(dir.file("link.LHC"), "new", error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.LHC")));
    EXPECT_EQ(fileText(dir.file("real.LHC")), "new");
    EXPECT_EQ(filesIn(dir), 2U);
}

// A disk that fills up while writing: the write fails (as with a full disk,
// here by a file size limit in a child process) and the save says so.
TEST(SaveBeside, AWriteThatDoesNotFitReportsFailure) {
    TempDir dir;
    const std::string path = dir.file("big.csv");
    std::string error;
    ASSERT_TRUE(text::saveBytesBeside(path, "kept", error));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string why;
        const bool saved = text::saveBytesBeside(path, std::string(1 << 20, 'y'), why);
        _exit(saved ? 0 : why.find("File too large") != std::string::npos ? 3 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "0: reported success; 4: another reason";
    EXPECT_EQ(fileText(path), "kept");
    EXPECT_EQ(filesIn(dir), 1U);
}

}  // namespace
