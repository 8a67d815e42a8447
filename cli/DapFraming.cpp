/*
 * Cuts the client's bytes into Debug Adapter Protocol messages and builds outgoing ones.
 * DapFramer::next finds the first "\r\n\r\n", reads Content-Length from the header lines before
 * it, and returns the body only once all of its bytes are buffered, then erases header and body. A
 * header that does not read comes back as an error frame and is erased up to its empty line, so
 * the next call starts at whatever follows. dapFrame puts the header in front of a JSON text.
 */
#include "cli/DapFraming.h"

#include <cctype>

namespace kiv::cli {

namespace {

// Header names are compared after lowering, so "content-length" and "Content-Length" both match.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<DapFramer::Frame> DapFramer::next() {
    const size_t end = m_buf.find("\r\n\r\n");
    if (end == std::string::npos) {
        if (m_buf.size() <= kMaxHeader) return std::nullopt;
        // No header is this long: whatever it was, it goes.
        Frame f;
        f.error = "a header without its empty line in " + std::to_string(m_buf.size()) + " bytes; dropped";
        m_buf.clear();
        return f;
    }
    std::optional<size_t> length;
    std::string error;
    const std::string_view header(m_buf.data(), end);
    // The last line has no "\r\n" of its own, because the search cut it off, so npos takes it to
    // the end and moves `at` past the size to stop the loop.
    for (size_t at = 0; at <= header.size();) {
        const size_t nl = header.find("\r\n", at);
        const std::string_view line = header.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        at = nl == std::string_view::npos ? header.size() + 1 : nl + 2;
        const size_t colon = line.find(':');
        // A line without ':' matters only when no usable Content-Length is found; its text then
        // becomes the frame's error.
        if (colon == std::string_view::npos) {
            error = "header line '" + std::string(line.substr(0, 60)) + "' has no ':'";
            continue;
        }
        if (lower(trim(line.substr(0, colon))) != "content-length") continue;
        const std::string_view v = trim(line.substr(colon + 1));
        size_t n = 0;
        // Nine digits at most keep n below 10^9, so the sum cannot overflow; "12a" or "" is
        // refused.
        bool good = !v.empty() && v.size() <= 9;
        for (char c : v) {
            if (c < '0' || c > '9') good = false;
            else n = n * 10 + static_cast<size_t>(c - '0');
        }
        if (!good) error = "Content-Length '" + std::string(v.substr(0, 20)) + "' does not read";
        else length = n;
    }
    // For example, a Content-Length of 20000000 exceeds kMaxBody (16777216), so only the header is
    // erased and an error frame is returned.
    if (!length || *length > kMaxBody) {
        Frame f;
        f.error = !error.empty() ? error
                  : length       ? "Content-Length " + std::to_string(*length) + " is too large"
                                 : std::string("a header without Content-Length");
        m_buf.erase(0, end + 4);
        return f;
    }
    // For "Content-Length: 2" the header is 17 bytes, so end is 17 and 17 + 4 + 2 = 23 bytes must
    // be buffered before the frame is cut.
    if (m_buf.size() < end + 4 + *length) return std::nullopt;
    Frame f;
    f.body = m_buf.substr(end + 4, *length);
    m_buf.erase(0, end + 4 + *length);
    return f;
}

std::string dapFrame(std::string_view json) {
    std::string out = "Content-Length: " + std::to_string(json.size()) + "\r\n\r\n";
    out.append(json);
    return out;
}

}  // namespace kiv::cli
