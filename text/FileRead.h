#pragma once
// Reading the files a user names (definition, code, data and spool files):
// only regular files, never more than their format can hold, and text files
// checked for bytes no text file has. Failures come back as one message that
// names the file; nothing throws.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kiv::text {

// The whole of the regular file at `path`, when it has at most `maxBytes`
// bytes. A missing or unreadable file, a directory, a device or pipe, or a
// longer file gives nothing and `error` says which ("PATH: is a directory").
std::optional<std::string> readFileBounded(const std::string& path, uint64_t maxBytes, std::string& error);

// readFileBounded, but `refuse` sees the file's first `headBytes` bytes
// before the rest is read: when it returns a reason, that is the error and
// the file is not read further (a large file that is not what it should be
// costs a look at its head, not its size in memory).
std::optional<std::string> readFileChecked(const std::string& path, uint64_t maxBytes, uint64_t headBytes,
                                           const std::function<std::optional<std::string>(std::string_view)>& refuse,
                                           std::string& error);

// Bytes [from, from + maxBytes) of the regular file at `path` (fewer at its
// end); nothing, with `error`, when it cannot be read.
std::optional<std::string> readFileRange(const std::string& path, uint64_t from, uint64_t maxBytes,
                                         std::string& error);

// readFileBounded for a text file: a file holding bytes no text file has is
// refused, and `error` names its first such line.
std::optional<std::string> readTextFile(const std::string& path, uint64_t maxBytes, std::string& error);

// A definition file (LeaDef.def, LRegDef.def, CasmDef.def): readTextFile
// with at most 1 MiB (far more than any of their tables holds), and a file
// of nothing but blank lines is refused as "PATH: is empty".
std::optional<std::string> readDefinitionFile(const std::string& path, std::string& error);

// The 1-based line of the first byte that no text file holds (a control
// character other than tab, CR, LF and the end-of-file mark 1Ah), or nothing
// when the bytes are text.
std::optional<size_t> firstBinaryLine(std::string_view bytes);

// `s` with every byte outside printable ASCII shown as "\xHH", cut to
// `maxChars` characters (then ending in "..."), for quoting in a message.
std::string printable(std::string_view s, size_t maxChars = 60);

}  // namespace kiv::text
