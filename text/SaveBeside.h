#pragma once
// Saving a file the careful way: the new contents go into a fresh file
// beside the target, are checked, flushed to the disk and closed, and only
// then renamed over the target. A full disk, a vanished folder or a failed
// close never leaves a cut-off file under the target's name, and never
// reports success. A replaced file keeps its mode; a file the user may not
// write is left alone; a symbolic link is followed (the file it names is
// replaced, the link stays); a device or a pipe (/dev/stdout, /dev/full) is
// written in place, checked alike.

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace kiv::text {

// Calls `write` with a stream on the new file; `write` returns false to give
// up (its reason already in `error`, or none). True when the target now
// holds exactly what `write` wrote. Otherwise the target is as it was, the
// new file is gone and `error` says why, naming `path`:
// "<path>: cannot be written (<reason>)".
bool saveBeside(const std::string& path, const std::function<bool(std::ostream&)>& write, std::string& error);

// The same for bytes already at hand (an encoded picture).
bool saveBytesBeside(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace kiv::text
