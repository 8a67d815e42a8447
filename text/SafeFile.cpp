#include "text/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kiv::text {

namespace {

namespace fs = std::filesystem;

// Every byte, across partial writes and interrupted calls; false with errno set.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool fail(const std::string& path, int err, std::string& error) {
    error = path + ": " + std::strerror(err);
    return false;
}

// A device or pipe takes the bytes where it is.
bool writeInPlace(const std::string& path, const fs::path& target, std::string_view bytes, std::string& error) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return fail(path, errno, error);
    const bool ok = writeAll(fd, bytes);
    const int err = errno;
    if (::close(fd) != 0 && ok) return fail(path, errno, error);
    if (!ok) return fail(path, err, error);
    return true;
}

}  // namespace

bool saveFile(const std::string& path, std::string_view bytes, std::string& error) {
    if (path.empty()) return fail("(no file name)", ENOENT, error);
    std::error_code ec;
    fs::path target = path;
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return fail(path, EISDIR, error);
    if (exists && !S_ISREG(st.st_mode)) return writeInPlace(path, target, bytes, error);
    // A file the user may not write stays as it is, as an overwrite in place would.
    if (exists && ::access(target.c_str(), W_OK) != 0) return fail(path, errno, error);

    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string stem = "." + target.filename().string() + ".kivsave" + std::to_string(::getpid());
    fs::path temp;
    int fd = -1;
    for (int k = 0; k < 100 && fd < 0; ++k) {
        temp = dir / (stem + "-" + std::to_string(k));
        // 0666 less the umask: a new file gets the modes any new file gets.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail(path, errno, error);
    bool ok = (!exists || ::fchmod(fd, st.st_mode & 07777) == 0) && writeAll(fd, bytes) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return fail(path, err, error);
    }
    return true;
}

}  // namespace kiv::text
