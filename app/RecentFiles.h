#pragma once
// The File menu's recent files: the spool files opened in the viewer and
// the LEA code files loaded, newest first, each once. What a path opens as
// is told by its extension, as the load menus and kivctl tell it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::app {

enum class RecentKind { Spool, HexDump, BlockCode };

// *.spl (either case) is a spool file, *.LCD block code, anything else a hex dump.
RecentKind recentKind(std::string_view path);

class RecentFiles {
public:
    static constexpr size_t kMax = 8;

    // `path` becomes the newest entry (moved up when it is listed already);
    // the oldest beyond kMax drops off. An empty path is ignored.
    void add(const std::string& path);
    void remove(const std::string& path);
    void clear() { m_paths.clear(); }
    const std::vector<std::string>& paths() const { return m_paths; }

private:
    std::vector<std::string> m_paths;
};

// Item k's caption: "&1 " .. "&8 " and the path, its middle left out as
// "..." when it is longer than `maxChars`.
std::string recentCaption(size_t k, const std::string& path, size_t maxChars = 70);

}  // namespace kiv::app
