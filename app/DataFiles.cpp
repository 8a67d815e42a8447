#include "app/DataFiles.h"

#include <algorithm>
#include <system_error>

// The installed data folder relative to the installed program's folder; the
// build sets it from the installation's layout.
#ifndef KIV_DATA_FROM_BIN
#define KIV_DATA_FROM_BIN "../share/kiv"
#endif

namespace kiv::app {

namespace fs = std::filesystem;

namespace {

bool isFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Absolute, without "." and "..", and without a trailing "/" ("defs/").
fs::path normal(const fs::path& p) {
    std::error_code ec;
    const fs::path abs = fs::absolute(p, ec);
    fs::path n = (ec ? p : abs).lexically_normal();
    if (n.filename().empty() && n != n.root_path()) n = n.parent_path();
    return n;
}

bool sameFolder(const DataFolder& a, const DataFolder& b) { return a.kind == b.kind && a.dir == b.dir; }

}  // namespace

DataFiles::DataFiles() : m_standard{{DataFolderKind::Working, {}}} {}

DataFiles::DataFiles(const fs::path& program, const fs::path& namedDir, const fs::path& workDir)
    : m_standard{{DataFolderKind::Working, workDir}} {
    if (!namedDir.empty()) m_named.push_back({DataFolderKind::Named, normal(namedDir)});
    if (!program.empty()) {
        const fs::path bin = normal(program).parent_path();
        m_standard.push_back({DataFolderKind::Program, bin});
        m_standard.push_back({DataFolderKind::Installed, (bin / KIV_DATA_FROM_BIN).lexically_normal()});
    }
}

const std::vector<DataFolder>& DataFiles::folders(std::string_view name) const {
    return m_named.empty() || name == kUserGuide ? m_standard : m_named;
}

DataFile DataFiles::find(std::string_view name) const {
    const fs::path asNamed(name);
    if (asNamed.has_parent_path() || asNamed.is_absolute()) return {asNamed, isFile(asNamed), std::nullopt};
    const std::vector<DataFolder>& in = folders(name);
    for (const DataFolder& f : in) {
        const fs::path p = f.dir / asNamed;
        if (isFile(p)) return {p, true, f};
    }
    return {in.front().dir / asNamed, false, std::nullopt};
}

std::string folderText(const DataFolder& folder) {
    switch (folder.kind) {
    case DataFolderKind::Working: {
        std::error_code ec;
        const fs::path dir = folder.dir.empty() ? fs::current_path(ec) : normal(folder.dir);
        return dir.string() + " (working folder)";
    }
    case DataFolderKind::Program: return folder.dir.string() + " (program's folder)";
    case DataFolderKind::Installed: return folder.dir.string() + " (installed data folder)";
    case DataFolderKind::Named: break;
    }
    return folder.dir.string() + " (--def-dir)";
}

std::string DataFiles::describe(std::string_view name) const {
    const DataFile f = find(name);
    if (f.folder) return std::string(name) + " from " + folderText(*f.folder);
    const fs::path asNamed(name);
    if (asNamed.has_parent_path() || asNamed.is_absolute()) return std::string(name) + (f.found ? " as named" : " not found");
    std::string line = std::string(name) + " not found in ";
    const std::vector<DataFolder>& in = folders(name);
    for (size_t i = 0; i < in.size(); ++i) {
        if (i > 0) line += i + 1 == in.size() ? " or " : ", ";
        line += folderText(in[i]);
    }
    return line;
}

std::vector<std::string> DataFiles::report(std::span<const std::string_view> names) const {
    struct Group {
        DataFolder folder;
        std::string names;
    };
    std::vector<Group> groups;
    std::vector<std::string> missing;
    for (const std::string_view name : names) {
        const DataFile f = find(name);
        if (!f.folder) {
            missing.push_back(describe(name));
            continue;
        }
        auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return sameFolder(x.folder, *f.folder); });
        if (g == groups.end()) g = groups.insert(groups.end(), {*f.folder, {}});
        g->names += (g->names.empty() ? "" : ", ") + std::string(name);
    }
    // The folder first, so that a narrow event log shows it; the names only
    // when the files came from more than one place.
    std::vector<std::string> lines;
    const bool oneFolder = groups.size() == 1 && missing.empty();
    for (const Group& g : groups)
        lines.push_back("Data files from " + folderText(g.folder) + (oneFolder ? "" : ": " + g.names));
    lines.insert(lines.end(), missing.begin(), missing.end());
    return lines;
}

fs::path currentProgram() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self;
}

}  // namespace kiv::app
