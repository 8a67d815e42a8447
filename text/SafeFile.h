#pragma once
// Saving a file the user names without ever leaving a half-written file in
// place of a good one. The bytes go to a new file beside the target, every
// write, the flush to the disk and the close are checked, and only then is
// the new file renamed over the old one (which keeps its permissions). A
// target that is a device or a pipe (/dev/stdout, /dev/full) cannot be
// replaced: it is written in place, checked alike. A symbolic link is
// followed, so the file it names is replaced, not the link.

#include <string>
#include <string_view>

namespace kiv::text {

// Writes `bytes` as the file at `path`. False on failure, with `error` as
// "<path>: <reason>" ("out.LHC: No space left on device"); the temporary
// file is removed then and an old file at `path` is left as it was.
bool saveFile(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace kiv::text
