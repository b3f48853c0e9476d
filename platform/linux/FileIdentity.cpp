#include "platform/FileIdentity.h"

#include "platform/linux/ProcMaps.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The maps identity of the file mapped at `address` in this process, and the range of its
// mapping there.
bool IdentityOfMapping(const void* address, FILEIDENTITY& identity, MapsLine& mapping) {
    LineReader maps;
    if (!maps.Open(AT_FDCWD, "/proc/self/maps"))
        return false;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (std::string_view line; maps.Next(line);) {
        MapsLine entry;
        if (!ParseMapsLine(line, entry) || at < entry.start || at >= entry.end)
            continue;
        if (entry.path.empty())
            return false;
        identity.ullDevice = makedev(entry.major, entry.minor);
        identity.ullInode = entry.inode;
        mapping = entry;
        return true;
    }
    return false;
}

} // namespace

BOOL GetFileIdentityByHandle(int fd, FILEIDENTITY* pIdentity) {
    struct stat file;
    if (fd < 0 || !pIdentity || fstat(fd, &file) != 0)
        return FALSE;
    FILEIDENTITY identity;
    identity.ullDevice = file.st_dev;
    identity.ullInode = file.st_ino;
    if (S_ISREG(file.st_mode)) {
        // One page, even of an empty file: the mapping is never touched, only named.
        const long page = sysconf(_SC_PAGESIZE);
        void* mapped = mmap(nullptr, static_cast<std::size_t>(page), PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            MapsLine mapping;
            if (IdentityOfMapping(mapped, identity, mapping)) {
                // Read as a process's mapping is read when the two are compared.
                char link[64];
                std::snprintf(link, sizeof link, "/proc/self/map_files/%llx-%llx",
                              static_cast<unsigned long long>(mapping.start),
                              static_cast<unsigned long long>(mapping.end));
                if (struct stat own; stat(link, &own) == 0) {
                    identity.ullOwnDevice = own.st_dev;
                    identity.ullOwnInode = own.st_ino;
                }
            }
            munmap(mapped, static_cast<std::size_t>(page));
        }
    }
    *pIdentity = identity;
    return TRUE;
}

BOOL GetFileIdentityByHandle(int fd, ULONGLONG* pullDevice, ULONGLONG* pullInode) {
    FILEIDENTITY identity;
    if (!GetFileIdentityByHandle(fd, &identity))
        return FALSE;
    *pullDevice = identity.ullDevice;
    *pullInode = identity.ullInode;
    return TRUE;
}

int ReopenForReading(int pathFd) {
    const std::string self = "/proc/self/fd/" + std::to_string(pathFd);
    return open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
}

int OpenRegularFileAt(int dirfd, const char* lpFileName, BOOL bNoFollow) {
    // A path-only descriptor opens nothing; the file it names is then opened through it, so
    // what is read is what was looked at.
    const int path = openat(dirfd, lpFileName, O_PATH | O_CLOEXEC | (bNoFollow ? O_NOFOLLOW : 0));
    if (path < 0)
        return -1;
    struct stat file;
    int fd = -1;
    if (fstat(path, &file) == 0) {
        if (S_ISREG(file.st_mode))
            fd = ReopenForReading(path);
        else
            errno = S_ISLNK(file.st_mode) ? ELOOP : EINVAL;
    }
    const int error = errno;
    close(path);
    errno = error;
    return fd;
}

int OpenRegularFile(const char* lpFileName, BOOL bNoFollow) {
    return OpenRegularFileAt(AT_FDCWD, lpFileName, bNoFollow);
}

BOOL GetFileIdentity(const char* lpFileName, FILEIDENTITY* pIdentity) {
    struct stat file;
    if (!lpFileName || !pIdentity || stat(lpFileName, &file) != 0)
        return FALSE;
    const int fd = OpenRegularFile(lpFileName, FALSE);
    if (fd < 0) {
        // Not a regular file, or not ours to read: stat's identity is the best there is.
        *pIdentity = FILEIDENTITY{};
        pIdentity->ullDevice = file.st_dev;
        pIdentity->ullInode = file.st_ino;
        return TRUE;
    }
    const BOOL known = GetFileIdentityByHandle(fd, pIdentity);
    close(fd);
    return known;
}

BOOL GetFileIdentity(const char* lpFileName, ULONGLONG* pullDevice, ULONGLONG* pullInode) {
    FILEIDENTITY identity;
    if (!GetFileIdentity(lpFileName, &identity))
        return FALSE;
    *pullDevice = identity.ullDevice;
    *pullInode = identity.ullInode;
    return TRUE;
}
