#pragma once
// The Debug Adapter Protocol's base protocol: each message is a header of
// "Name: value" lines ended by an empty line ("\r\n\r\n"), with
// Content-Length giving the bytes of the JSON body that follows.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kiv::cli {

class DapFramer {
public:
    // Bytes from the client, in any pieces.
    void feed(std::string_view bytes) { m_buf.append(bytes); }

    struct Frame {
        std::string body;   // the JSON text (not yet parsed)
        std::string error;  // a header that did not read: the frame was skipped
    };
    // The next complete frame, or nothing until more bytes come. A header
    // without a Content-Length, or with one that does not read, is returned
    // as an error and skipped up to its empty line.
    std::optional<Frame> next();

    // Bytes received that belong to no complete frame yet.
    size_t pending() const { return m_buf.size(); }

    // A header too long to be one (no empty line in this many bytes) is
    // dropped as an error.
    static constexpr size_t kMaxHeader = 1024;
    // A body larger than this is refused (the header is skipped with it).
    static constexpr size_t kMaxBody = 16 << 20;

private:
    std::string m_buf;
};

// One message as it goes out: its header and `json`.
std::string dapFrame(std::string_view json);

}  // namespace kiv::cli
