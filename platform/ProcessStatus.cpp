#include "platform/ProcessStatus.h"

#include "platform/FileIdentity.h"
#include "platform/ProcMaps.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

struct ProcessHandle {
    int fd = -1; // the /proc/<id> directory, or a pidfd
    bool isPidfd = false;
    DWORD id = 0;
    // Loaded files, after EnumProcessModules: their paths end to end in one string, so that a
    // process costs a couple of allocations rather than one per file.
    struct File {
        std::size_t offset;
        std::size_t length;
        MODULEINFO info;
    };
    std::string paths;
    std::vector<File> files;

    std::string_view Path(const File& file) const {
        return std::string_view(paths).substr(file.offset, file.length);
    }
    // A file is one path with one identity: two files can share a path as the kernel escapes
    // it, and one file can show under two paths.
    bool Has(std::string_view path, const MODULEINFO& info) const {
        for (const File& file : files)
            if (file.info.ullInode == info.ullInode && file.info.ullDevice == info.ullDevice &&
                Path(file) == path)
                return true;
        return false;
    }
    void Add(std::string_view path, const MODULEINFO& info) {
        files.push_back(File{paths.size(), path.size(), info});
        paths.append(path);
    }
};

namespace {

std::string& ProcessRoot() {
    static std::string root = "/proc";
    return root;
}

// Parses a whole directory name as a process id; false for anything else.
bool ParseProcessId(const char* name, DWORD& id) {
    if (*name < '1' || *name > '9')
        return false;
    unsigned long long v = 0;
    for (const char* p = name; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + static_cast<unsigned>(*p - '0');
        if (v > 0xFFFFFFFFull)
            return false;
    }
    id = static_cast<DWORD>(v);
    return true;
}

// The whole target of a symbolic link, however long; 0, or the errno of the failure.
int ReadLink(int dirfd, const char* name, std::string& target) {
    if (target.size() < 4096)
        target.resize(4096);
    for (;;) {
        const ssize_t n = readlinkat(dirfd, name, target.data(), target.size());
        if (n < 0)
            return errno;
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return 0;
        }
        target.resize(target.size() * 2); // it may have been cut: again, larger
    }
}

// The exact name of the file mapped at [start, end): the mapping's own link. The kernel gives
// it to whoever may read the process's memory map.
bool ReadMappingLink(int dirfd, const MapsLine& entry, std::string& target) {
    char name[64];
    std::snprintf(name, sizeof name, "map_files/%llx-%llx",
                  static_cast<unsigned long long>(entry.start),
                  static_cast<unsigned long long>(entry.end));
    return ReadLink(dirfd, name, target) == 0;
}

// Field 22 of a /proc/<id>/stat text. The name in field 2 may hold spaces and parentheses;
// the last ')' ends it.
bool ParseStartTime(std::string_view text, ULONGLONG& startTime) {
    const std::size_t close = text.rfind(')');
    if (close == std::string_view::npos)
        return false;
    std::size_t i = close + 1;
    for (int field = 3; field <= 22; ++field) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        const std::size_t end = std::min(text.find_first_of(" \n", i), text.size());
        if (i == end)
            return false;
        if (field == 22) {
            ULONGLONG value = 0;
            const auto parsed = std::from_chars(text.data() + i, text.data() + end, value);
            if (parsed.ec != std::errc() || parsed.ptr != text.data() + end)
                return false;
            startTime = value;
            return true;
        }
        i = end;
    }
    return false;
}

bool ReadStartTime(int dirfd, const char* name, ULONGLONG& startTime) {
    const int fd = openat(dirfd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[4096]; // the kernel writes the whole line at once; it is well under a page
    ssize_t n;
    do
        n = read(fd, text, sizeof text);
    while (n < 0 && errno == EINTR);
    close(fd);
    return n > 0 && ParseStartTime(std::string_view(text, static_cast<std::size_t>(n)), startTime);
}

int PidfdOpen(DWORD id) {
    return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(id), 0));
}

int PidfdSendSignal(int pidfd, int sig) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

MODULEINFO InfoOf(const MapsLine& entry, std::string_view path) {
    MODULEINFO info;
    info.ullMapStart = entry.start;
    info.ullMapEnd = entry.end;
    info.ullDevice = makedev(entry.major, entry.minor);
    info.ullInode = entry.inode;
    info.bDeleted = path.ends_with(kDeletedSuffix);
    return info;
}

} // namespace

void SetProcessRoot(const std::string& root) { ProcessRoot() = root; }
const std::string& GetProcessRoot() { return ProcessRoot(); }

BOOL EnumProcesses(DWORD* pProcessIds, DWORD cb, DWORD* pcbReturned) {
    DIR* dir = opendir(ProcessRoot().c_str());
    if (!dir)
        return FALSE;
    std::vector<DWORD> ids;
    while (const dirent* entry = readdir(dir)) {
        DWORD id;
        if (ParseProcessId(entry->d_name, id))
            ids.push_back(id);
    }
    closedir(dir);
    // /proc lists in ascending order already; a fixture tree on disk may not.
    std::sort(ids.begin(), ids.end());
    const std::size_t n = std::min<std::size_t>(ids.size(), cb / sizeof(DWORD));
    std::copy_n(ids.begin(), n, pProcessIds);
    *pcbReturned = static_cast<DWORD>(n * sizeof(DWORD));
    return TRUE;
}

HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL /*bInheritHandle: always close-on-exec*/,
                   DWORD dwProcessId) {
    if (dwProcessId == 0)
        return nullptr;
    auto handle = std::make_unique<ProcessHandle>();
    handle->id = dwProcessId;
    if (dwDesiredAccess & (PROCESS_TERMINATE | SYNCHRONIZE)) {
        handle->isPidfd = true;
        handle->fd = PidfdOpen(dwProcessId);
        if (handle->fd < 0)
            return nullptr;
        // Signal 0 only checks that we may signal it.
        if (PidfdSendSignal(handle->fd, 0) != 0) {
            close(handle->fd);
            return nullptr;
        }
    } else {
        const std::string path = ProcessRoot() + "/" + std::to_string(dwProcessId);
        handle->fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (handle->fd < 0)
            return nullptr;
    }
    return handle.release();
}

BOOL EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb, DWORD* lpcbNeeded) {
    if (!hProcess || hProcess->isPidfd)
        return FALSE;
    thread_local std::string exe;
    ULONGLONG exeDevice = 0, exeInode = 0;
    const int exeError = ReadLink(hProcess->fd, "exe", exe);
    if (exeError == ENAMETOOLONG) {
        // The kernel writes no link longer than a page, yet the executable's mapping names it
        // in maps: found below by its identity.
        const int fd = openat(hProcess->fd, "exe", O_RDONLY | O_CLOEXEC);
        const bool identified = fd >= 0 && GetFileIdentityByHandle(fd, &exeDevice, &exeInode);
        if (fd >= 0)
            close(fd);
        struct stat exeFile {};
        if (!identified) {
            if (fstatat(hProcess->fd, "exe", &exeFile, 0) != 0)
                return FALSE;
            exeDevice = exeFile.st_dev;
            exeInode = exeFile.st_ino;
        }
    } else if (exeError != 0 || exe.empty()) {
        return FALSE; // kernel thread, zombie, or not ours to read
    }
    thread_local std::vector<char> buffer;
    std::size_t length = 0;
    if (!ReadWholeFile(hProcess->fd, "maps", buffer, length))
        return FALSE;
    const std::string_view maps(buffer.data(), length);

    std::vector<ProcessHandle::File>& files = hProcess->files;
    hProcess->paths.clear();
    files.clear();
    files.reserve(16);
    hProcess->paths.reserve(2048);
    MapsLine last; // a library's executable mappings usually stand together
    std::string named;
    std::string_view rest = maps;
    while (!rest.empty()) {
        const std::string_view line = TakeLine(rest);
        MapsLine entry;
        if (!IsExecutableLine(line) || !ParseMapsLine(line, entry) || !entry.executable ||
            !IsLoadedFilePath(entry.path))
            continue;
        if (entry.path == last.path && entry.inode == last.inode && entry.major == last.major &&
            entry.minor == last.minor)
            continue;
        last = entry;
        std::string_view path = entry.path;
        if (HasEscapedNewline(path)) {
            // A newline, or those four bytes in the name itself: the mapping's link knows.
            if (!ReadMappingLink(hProcess->fd, entry, named))
                named = DecodeMapsPath(path);
            path = named;
        }
        const MODULEINFO info = InfoOf(entry, path);
        // A process maps few files, each mostly once: a look back is cheaper than a hash.
        if (!hProcess->Has(path, info))
            hProcess->Add(path, info);
    }

    // The executable first: its own mapping where there is one.
    auto executable = files.end();
    if (exeError == 0) {
        executable = std::find_if(files.begin(), files.end(),
                                  [&](const auto& file) { return hProcess->Path(file) == exe; });
        if (executable == files.end()) {
            MODULEINFO info;
            // A program run from memory (a memfd) was never a file on disk to delete.
            info.bDeleted =
                IsLoadedFilePath(exe) && std::string_view(exe).ends_with(kDeletedSuffix);
            hProcess->Add(exe, info);
            executable = files.end() - 1;
        }
    } else {
        auto sameInode = [&](const auto& file) { return file.info.ullInode == exeInode; };
        executable = std::find_if(files.begin(), files.end(), [&](const auto& file) {
            return sameInode(file) && file.info.ullDevice == exeDevice;
        });
        // Only stat's identity (the file could not be opened or mapped), on a file system
        // whose maps device differs from stat's: the inode alone.
        if (executable == files.end())
            executable = std::find_if(files.begin(), files.end(), sameInode);
        if (executable == files.end())
            return FALSE;
    }
    std::rotate(files.begin(), executable, executable + 1);

    const DWORD count = static_cast<DWORD>(files.size());
    *lpcbNeeded = static_cast<DWORD>(count * sizeof(HMODULE));
    const DWORD fit = std::min<DWORD>(count, cb / sizeof(HMODULE));
    for (DWORD i = 0; i < fit; ++i)
        lphModule[i] = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(i) + 1);
    return TRUE;
}

