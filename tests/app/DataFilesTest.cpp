// Where the programs find their data files: the working folder, beside the
// program, the installed data folder; or the folder of --def-dir alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "app/DataFiles.h"
#include "support/CaseName.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using kiv::app::DataFile;
using kiv::app::DataFiles;
using kiv::app::DataFolderKind;

namespace {

// An installation under prefix/ (prefix/bin/kivctl, prefix/share/kiv), a
// working folder and a folder of the user's own. Each file's text names
// the folder it lies in.
struct Layout {
    TempDir tmp;
    fs::path work{tmp.file("work")}, bin{tmp.file("prefix/bin")}, installed{tmp.file("prefix/share/kiv")},
        own{tmp.file("own")};
    Layout() {
        for (const fs::path& d : {work, bin, installed, own}) fs::create_directories(d);
        put(work, {"LeaDef.def", "Default.dim"});
        put(bin, {"LeaDef.def", "LRegDef.def"});
        put(installed, {"LeaDef.def", "LRegDef.def", "CasmDef.def", "user-guide.html"});
        put(own, {"LeaDef.def"});
        fs::create_directories(work / "RamSample.dim");  // a folder of that name is no data file
    }
    static void put(const fs::path& dir, std::initializer_list<const char*> names) {
        for (const char* n : names) std::ofstream(dir / n) << dir.string();
    }
    DataFiles lookup(const fs::path& named = {}) const { return DataFiles(bin / "kivctl", named, work); }
};

struct FindCase {
    const char* name;
    bool named;               // with --def-dir own/
    const char* from;         // "work", "bin", "installed", "own"; nullptr: found nowhere
    friend void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name << (c.named ? " with --def-dir" : ""); }
};

class DataFilesFind : public testing::TestWithParam<FindCase> {};

TEST_P(DataFilesFind, TakesTheFirstFolderThatHoldsTheFile) {
    const FindCase& c = GetParam();
    const Layout l;
    const DataFiles files = l.lookup(c.named ? l.own : fs::path());
    const DataFile f = files.find(c.name);
    const std::map<std::string, fs::path> dirs{
        {"work", l.work}, {"bin", l.bin}, {"installed", l.installed}, {"own", l.own}};
    if (!c.from) {
        EXPECT_FALSE(f.found);
        EXPECT_FALSE(f.folder);
        // The loaders then name the file where the user would put it first.
        EXPECT_EQ(f.path, (c.named ? l.own : l.work) / c.name);
        return;
    }
    ASSERT_TRUE(f.found) << files.describe(c.name);
    ASSERT_TRUE(f.folder);
    EXPECT_EQ(fs::canonical(f.path), fs::canonical(dirs.at(c.from) / c.name));
    std::ifstream in(f.path);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, dirs.at(c.from).string());
}

INSTANTIATE_TEST_SUITE_P(Cases, DataFilesFind,
                         testing::Values(FindCase{"LeaDef.def", false, "work"},      //
                                         FindCase{"LRegDef.def", false, "bin"},      //
                                         FindCase{"CasmDef.def", false, "installed"},  //
                                         FindCase{"Default.dim", false, "work"},     //
                                         FindCase{"RamSample.dim", false, nullptr},  // a folder in work, nowhere else
                                         FindCase{"LeaDef.def", true, "own"},        //
                                         FindCase{"LRegDef.def", true, nullptr},     // never from the installation
                                         FindCase{"Default.dim", true, nullptr},     // nor from the working folder
                                         FindCase{"user-guide.html", true, "installed"}),
                         [](const testing::TestParamInfo<FindCase>& i) {
                             return kiv::test::caseName(i.index, std::string(i.param.name) +
                                                                     (i.param.named ? " def dir" : ""));
                         });

TEST(DataFiles, SaysWhereEachFileCameFromAndWhereItWasLookedFor) {
    const Layout l;
    const DataFiles files = l.lookup();
    const std::string work = l.work.string() + " (working folder)";
    const std::string bin = l.bin.string() + " (program's folder)";
    const std::string installed = l.installed.string() + " (installed data folder)";
    EXPECT_EQ(files.describe("LRegDef.def"), "LRegDef.def from " + bin);
    EXPECT_EQ(files.describe("CasmDef.def"), "CasmDef.def from " + installed);
    EXPECT_EQ(files.describe("RamSample.dim"), "RamSample.dim not found in " + work + ", " + bin + " or " + installed);

    const std::string_view names[] = {"LeaDef.def", "CasmDef.def", "LRegDef.def", "RamSample.dim", "Default.dim",
                                      "user-guide.html"};
    EXPECT_EQ(files.report(names),
              (std::vector<std::string>{"Data files from " + work + ": LeaDef.def, Default.dim",
                                        "Data files from " + installed + ": CasmDef.def, user-guide.html",
                                        "Data files from " + bin + ": LRegDef.def",
                                        "RamSample.dim not found in " + work + ", " + bin + " or " + installed}));
    // All from one folder: the folder alone.
    const std::string_view shipped[] = {"CasmDef.def", "user-guide.html"};
    EXPECT_EQ(files.report(shipped), std::vector<std::string>{"Data files from " + installed});

    const DataFiles own = l.lookup(l.own);
    EXPECT_EQ(own.describe("CasmDef.def"), "CasmDef.def not found in " + l.own.string() + " (--def-dir)");
}

TEST(DataFiles, ANameWithAFolderIsTakenAsItStands) {
    const Layout l;
    const DataFiles files = l.lookup();
    const std::string given = (l.own / "LeaDef.def").string();
    const DataFile f = files.find(given);
    EXPECT_TRUE(f.found);
    EXPECT_EQ(f.path, given);
    EXPECT_EQ(files.describe(given), given + " as named");
    // Relative to the working folder, never searched for elsewhere.
    const DataFile sub = files.find("sub/CasmDef.def");
    EXPECT_FALSE(sub.found);
    EXPECT_EQ(sub.path, "sub/CasmDef.def");
    EXPECT_EQ(files.describe("sub/CasmDef.def"), "sub/CasmDef.def not found");
}

TEST(DataFiles, WithoutAProgramPathOnlyTheWorkingFolderIsRead) {
    const Layout l;
    const DataFiles files(fs::path(), fs::path(), l.work);
    ASSERT_EQ(files.folders("LeaDef.def").size(), 1U);
    EXPECT_EQ(files.folders("LeaDef.def")[0].kind, DataFolderKind::Working);
    EXPECT_TRUE(files.find("LeaDef.def").found);
    EXPECT_FALSE(files.find("CasmDef.def").found);
    // The program's own lookup: names relative to the process's working folder.
    EXPECT_EQ(DataFiles().find("no-such-file.def").path, "no-such-file.def");
}

TEST(DataFiles, TheInstalledFolderIsFoundFromTheRunningProgram) {
    const fs::path self = kiv::app::currentProgram();
    ASSERT_FALSE(self.empty());
    EXPECT_TRUE(fs::equivalent(self, "/proc/self/exe"));
    const DataFiles files(self);
    const std::vector<kiv::app::DataFolder>& in = files.folders("LeaDef.def");
    ASSERT_EQ(in.size(), 3U);
    EXPECT_EQ(in[1].dir, self.parent_path());
    EXPECT_EQ(in[2].dir, (self.parent_path().parent_path() / "share" / "kiv"));
}

}  // namespace
