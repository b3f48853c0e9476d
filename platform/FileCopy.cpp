#include "platform/FileCopy.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ScopedFd {
public:
    explicit ScopedFd(int fd) : m_fd(fd) {}
    ~ScopedFd() {
        if (m_fd >= 0)
            close(m_fd);
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    int get() const { return m_fd; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool CopyBytes(int from, int to) {
    for (;;) {
        const ssize_t n = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (n == 0)
            return true;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return false;
        break; // not between these file systems: copy through a buffer
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(to, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += w;
        }
    }
}

} // namespace

BOOL CopyFileA(const char* source, const char* destination, BOOL bFailIfExists) {
    if (!source || !destination || !*source || !*destination)
        return FALSE;
    ScopedFd in(open(source, O_RDONLY | O_CLOEXEC));
    struct stat from;
    if (in.get() < 0 || fstat(in.get(), &from) != 0 || !S_ISREG(from.st_mode))
        return FALSE;
    struct stat existing;
    if (lstat(destination, &existing) == 0) {
        if (bFailIfExists)
            return FALSE;
        if (existing.st_dev == from.st_dev && existing.st_ino == from.st_ino)
            return FALSE; // the source itself: writing it would destroy it
    }

    const std::string target(destination);
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporary = folder + "." + name.substr(0, NAME_MAX - 16) + ".XXXXXX";
    ScopedFd out(mkostemp(temporary.data(), O_CLOEXEC));
    if (out.get() < 0)
        return FALSE;
    const bool copied = CopyBytes(in.get(), out.get()) &&
                        fchmod(out.get(), from.st_mode & 07777) == 0 && close(out.release()) == 0;
    if (!copied || rename(temporary.c_str(), destination) != 0) {
        unlink(temporary.c_str());
        return FALSE;
    }
    return TRUE;
}