namespace {
const ProcessHandle::File* FileOf(HANDLE hProcess, HMODULE hModule) {
    const std::uintptr_t token = reinterpret_cast<std::uintptr_t>(hModule);
    if (!hProcess || token == 0 || token > hProcess->files.size())
        return nullptr;
    return &hProcess->files[token - 1];
}
} // namespace

DWORD GetModuleFileNameExA(HANDLE hProcess, HMODULE hModule, char* lpFilename, DWORD nSize) {
    const ProcessHandle::File* file = FileOf(hProcess, hModule);
    if (!file || nSize == 0)
        return 0;
    const std::string_view path = hProcess->Path(*file);
    if (path.size() >= nSize) {
        std::memcpy(lpFilename, path.data(), nSize - 1);
        lpFilename[nSize - 1] = '\0';
        return nSize;
    }
    std::memcpy(lpFilename, path.data(), path.size());
    lpFilename[path.size()] = '\0';
    return static_cast<DWORD>(path.size());
}

BOOL GetModuleInformation(HANDLE hProcess, HMODULE hModule, MODULEINFO* lpmodinfo) {
    const ProcessHandle::File* file = FileOf(hProcess, hModule);
    if (!file || !lpmodinfo)
        return FALSE;
    *lpmodinfo = file->info;
    return TRUE;
}

BOOL GetProcessTimes(HANDLE hProcess, ULONGLONG* lpCreationTime) {
    if (!hProcess || !lpCreationTime)
        return FALSE;
    if (!hProcess->isPidfd)
        return ReadStartTime(hProcess->fd, "stat", *lpCreationTime);
    // A pidfd cannot be read from: read the id's entry, then make sure the pidfd's process
    // still held that id (it has not been reaped), so the entry was its own.
    const std::string stat = ProcessRoot() + "/" + std::to_string(hProcess->id) + "/stat";
    ULONGLONG startTime = 0;
    if (!ReadStartTime(AT_FDCWD, stat.c_str(), startTime) || PidfdSendSignal(hProcess->fd, 0) != 0)
        return FALSE;
    *lpCreationTime = startTime;
    return TRUE;
}

BOOL TerminateProcess(HANDLE hProcess, UINT /*uExitCode*/) {
    if (!hProcess || !hProcess->isPidfd)
        return FALSE;
    return PidfdSendSignal(hProcess->fd, SIGKILL) == 0;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    if (!hHandle || !hHandle->isPidfd)
        return WAIT_FAILED;
    // A pidfd becomes readable when its process has ended.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd pfd{hHandle->fd, POLLIN, 0};
        // poll takes an int: a wait longer than it holds is cut to the longest it does.
        const int ready =
            poll(&pfd, 1, static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX)));
        if (ready > 0)
            return WAIT_OBJECT_0;
        if (ready == 0)
            return WAIT_TIMEOUT;
        if (errno != EINTR)
            return WAIT_FAILED;
    }
}

namespace {

// The regular file at lpPath inside the process's root, as a path-only descriptor (it opens
// nothing), or -1 with errno set.
int OpenProcessPath(DWORD dwProcessId, const char* lpPath) {
    if (!lpPath || *lpPath != '/') {
        errno = EINVAL;
        return -1;
    }
    const std::string root = ProcessRoot() + "/" + std::to_string(dwProcessId) + "/root";
    const int rootFd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return -1;
    open_how how{};
    how.flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
    const int fd = static_cast<int>(syscall(SYS_openat2, rootFd, lpPath, &how, sizeof how));
    const int error = errno;
    close(rootFd);
    if (fd < 0) {
        errno = error;
        return -1;
    }
    struct stat file {};
    if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
        close(fd);
        errno = ELOOP; // a link (or anything else) is not the file
        return -1;
    }
    return fd;
}

} // namespace

int OpenProcessFile(DWORD dwProcessId, const char* lpPath) {
    const int path = OpenProcessPath(dwProcessId, lpPath);
    if (path < 0)
        return -1;
    // Opened through the descriptor, so what is read is what was resolved.
    const std::string self = "/proc/self/fd/" + std::to_string(path);
    const int fd = open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    const int error = errno;
    close(path);
    errno = error;
    return fd;
}

BOOL GetProcessFileIdentity(DWORD dwProcessId, const char* lpPath, ULONGLONG* pullDevice,
                            ULONGLONG* pullInode) {
    const int path = OpenProcessPath(dwProcessId, lpPath);
    if (path < 0)
        return FALSE;
    const std::string self = "/proc/self/fd/" + std::to_string(path);
    const int fd = open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    BOOL known = FALSE;
    if (fd >= 0) {
        known = GetFileIdentityByHandle(fd, pullDevice, pullInode);
        close(fd);
    } else if (struct stat file{}; fstat(path, &file) == 0) {
        // Not ours to read: stat's identity is the best there is.
        *pullDevice = file.st_dev;
        *pullInode = file.st_ino;
        known = TRUE;
    }
    close(path);
    return known;
}

BOOL CloseHandle(HANDLE hObject) {
    if (!hObject)
        return FALSE;
    close(hObject->fd);
    delete hObject;
    return TRUE;
}
