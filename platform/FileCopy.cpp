#include "platform/FileCopy.h"

#include "platform/FileIdentity.h"
#include "platform/ProcessStatus.h"
#include "platform/ScopedFd.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

// The process's umask, read without changing it (umask() can only set it, and another thread
// may create a file meanwhile). Where it cannot be read, the strictest usual one.
mode_t CurrentUmask() {
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 077;
    char text[4096];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return 077;
    text[n] = '\0';
    const char* field = std::strstr(text, "\nUmask:");
    if (!field)
        return 077;
    char* end = nullptr;
    const unsigned long mask = std::strtoul(field + 7, &end, 8);
    return end == field + 7 ? 077 : static_cast<mode_t>(mask & 0777);
}

// Copies what `in` reads (a regular file described by `from`) to `destination`. `mayReplace`
// decides on an existing destination that is not the source itself.
BOOL CopyOpenFile(int in, const struct stat& from, const char* destination, BOOL bFailIfExists,
                  const std::function<bool(const char*, const struct stat&)>& mayReplace) {
    struct stat existing;
    if (lstat(destination, &existing) == 0) {
        if (bFailIfExists)
            return FALSE;
        if (existing.st_dev == from.st_dev && existing.st_ino == from.st_ino)
            return FALSE; // the source itself: writing it would destroy it
        if (mayReplace && !mayReplace(destination, existing))
            return FALSE;
    }

    const std::string target(destination);
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporary = folder + "." + name.substr(0, NAME_MAX - 16) + ".XXXXXX";
    ScopedFd out(mkostemp(temporary.data(), O_CLOEXEC));
    if (out.get() < 0)
        return FALSE;
    // A copy is a plain file of whoever copies it: a set-user-id program of another user
    // must not become one of ours.
    const mode_t mode = from.st_mode & 0777 & ~CurrentUmask();
    const bool copied =
        CopyBytes(in, out.get()) && fchmod(out.get(), mode) == 0 && close(out.release()) == 0;
    // A destination that appeared since it was looked at is not replaced either, when asked.
    const unsigned flags = bFailIfExists ? RENAME_NOREPLACE : 0;
    if (!copied || renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination, flags) != 0) {
        unlink(temporary.c_str());
        return FALSE;
    }
    return TRUE;
}

bool IsLoadedFile(int fd, const LOADEDFILE& file) {
    ULONGLONG device = 0, inode = 0;
    return GetFileIdentityByHandle(fd, &device, &inode) && device == file.ullDevice &&
           inode == file.ullInode;
}

// The loaded file opened for reading as its process sees it, or -1.
int OpenAsLoaded(const LOADEDFILE& file) {
    if (file.ullDevice == 0 && file.ullInode == 0)
        return -1; // nothing to tell the right file by
    const std::string process = GetProcessRoot() + "/" + std::to_string(file.dwProcessId);
    std::string candidates[3];
    int n = 0;
    if (file.ullMapEnd > file.ullMapStart) {
        char range[48];
        std::snprintf(range, sizeof range, "/map_files/%llx-%llx",
                      static_cast<unsigned long long>(file.ullMapStart),
                      static_cast<unsigned long long>(file.ullMapEnd));
        candidates[n++] = process + range;
    }
    if (file.lpPath && file.lpPath[0] == '/') {
        candidates[n++] = process + "/root" + file.lpPath;
        candidates[n++] = file.lpPath;
    }
    for (int i = 0; i < n; ++i) {
        const int fd = OpenRegularFile(candidates[i].c_str(), FALSE);
        if (fd < 0)
            continue;
        if (IsLoadedFile(fd, file))
            return fd;
        close(fd);
    }
    return -1;
}

} // namespace

DWORD GetFileAttributesA(const char* lpFileName) {
    struct stat file;
    if (!lpFileName || stat(lpFileName, &file) != 0)
        return INVALID_FILE_ATTRIBUTES;
    return S_ISDIR(file.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

BOOL CopyFileA(const char* source, const char* destination, BOOL bFailIfExists) {
    if (!source || !destination || !*source || !*destination)
        return FALSE;
    ScopedFd in(OpenRegularFile(source, FALSE));
    struct stat from;
    if (in.get() < 0 || fstat(in.get(), &from) != 0)
        return FALSE;
    return CopyOpenFile(in.get(), from, destination, bFailIfExists, nullptr);
}

BOOL CopyLoadedFile(const LOADEDFILE* pFiles, DWORD nFiles, DWORD iFile, const char* destination,
                    BOOL bFailIfExists) {
    if (!pFiles || iFile >= nFiles || !destination || !*destination)
        return FALSE;
    ScopedFd in(OpenAsLoaded(pFiles[iFile]));
    struct stat from;
    if (in.get() < 0 || fstat(in.get(), &from) != 0)
        return FALSE;
    const auto isNoneOfTheFiles = [&](const char* path, const struct stat& existing) {
        if (!S_ISREG(existing.st_mode))
            return true; // a link or other entry is replaced; what it names is untouched
        ScopedFd fd(OpenRegularFile(path, TRUE));
        ULONGLONG device = existing.st_dev, inode = existing.st_ino;
        if (fd.get() >= 0)
            GetFileIdentityByHandle(fd.get(), &device, &inode);
        for (DWORD i = 0; i < nFiles; ++i)
            if (pFiles[i].ullDevice == device && pFiles[i].ullInode == inode)
                return false;
        return true;
    };
    return CopyOpenFile(in.get(), from, destination, bFailIfExists, isNoneOfTheFiles);
}
