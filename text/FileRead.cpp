#include "text/FileRead.h"

#include <filesystem>
#include <fstream>

#include "text/Hex.h"

namespace kiv::text {

namespace {

// Why `path` is no file to read, or nothing when it is a regular file.
std::optional<std::string> notAFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || st.type() == fs::file_type::not_found) return path + ": cannot be read (not found)";
    if (st.type() == fs::file_type::directory) return path + ": is a directory, not a file";
    if (st.type() != fs::file_type::regular) return path + ": is not a regular file";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> readFileBounded(const std::string& path, uint64_t maxBytes, std::string& error) {
    return readFileChecked(path, maxBytes, 0, nullptr, error);
}

std::optional<std::string> readFileChecked(const std::string& path, uint64_t maxBytes, uint64_t headBytes,
                                           const std::function<std::optional<std::string>(std::string_view)>& refuse,
                                           std::string& error) {
    if (auto why = notAFile(path)) {
        error = *why;
        return std::nullopt;
    }
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > maxBytes) {
        error = path + ": " + std::to_string(size) + " bytes, more than such a file can hold (" +
                std::to_string(maxBytes) + ")";
        return std::nullopt;
    }
    if (refuse) {
        const auto head = readFileRange(path, 0, headBytes, error);
        if (!head) return std::nullopt;
        if (auto why = refuse(*head)) {
            error = *why;
            return std::nullopt;
        }
    }
    // The size is checked again while reading: a file may grow meanwhile.
    auto bytes = readFileRange(path, 0, maxBytes + 1, error);
    if (bytes && bytes->size() > maxBytes) {
        error = path + ": more than " + std::to_string(maxBytes) + " bytes, more than such a file can hold";
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> readTextFile(const std::string& path, uint64_t maxBytes, std::string& error) {
    auto bytes = readFileBounded(path, maxBytes, error);
    if (!bytes) return std::nullopt;
    if (const auto line = firstBinaryLine(*bytes)) {
        error = path + ": line " + std::to_string(*line) + " holds bytes no text file has; not a text file";
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> readDefinitionFile(const std::string& path, std::string& error) {
    constexpr uint64_t kMaxBytes = 1 << 20;
    auto bytes = readTextFile(path, kMaxBytes, error);
    if (bytes && bytes->find_first_not_of(" \t\r\n\x1A") == std::string::npos) {
        error = path + ": is empty";
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> readFileRange(const std::string& path, uint64_t from, uint64_t maxBytes,
                                         std::string& error) {
    if (auto why = notAFile(path)) {
        error = *why;
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    if (from > 0) in.seekg(static_cast<std::streamoff>(from));
    // The size known now is allocated at once, so the bytes are held once (a
    // string grown piece by piece holds up to twice its size on the way); a
    // file that grows meanwhile is still read to its end.
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    const uint64_t expected = ec || size <= from ? 0 : std::min<uint64_t>(size - from, maxBytes);
    std::string bytes;
    try {
        // In pieces of 1 MiB straight into the string.
        bytes.resize(static_cast<size_t>(expected));
        size_t got = 0;
        while (in && got < bytes.size()) {
            const size_t want = std::min<size_t>(size_t{1} << 20, bytes.size() - got);
            in.read(bytes.data() + got, static_cast<std::streamsize>(want));
            got += static_cast<size_t>(in.gcount());
        }
        bytes.resize(got);
        char buf[65536];
        while (in && bytes.size() < maxBytes) {
            const uint64_t want = std::min<uint64_t>(sizeof buf, maxBytes - bytes.size());
            in.read(buf, static_cast<std::streamsize>(want));
            bytes.append(buf, static_cast<size_t>(in.gcount()));
        }
    } catch (const std::exception&) {  // only the allocation can throw here
        error = path + ": " + std::to_string(expected) + " bytes do not fit in memory";
        return std::nullopt;
    }
    if (in.bad()) {
        error = path + ": read failed";
        return std::nullopt;
    }
    return bytes;
}

std::optional<size_t> firstBinaryLine(std::string_view bytes) {
    size_t line = 1;
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') ++line;
        else if ((c < 0x20 && c != '\t' && c != '\r' && c != 0x1A) || c == 0x7F) return line;
    }
    return std::nullopt;
}

std::string printable(std::string_view s, size_t maxChars) {
    std::string out;
    for (char ch : s) {
        if (out.size() >= maxChars) {
            out += "...";
            break;
        }
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F) out.push_back(ch);
        else out += "\\x" + hexFixed(c, 2);
    }
    return out;
}

}  // namespace kiv::text
