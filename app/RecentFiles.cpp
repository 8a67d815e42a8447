#include "app/RecentFiles.h"

#include <algorithm>
#include <cctype>

namespace kiv::app {

namespace {

bool endsWithNoCase(std::string_view s, std::string_view tail) {
    if (s.size() < tail.size()) return false;
    return std::equal(tail.begin(), tail.end(), s.end() - static_cast<std::ptrdiff_t>(tail.size()), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

}  // namespace

RecentKind recentKind(std::string_view path) {
    if (endsWithNoCase(path, ".spl")) return RecentKind::Spool;
    if (endsWithNoCase(path, ".lcd")) return RecentKind::BlockCode;
    return RecentKind::HexDump;
}

void RecentFiles::add(const std::string& path) {
    if (path.empty()) return;
    remove(path);
    m_paths.insert(m_paths.begin(), path);
    if (m_paths.size() > kMax) m_paths.resize(kMax);
}

void RecentFiles::remove(const std::string& path) { std::erase(m_paths, path); }

std::string recentCaption(size_t k, const std::string& path, size_t maxChars) {
    std::string shown = path;
    if (shown.size() > maxChars && maxChars > 3) {
        // The file's name is at the end: keep more of the end than the start.
        const size_t tail = (maxChars - 3) * 2 / 3;
        const size_t head = maxChars - 3 - tail;
        shown = path.substr(0, head) + "..." + path.substr(path.size() - tail);
    }
    // An "&" in a path would mark an access key: doubled it shows as itself.
    std::string escaped;
    for (char c : shown) {
        if (c == '&') escaped += '&';
        escaped += c;
    }
    return "&" + std::to_string(k + 1) + " " + escaped;
}

}  // namespace kiv::app
