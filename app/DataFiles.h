#pragma once
// Where kiv-controller and kivctl find their data files (LeaDef.def,
// LRegDef.def, CasmDef.def, the data images, the user's guide):
// the first of the working folder, the program's own folder and the
// installed data folder that holds the file. The installed data folder lies
// where the installation put it relative to the program (share/kiv beside
// its bin folder), so an installation moved elsewhere, or unpacked into a
// staging root, still finds its own files. A folder the user names
// (--def-dir) replaces the three for the definition files and data images;
// the user's guide is no device's file and stays with the installation.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::app {

enum class DataFolderKind { Named, Working, Program, Installed };

struct DataFolder {
    DataFolderKind kind;
    std::filesystem::path dir;  // empty for the working folder: names stay relative to it
};

struct DataFile {
    std::filesystem::path path;  // where it is; found nowhere: the name in the first folder
    bool found = false;
    std::optional<DataFolder> folder;  // where it came from; none when not found or named with a folder
};

inline constexpr std::string_view kUserGuide = "user-guide.html";

class DataFiles {
public:
    // The working folder alone, as a program that knows no other place.
    DataFiles();
    // The lookup of the program at `program` (its executable's path; empty
    // when unknown: the working folder alone). `namedDir` non-empty: that
    // folder only. `workDir` empty: the process's working folder.
    explicit DataFiles(const std::filesystem::path& program, const std::filesystem::path& namedDir = {},
                       const std::filesystem::path& workDir = {});

    // The folders looked in for `name`, in order.
    const std::vector<DataFolder>& folders(std::string_view name) const;

    // `name` is a bare file name; a name with a folder part (or an absolute
    // path) is taken as it stands and looked up nowhere.
    DataFile find(std::string_view name) const;
    // find(name).path, as a string for the loaders.
    std::string path(std::string_view name) const { return find(name).path.string(); }

    // One line for the user: "LeaDef.def from /usr/share/kiv (installed data
    // folder)", or "... not found in /w (working folder), /usr/bin (program's
    // folder) or /usr/share/kiv (installed data folder)".
    std::string describe(std::string_view name) const;
    // Lines for a set of files: "Data files from DIR (KIND)" when all came
    // from one folder; else one line per folder that supplied any, with their
    // names ("Data files from DIR (KIND): LeaDef.def, CasmDef.def"), and one
    // per file found nowhere, in the order the files are given.
    std::vector<std::string> report(std::span<const std::string_view> names) const;

private:
    std::vector<DataFolder> m_named;     // --def-dir, or nothing
    std::vector<DataFolder> m_standard;  // working folder, program, installed data folder
};

// The folder text of a lookup line: "/w (working folder)", "/usr/bin
// (program's folder)", "/usr/share/kiv (installed data folder)", "/x
// (--def-dir)".
std::string folderText(const DataFolder& folder);

// The running program's executable (empty when the system does not say).
std::filesystem::path currentProgram();

// The files the controller reads: the definition files, the data images of
// AutoRun and the demonstration, the user's guide.
inline constexpr std::string_view kControllerDataFiles[] = {"LeaDef.def",    "LRegDef.def", "CasmDef.def", "Default.dim",
                                                            "RamSample.dim", "Signals.dim", kUserGuide};

}  // namespace kiv::app
