// Saving files: a save that fails says why, names the file, and leaves the
// old file as it was with nothing beside it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TempDir.h"
#include "text/SafeFile.h"

using kiv::text::saveFile;
namespace fs = std::filesystem;

namespace {

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t entries(const TempDir& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir.file("")), fs::directory_iterator()));
}

// Writes beyond `bytes` fail with EFBIG while it lives (SIGXFSZ ignored, so
// the write fails instead of ending the test).
struct FileSizeLimit {
    rlimit old{};
    void (*oldHandler)(int);
    explicit FileSizeLimit(rlim_t bytes) {
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit lim = old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
};

TEST(SaveFile, ReplacesTheFileKeepingItsModeAndLeavesNothingBeside) {
    TempDir dir;
    const std::string path = dir.file("a.LHC");
    std::ofstream(path) << "old contents, longer than the new ones\n";
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::string error;
    ASSERT_TRUE(saveFile(path, "new\r\n", error)) << error;
    EXPECT_EQ(read(path), "new\r\n");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entries(dir), 1u);
    // A new file is made as well.
    ASSERT_TRUE(saveFile(dir.file("b.LHC"), "b", error)) << error;
    EXPECT_EQ(read(dir.file("b.LHC")), "b");
}

TEST(SaveFile, ALinkIsFollowedAndStaysALink) {
    TempDir dir;
    std::ofstream(dir.file("real.LHC")) << "old";
    fs::create_symlink(dir.file("real.LHC"), dir.file("link.LHC"));
    std::string error;
    ASSERT_TRUE(saveFile(dir.file("link.LHC"), "new", error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir.file("link.LHC")));
    EXPECT_EQ(read(dir.file("real.LHC")), "new");
}

TEST(SaveFile, FailuresNameTheFileAndTheReasonAndKeepTheOldFile) {
    TempDir dir;
    const std::string good = dir.file("good.LHC");
    std::ofstream(good) << "the good file";
    std::string error;

    // The disk fills up while the new file is written.
    {
        FileSizeLimit limit(100);
        EXPECT_FALSE(saveFile(good, std::string(4000, 'x'), error));
    }
    EXPECT_EQ(error, good + ": File too large");
    EXPECT_EQ(read(good), "the good file");
    EXPECT_EQ(entries(dir), 1u);

    // A device that is full is written in place and reported.
    EXPECT_FALSE(saveFile("/dev/full", "bytes", error));
    EXPECT_EQ(error, "/dev/full: No space left on device");

    // The folder has gone, or the name is a folder.
    EXPECT_FALSE(saveFile(dir.file("gone/x.LHC"), "bytes", error));
    EXPECT_EQ(error, dir.file("gone/x.LHC") + ": No such file or directory");
    EXPECT_FALSE(saveFile(dir.file(""), "bytes", error));
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
    EXPECT_EQ(entries(dir), 1u);
}

}  // namespace
