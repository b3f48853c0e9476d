#include "platform/FileIdentity.h"

#include "platform/ProcMaps.h"

#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The maps identity of the file mapped at `address` in this process.
bool IdentityOfMapping(const void* address, ULONGLONG& device, ULONGLONG& inode) {
    thread_local std::vector<char> buffer;
    std::size_t length = 0;
    if (!ReadWholeFile(AT_FDCWD, "/proc/self/maps", buffer, length))
        return false;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::string_view rest(buffer.data(), length);
    while (!rest.empty()) {
        const std::string_view line = TakeLine(rest);
        MapsLine entry;
        if (!ParseMapsLine(line, entry) || at < entry.start || at >= entry.end)
            continue;
        if (entry.path.empty())
            return false;
        device = makedev(entry.major, entry.minor);
        inode = entry.inode;
        return true;
    }
    return false;
}

} // namespace

BOOL GetFileIdentityByHandle(int fd, ULONGLONG* pullDevice, ULONGLONG* pullInode) {
    struct stat file;
    if (fd < 0 || fstat(fd, &file) != 0)
        return FALSE;
    ULONGLONG device = file.st_dev, inode = file.st_ino;
    if (S_ISREG(file.st_mode)) {
        // One page, even of an empty file: the mapping is never touched, only named.
        const long page = sysconf(_SC_PAGESIZE);
        void* mapped = mmap(nullptr, static_cast<std::size_t>(page), PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            IdentityOfMapping(mapped, device, inode);
            munmap(mapped, static_cast<std::size_t>(page));
        }
    }
    *pullDevice = device;
    *pullInode = inode;
    return TRUE;
}

int OpenRegularFile(const char* lpFileName, BOOL bNoFollow) {
    // A path-only descriptor opens nothing; the file it names is then opened through it, so
    // what is read is what was looked at.
    const int path = open(lpFileName, O_PATH | O_CLOEXEC | (bNoFollow ? O_NOFOLLOW : 0));
    if (path < 0)
        return -1;
    struct stat file;
    int fd = -1;
    if (fstat(path, &file) == 0 && S_ISREG(file.st_mode)) {
        const std::string self = "/proc/self/fd/" + std::to_string(path);
        fd = open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    }
    close(path);
    return fd;
}

BOOL GetFileIdentity(const char* lpFileName, ULONGLONG* pullDevice, ULONGLONG* pullInode) {
    struct stat file;
    if (!lpFileName || stat(lpFileName, &file) != 0)
        return FALSE;
    const int fd = OpenRegularFile(lpFileName, FALSE);
    if (fd < 0) {
        // Not a regular file, or not ours to read: stat's identity is the best there is.
        *pullDevice = file.st_dev;
        *pullInode = file.st_ino;
        return TRUE;
    }
    const BOOL known = GetFileIdentityByHandle(fd, pullDevice, pullInode);
    close(fd);
    return known;
}
