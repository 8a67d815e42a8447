#include "text/SaveBeside.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <streambuf>

namespace kiv::text {

namespace {

// A stream buffer on a file descriptor that remembers the first failed
// write (a full disk shows there, not only at the close).
class FdBuf : public std::streambuf {
public:
    explicit FdBuf(int fd) : m_fd(fd) { setp(m_buf.data(), m_buf.data() + m_buf.size()); }
    int error() const { return m_errno; }
    bool flushAll() { return sync() == 0; }

protected:
    int_type overflow(int_type c) override {
        if (sync() != 0) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override {
        const char* p = pbase();
        while (p < pptr()) {
            const ssize_t n = ::write(m_fd, p, static_cast<size_t>(pptr() - p));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (m_errno == 0) m_errno = n < 0 ? errno : EIO;
                setp(m_buf.data(), m_buf.data() + m_buf.size());
                return -1;
            }
            p += n;
        }
        setp(m_buf.data(), m_buf.data() + m_buf.size());
        return m_errno == 0 ? 0 : -1;
    }

private:
    int m_fd;
    int m_errno = 0;
    std::array<char, 1 << 16> m_buf{};
};

// New files get the mode an ordinary save gives them (0666 less the umask);
// a file that is replaced keeps its own.
mode_t modeFor(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool saveBeside(const std::string& path, const std::function<bool(std::ostream&)>& write, std::string& error) {
    namespace fs = std::filesystem;
    const auto fail = [&](const std::string& why) {
        error = path + ": cannot be written (" + why + ")";
        return false;
    };
    error.clear();
    if (path.empty()) return fail("no file name");
    std::error_code ec;
    // A link is followed, so the file it names is replaced and the link stays.
    fs::path target(path);
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return fail("it is a folder");
    // A device or a pipe (/dev/stdout, /dev/full) cannot be replaced: it takes the bytes where it is.
    const bool inPlace = exists && !S_ISREG(st.st_mode);
    // A file the user may not write stays as it is, as an overwrite in place would.
    if (exists && !inPlace && ::access(target.c_str(), W_OK) != 0) return fail(std::strerror(errno));
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = inPlace ? ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC) : ::mkstemp(temp.data());
    if (fd < 0) return fail(std::strerror(errno));
    const auto discard = [&](const std::string& why) {
        ::close(fd);
        if (!inPlace) ::unlink(temp.c_str());
        return fail(why);
    };
    bool wrote = false;
    FdBuf buf(fd);
    {
        std::ostream os(&buf);
        wrote = write(os);
        os.flush();
        if (!wrote) {
            ::close(fd);
            if (!inPlace) ::unlink(temp.c_str());
            if (error.empty()) error = path + ": not written";
            return false;
        }
    }
    if (!buf.flushAll() || buf.error() != 0) return discard(std::strerror(buf.error() ? buf.error() : EIO));
    if (inPlace) {
        if (::close(fd) != 0) return fail(std::strerror(errno));
        return true;
    }
    if (::fchmod(fd, modeFor(target.string())) != 0) return discard(std::strerror(errno));
    if (::fsync(fd) != 0) return discard(std::strerror(errno));
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        return fail(std::strerror(e));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        return fail(std::strerror(e));
    }
    return true;
}

bool saveBytesBeside(const std::string& path, std::string_view bytes, std::string& error) {
    return saveBeside(
        path,
        [&](std::ostream& os) {
            os.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return true;
        },
        error);
}

}  // namespace kiv::text
