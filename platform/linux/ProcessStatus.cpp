#include "platform/ProcessStatus.h"

#include "platform/FileIdentity.h"
#include "platform/PrivilegedHelper.h"
#include "platform/linux/ProcMaps.h"
#include "platform/linux/ScopedFd.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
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

// A process handle. Its loaded files (after EnumProcessModules) are kept as PROCESSFILES
// keeps them: their paths end to end in one string, so that a process costs a couple of
// allocations rather than one per file.
struct ProcessHandle : PROCESSFILES {
    int fd = -1; // the /proc/<id> directory, or a pidfd; -1 for the helper's
    bool isPidfd = false;
    // When the main thread has exited: the folder of a live thread, whose entries show the
    // process's files (the main thread's show none). Its start time stays the main thread's.
    int threadFd = -1;
    int FilesFolder() const { return threadFd >= 0 ? threadFd : fd; }
    // Answered by the privileged helper: the files (and start time) it read, or, for ending,
    // whether the process it ended is gone.
    bool isRemote = false;
    bool startTimeRead = false; // ullStartTime holds what GetProcessTimes read
    bool ended = false;

    // A file is one path with one identity: two files can share a path as the kernel escapes
    // it, and one file can show under two paths.
    bool Is(const File& file, std::string_view path, const LOADEDFILE& info) const {
        return file.info.ullInode == info.ullInode && file.info.ullDevice == info.ullDevice &&
               Path(file) == path;
    }
    // The file's index, added if it is new. A process maps few files, each mostly once: a look
    // back is cheaper than a hash.
    std::size_t Add(std::string_view path, const LOADEDFILE& info) {
        for (std::size_t i = 0; i < files.size(); ++i)
            if (Is(files[i], path, info))
                return i;
        AddFile(path, info);
        return files.size() - 1;
    }
};

namespace {

DWORD& LastError() {
    thread_local DWORD error = 0;
    return error;
}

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
    char link[PATH_MAX]; // the kernel writes none longer than a page
    ssize_t n = readlinkat(dirfd, name, link, sizeof link);
    if (n < 0)
        return errno;
    if (static_cast<std::size_t>(n) < sizeof link) {
        target.assign(link, static_cast<std::size_t>(n));
        return 0;
    }
    for (target.resize(2 * sizeof link);; target.resize(target.size() * 2)) {
        n = readlinkat(dirfd, name, target.data(), target.size());
        if (n < 0)
            return errno;
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return 0;
        }
    }
}

// A /proc file that the kernel writes whole with one read, such as a process's stat; empty
// when it cannot be read.
std::string_view ReadShortFile(int dirfd, const char* name, char* text, std::size_t size) {
    const ScopedFd fd(openat(dirfd, name, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return {};
    ssize_t n;
    do
        n = read(fd.get(), text, size);
    while (n < 0 && errno == EINTR);
    return std::string_view(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// A mapping's own entry under map_files, "<start>-<end>" in hexadecimal.
struct MappingName {
    char text[48];
    MappingName(ULONGLONG start, ULONGLONG end) {
        std::snprintf(text, sizeof text, "map_files/%llx-%llx",
                      static_cast<unsigned long long>(start), static_cast<unsigned long long>(end));
    }
};

// The exact name of the file mapped at [start, end): the mapping's own link. The kernel gives
// it to whoever may read the process's memory map.
bool ReadMappingLink(int dirfd, const MapsLine& entry, std::string& target) {
    return ReadLink(dirfd, MappingName(entry.start, entry.end).text, target) == 0;
}

// The own identity (FILEIDENTITY's) of the file mapped at [start, end): stat through the
// mapping's link, as GetFileIdentity reads its own mapping's.
bool MappedFileIdentity(int dirfd, ULONGLONG start, ULONGLONG end, ULONGLONG& device,
                        ULONGLONG& inode) {
    struct stat file {};
    if (fstatat(dirfd, MappingName(start, end).text, &file, 0) != 0)
        return false;
    device = file.st_dev;
    inode = file.st_ino;
    return true;
}

// Whether a file the process maps (its maps identity and one mapping's range) is `file`: the
// same identity in maps and, where both own identities can be read, the same own one.
bool IsMappedAt(int dirfd, const LOADEDFILE& info, const FILEIDENTITY& file) {
    if (info.ullDevice != file.ullDevice || info.ullInode != file.ullInode)
        return false;
    ULONGLONG device = 0, inode = 0;
    return !file.HasOwn() ||
           !MappedFileIdentity(dirfd, info.ullMapStart, info.ullMapEnd, device, inode) ||
           (device == file.ullOwnDevice && inode == file.ullOwnInode);
}

// A folder of the process's own, as ProcessRoot() shows it; -1 with errno set.
int OpenProcessFolder(DWORD id) {
    const std::string path = ProcessRoot() + "/" + std::to_string(id);
    return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Once its main thread has exited, a process's own entries (exe, maps, map_files, root) read
// empty or missing, while each live thread's show the process's: the folder of such a thread,
// or -1. A kernel thread, a zombie and a process with one thread have no other thread, which
// one stat tells without reading the task folder: its link count is 2 and one per thread.
int OpenLiveThread(int processFd, DWORD id) {
    struct stat task {};
    if (fstatat(processFd, "task", &task, 0) != 0 || task.st_nlink <= 3)
        return -1;
    const int taskFd = openat(processFd, "task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* threads = taskFd >= 0 ? fdopendir(taskFd) : nullptr;
    if (!threads) {
        if (taskFd >= 0)
            close(taskFd);
        return -1;
    }
    int found = -1;
    while (const dirent* entry = readdir(threads)) {
        DWORD tid = 0;
        if (!ParseProcessId(entry->d_name, tid) || tid == id)
            continue;
        // A thread's own folder has all of a process's entries (the task folder's lack
        // map_files). Still this process's thread once opened, so what it shows is ours.
        ScopedFd thread(OpenProcessFolder(tid));
        char target;
        if (thread.get() >= 0 && faccessat(dirfd(threads), entry->d_name, F_OK, 0) == 0 &&
            (readlinkat(thread.get(), "exe", &target, 1) >= 0 || errno == ENAMETOOLONG)) {
            found = thread.release();
            break;
        }
    }
    closedir(threads);
    return found;
}

// Does `read` (which takes a folder) on the process's folder, or, where the entry it reads is
// missing there because the main thread has exited, on a live thread's. (Such a main thread's
// root is missing; a mapping's entry under its map_files says there is no such process.)
template <class Read> bool ReadOfProcess(int processFd, DWORD id, const Read& read) {
    if (read(processFd))
        return true;
    if (errno != ENOENT && errno != ESRCH)
        return false;
    const ScopedFd thread(OpenLiveThread(processFd, id));
    if (thread.get() < 0) {
        errno = ENOENT;
        return false;
    }
    return read(thread.get());
}

// The id that the pidfd's process has in the pid namespace of the process root: a pidfd names
// a process of this process's namespace, while the ids of the root's may be another's (a
// viewer in a namespace of its own that reads the system's /proc). -1 when it cannot be read.
long long PidOfPidfd(int pidfd) {
    const std::string fdinfo = ProcessRoot() + "/self/fdinfo/" + std::to_string(pidfd);
    char text[1024];
    const std::string_view info = ReadShortFile(AT_FDCWD, fdinfo.c_str(), text, sizeof text);
    constexpr std::string_view kPid = "\nPid:";
    std::size_t at = info.find(kPid);
    if (at == std::string_view::npos)
        return -1;
    at = info.find_first_not_of(" \t", at + kPid.size());
    if (at == std::string_view::npos)
        return -1;
    long long pid = -1;
    const char* end = info.data() + std::min(info.find('\n', at), info.size());
    const auto parsed = std::from_chars(info.data() + at, end, pid);
    return parsed.ec == std::errc() && parsed.ptr == end ? pid : -1;
}

// Field `field` (from 3 on, a number) of a /proc/<id>/stat text. The name in field 2 may hold
// spaces and parentheses; the last ')' ends it.
bool ParseStatField(std::string_view text, int field, ULONGLONG& value) {
    // Byte loops rather than find_first_of: this runs for every listed process, where the
    // library's search for one of a set of bytes cost four thousand instructions a process.
    if (text.empty())
        return false;
    const char* close = static_cast<const char*>(memrchr(text.data(), ')', text.size()));
    if (!close)
        return false;
    const char* const end = text.data() + text.size();
    const char* p = close + 1;
    for (int i = 3; i <= field; ++i) {
        while (p < end && *p == ' ')
            ++p;
        const char* fieldEnd = p;
        while (fieldEnd < end && *fieldEnd != ' ' && *fieldEnd != '\n')
            ++fieldEnd;
        if (p == fieldEnd)
            return false;
        if (i == field) {
            const auto parsed = std::from_chars(p, fieldEnd, value);
            return parsed.ec == std::errc() && parsed.ptr == fieldEnd;
        }
        p = fieldEnd;
    }
    return false;
}

// Field 22 of a process's stat: when it started, in clock ticks after boot.
bool ReadStartTime(int dirfd, const char* name, ULONGLONG& startTime) {
    char text[4096]; // well over the line's size
    const std::string_view stat = ReadShortFile(dirfd, name, text, sizeof text);
    ULONGLONG value = 0;
    if (stat.empty() || !ParseStatField(stat, 22, value))
        return false;
    startTime = value;
    return true;
}

// The kernel threads as the last listing of processes (EnumProcesses) found them: kthreadd and
// its children, which one read of its children file gives. A process without an executable
// is looked at for a live thread (OpenLiveThread) unless it is one of them: a kernel thread
// has no other thread, and there are many of them. One started since the listing is looked
// at all the same.
struct KernelThreads {
    std::string root;       // the process root they were read from
    std::vector<DWORD> ids; // ascending
};

KernelThreads& LastKernelThreads() {
    thread_local KernelThreads threads;
    return threads;
}

void ReadKernelThreads() {
    KernelThreads& threads = LastKernelThreads();
    threads.root = ProcessRoot();
    threads.ids.clear();
    // Process 2 is kthreadd only where its flags say it is a kernel thread: in a pid namespace
    // of its own it is any process.
    constexpr ULONGLONG kKernelThreadFlag = 0x00200000; // PF_KTHREAD
    const std::string kthreadd = threads.root + "/2/";
    char text[4096];
    ULONGLONG flags = 0;
    if (!ParseStatField(ReadShortFile(AT_FDCWD, (kthreadd + "stat").c_str(), text, sizeof text), 9,
                        flags) ||
        !(flags & kKernelThreadFlag))
        return;
    LineReader children; // one line of ids, as long as there are kernel threads
    if (!children.Open(AT_FDCWD, (kthreadd + "task/2/children").c_str()))
        return;
    threads.ids.push_back(2);
    for (std::string_view line; children.Next(line);) {
        for (std::size_t at = 0; at < line.size();) {
            const std::size_t end = std::min(line.find(' ', at), line.size());
            DWORD id = 0;
            const auto parsed = std::from_chars(line.data() + at, line.data() + end, id);
            if (parsed.ec == std::errc() && parsed.ptr == line.data() + end)
                threads.ids.push_back(id);
            at = end + 1;
        }
    }
    std::sort(threads.ids.begin(), threads.ids.end());
}

bool IsKernelThread(DWORD id) {
    const KernelThreads& threads = LastKernelThreads();
    return threads.root == ProcessRoot() &&
           std::binary_search(threads.ids.begin(), threads.ids.end(), id);
}

int PidfdOpen(DWORD id) {
    return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(id), 0));
}

int PidfdSendSignal(int pidfd, int sig) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

LOADEDFILE InfoOf(const MapsLine& entry, std::string_view path) {
    LOADEDFILE info;
    info.ullMapStart = entry.start;
    info.ullMapEnd = entry.end;
    info.ullDevice = makedev(entry.major, entry.minor);
    info.ullInode = entry.inode;
    info.bDeleted = path.ends_with(kDeletedSuffix);
    return info;
}

} // namespace

void SetLastError(DWORD dwErrCode) { LastError() = dwErrCode; }
DWORD GetLastError() { return LastError(); }

BOOL IsUserAnAdmin() { return geteuid() == 0; }

AdminAccount GetAdminAccount() { return AdminAccount::Root; }

void SetProcessRoot(const std::string& root) { ProcessRoot() = root; }
const std::string& GetProcessRoot() { return ProcessRoot(); }

namespace {

// While the privileged helper runs, a listing is its answer: every process's id at once, then
// each with its files as the helper reads it, taken by the OpenProcess that asks for it, so
// that a snapshot is one request, read here while the helper reads on.
struct HelperListing {
    bool active = false;
    std::vector<DWORD> ids;              // ascending
    std::vector<PROCESSFILES> processes; // those that have come, in the ids' order
    std::vector<bool> taken;
    std::size_t nTaken = 0;
    bool cut = false; // the ids did not all fit the caller's buffer: it will ask again
};

HelperListing& LastHelperListing() {
    thread_local HelperListing listing;
    return listing;
}

// The process's files from the listing, each once; false when it has none for the id (or the
// helper has gone before sending it).
bool TakeFromListing(DWORD id, ProcessHandle& handle) {
    HelperListing& listing = LastHelperListing();
    if (!listing.active)
        return false;
    const auto at = std::lower_bound(listing.ids.begin(), listing.ids.end(), id);
    const auto i = static_cast<std::size_t>(at - listing.ids.begin());
    if (at == listing.ids.end() || *at != id || listing.taken[i])
        return false;
    while (listing.processes.size() <= i) {
        PROCESSFILES next;
        if (HelperNextProcess(next) <= 0)
            return false;
        listing.processes.push_back(std::move(next));
    }
    listing.taken[i] = true;
    ++listing.nTaken;
    static_cast<PROCESSFILES&>(handle) = std::move(listing.processes[i]);
    return true;
}

} // namespace

BOOL EnumProcesses(DWORD* pProcessIds, DWORD cb, DWORD* pcbReturned) {
    HelperListing& listing = LastHelperListing();
    // A caller whose buffer came back full asks again at once: the same listing answers.
    if (!(listing.active && listing.cut && listing.nTaken == 0)) {
        listing = HelperListing{};
        BOOL bListed = FALSE;
        if (IsPrivilegedHelperRunning() && HelperBeginSnapshot(listing.ids, &bListed)) {
            if (!bListed)
                return FALSE;
            listing.active = true;
            listing.taken.assign(listing.ids.size(), false);
        }
    }
    if (listing.active) {
        const std::size_t n = std::min<std::size_t>(listing.ids.size(), cb / sizeof(DWORD));
        std::copy_n(listing.ids.begin(), n, pProcessIds);
        listing.cut = n == cb / sizeof(DWORD);
        *pcbReturned = static_cast<DWORD>(n * sizeof(DWORD));
        return TRUE;
    }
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
    ReadKernelThreads();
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
    handle->dwProcessId = dwProcessId;
    const bool ending = dwDesiredAccess & (PROCESS_TERMINATE | SYNCHRONIZE);
    if (!ending && TakeFromListing(dwProcessId, *handle)) {
        handle->isRemote = true;
        return handle.release();
    }
    if (IsPrivilegedHelperRunning()) {
        // The helper reads or ends it; the process root says whether it is there at all.
        const ScopedFd folder(OpenProcessFolder(dwProcessId));
        BOOL bRefused = FALSE;
        if (folder.get() < 0) {
            SetLastError(0);
            return nullptr;
        }
        handle->isRemote = true;
        handle->isPidfd = ending;
        if (ending)
            return handle.release();
        if (HelperLoadedFiles(dwProcessId, *handle, &bRefused))
            return bRefused ? nullptr : handle.release();
        handle->isRemote = false; // the helper has gone: read it here
        handle->isPidfd = false;
    }
    if (ending) {
        handle->isPidfd = true;
        handle->fd = PidfdOpen(dwProcessId);
        if (handle->fd < 0)
            return nullptr;
        // Signal 0 only checks that we may signal it. The id is one of the process root's,
        // where the rows come from; the pidfd's process is the one that id names there, or
        // nothing is ended through it.
        if (PidfdSendSignal(handle->fd, 0) != 0 || PidOfPidfd(handle->fd) != dwProcessId) {
            close(handle->fd);
            return nullptr;
        }
    } else {
        handle->fd = OpenProcessFolder(dwProcessId);
        if (handle->fd < 0) {
            SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : 0);
            return nullptr;
        }
    }
    return handle.release();
}

namespace {

// The identity of the executable whose path is too long for its link (the kernel writes none
// longer than a page): of the file opened through the link, or stat's when it cannot be read.
bool IdentifyExecutable(int dirfd, FILEIDENTITY& identity) {
    const int fd = openat(dirfd, "exe", O_RDONLY | O_CLOEXEC);
    const bool identified = fd >= 0 && GetFileIdentityByHandle(fd, &identity);
    if (fd >= 0)
        close(fd);
    if (identified)
        return true;
    struct stat exe {};
    if (fstatat(dirfd, "exe", &exe, 0) != 0)
        return false;
    // Where maps shows another device than stat (btrfs, overlayfs), no mapping matches it.
    identity = FILEIDENTITY{};
    identity.ullDevice = exe.st_dev;
    identity.ullInode = exe.st_ino;
    return true;
}

} // namespace

namespace {

// The tokens of the handle's files, as EnumProcessModules gives them.
BOOL ModuleTokens(const ProcessHandle& process, HMODULE* lphModule, DWORD cb, DWORD* lpcbNeeded) {
    const DWORD count = static_cast<DWORD>(process.files.size());
    *lpcbNeeded = static_cast<DWORD>(count * sizeof(HMODULE));
    const DWORD fit = std::min<DWORD>(count, cb / sizeof(HMODULE));
    for (DWORD i = 0; i < fit; ++i)
        lphModule[i] = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(i) + 1);
    return TRUE;
}

} // namespace

BOOL EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb, DWORD* lpcbNeeded) {
    if (!hProcess || hProcess->isPidfd)
        return FALSE;
    if (hProcess->isRemote) {
        if (!hProcess->bListed) {
            SetLastError(hProcess->bDenied ? ERROR_ACCESS_DENIED : 0);
            return FALSE;
        }
        return ModuleTokens(*hProcess, lphModule, cb, lpcbNeeded);
    }
    thread_local std::string exe;
    int exeError = ReadLink(hProcess->FilesFolder(), "exe", exe);
    if (exeError == ENOENT && hProcess->threadFd < 0 && !IsKernelThread(hProcess->dwProcessId)) {
        // A zombie, or a process whose main thread has exited.
        hProcess->threadFd = OpenLiveThread(hProcess->fd, hProcess->dwProcessId);
        if (hProcess->threadFd >= 0)
            exeError = ReadLink(hProcess->threadFd, "exe", exe);
    }
    const int dir = hProcess->FilesFolder();
    FILEIDENTITY exeFile;
    if (exeError == ENAMETOOLONG) {
        // The executable's mapping names it in maps: found below by its identity.
        if (!IdentifyExecutable(dir, exeFile))
            return FALSE;
    } else if (exeError != 0 || exe.empty()) {
        // A kernel thread or a zombie has no executable; another user's process has one that
        // is not ours to read.
        SetLastError(exeError == EACCES || exeError == EPERM ? ERROR_ACCESS_DENIED : 0);
        return FALSE;
    }
    LineReader maps;
    if (!maps.Open(dir, "maps")) {
        SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : 0);
        return FALSE;
    }

    std::vector<PROCESSFILES::File>& files = hProcess->files;
    hProcess->paths.clear();
    files.clear();
    files.reserve(16);
    hProcess->paths.reserve(2048);
    // A library's executable mappings usually stand together: the last one's file is looked
    // at first.
    std::size_t last = SIZE_MAX;
    std::string named;
    for (std::string_view line; maps.Next(line);) {
        MapsLine entry;
        if (!IsExecutableLine(line) || !ParseMapsLine(line, entry) || !entry.executable ||
            !IsLoadedFilePath(entry.path))
            continue;
        const LOADEDFILE info = InfoOf(entry, entry.path);
        if (last < files.size() && hProcess->Is(files[last], entry.path, info))
            continue;
        std::string_view path = entry.path;
        if (HasEscapedNewline(path)) {
            // A newline, or those four bytes in the name itself: the mapping's link knows.
            if (!ReadMappingLink(dir, entry, named))
                named = DecodeMapsPath(path);
            path = named;
        }
        last = hProcess->Add(path, info);
    }
    if (maps.Failed())
        return FALSE;

    // The executable first: its own mapping where there is one.
    auto executable = files.end();
    if (exeError == 0) {
        executable = std::find_if(files.begin(), files.end(),
                                  [&](const auto& file) { return hProcess->Path(file) == exe; });
        if (executable == files.end()) {
            LOADEDFILE info;
            // A program run from memory (a memfd) was never a file on disk to delete.
            info.bDeleted =
                IsLoadedFilePath(exe) && std::string_view(exe).ends_with(kDeletedSuffix);
            executable = files.begin() + static_cast<std::ptrdiff_t>(hProcess->Add(exe, info));
        }
    } else {
        // Never on the inode alone: the device too, and the file's own identity where it shows.
        executable = std::find_if(files.begin(), files.end(), [&](const auto& file) {
            return IsMappedAt(dir, file.info, exeFile);
        });
        if (executable == files.end())
            return FALSE;
    }
    std::rotate(files.begin(), executable, executable + 1);
    hProcess->bListed = TRUE;
    return ModuleTokens(*hProcess, lphModule, cb, lpcbNeeded);
}

namespace {
const PROCESSFILES::File* FileOf(HANDLE hProcess, HMODULE hModule) {
    const std::uintptr_t token = reinterpret_cast<std::uintptr_t>(hModule);
    if (!hProcess || token == 0 || token > hProcess->files.size())
        return nullptr;
    return &hProcess->files[token - 1];
}
} // namespace

DWORD GetModuleFileNameExA(HANDLE hProcess, HMODULE hModule, char* lpFilename, DWORD nSize) {
    const PROCESSFILES::File* file = FileOf(hProcess, hModule);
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

BOOL GetLoadedFileInfo(HANDLE hProcess, HMODULE hModule, LOADEDFILE* lpFile) {
    const PROCESSFILES::File* file = FileOf(hProcess, hModule);
    if (!file || !lpFile)
        return FALSE;
    lpFile->ullMapStart = file->info.ullMapStart;
    lpFile->ullMapEnd = file->info.ullMapEnd;
    lpFile->ullDevice = file->info.ullDevice;
    lpFile->ullInode = file->info.ullInode;
    lpFile->bDeleted = file->info.bDeleted;
    return TRUE;
}

BOOL GetProcessTimes(HANDLE hProcess, ULONGLONG* lpCreationTime) {
    if (!hProcess || !lpCreationTime)
        return FALSE;
    if (hProcess->isRemote && !hProcess->isPidfd) {
        if (!hProcess->bListed || hProcess->ullStartTime == 0)
            return FALSE;
        *lpCreationTime = hProcess->ullStartTime;
        return TRUE;
    }
    if (hProcess->isRemote) {
        // Anyone may read it; the helper checks it again on the process it ends.
        const std::string stat =
            ProcessRoot() + "/" + std::to_string(hProcess->dwProcessId) + "/stat";
        if (!ReadStartTime(AT_FDCWD, stat.c_str(), hProcess->ullStartTime))
            return FALSE;
        hProcess->startTimeRead = true;
        *lpCreationTime = hProcess->ullStartTime;
        return TRUE;
    }
    if (!hProcess->isPidfd)
        return ReadStartTime(hProcess->fd, "stat", *lpCreationTime);
    // A pidfd cannot be read from: read the id's entry, then make sure the pidfd's process
    // still held that id (it has not been reaped), so the entry was its own.
    const std::string stat = ProcessRoot() + "/" + std::to_string(hProcess->dwProcessId) + "/stat";
    ULONGLONG startTime = 0;
    if (!ReadStartTime(AT_FDCWD, stat.c_str(), startTime) || PidfdSendSignal(hProcess->fd, 0) != 0)
        return FALSE;
    *lpCreationTime = startTime;
    return TRUE;
}

BOOL TerminateProcess(HANDLE hProcess, UINT /*uExitCode*/) {
    if (!hProcess || !hProcess->isPidfd)
        return FALSE;
    if (hProcess->isRemote) {
        // The helper ends only the process that started then: the time read for the check
        // the caller made, or else the process's time now.
        ULONGLONG ullStartTime = 0;
        if (!hProcess->startTimeRead && !GetProcessTimes(hProcess, &ullStartTime))
            return FALSE;
        int nStatus = -1;
        if (!HelperEndProcess(hProcess->dwProcessId, hProcess->ullStartTime, &nStatus))
            return FALSE;
        hProcess->ended = nStatus == 0;
        return nStatus == 0;
    }
    return PidfdSendSignal(hProcess->fd, SIGKILL) == 0;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    if (!hHandle || !hHandle->isPidfd)
        return WAIT_FAILED;
    if (hHandle->isRemote) // the helper has waited for the process it ended
        return hHandle->ended ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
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
    const ScopedFd process(OpenProcessFolder(dwProcessId));
    if (process.get() < 0)
        return -1;
    ScopedFd root;
    if (!ReadOfProcess(process.get(), dwProcessId, [&](int dirfd) {
            root.reset(openat(dirfd, "root", O_PATH | O_DIRECTORY | O_CLOEXEC));
            return root.get() >= 0;
        }))
        return -1;
    open_how how{};
    how.flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
    ScopedFd fd(static_cast<int>(syscall(SYS_openat2, root.get(), lpPath, &how, sizeof how)));
    if (fd.get() < 0)
        return -1;
    struct stat file {};
    if (fstat(fd.get(), &file) != 0)
        return -1;
    if (!S_ISREG(file.st_mode)) {
        // What stands there is not the file: a link (never followed), a folder, or a device,
        // a pipe or a socket.
        errno = S_ISLNK(file.st_mode) ? ELOOP : S_ISDIR(file.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    return fd.release();
}

} // namespace

int OpenProcessFile(DWORD dwProcessId, const char* lpPath) {
    const ScopedFd path(OpenProcessPath(dwProcessId, lpPath));
    // Opened through the descriptor, so what is read is what was resolved.
    return path.get() < 0 ? -1 : ReopenForReading(path.get());
}

BOOL GetProcessFileIdentity(DWORD dwProcessId, const char* lpPath, FILEIDENTITY* pIdentity) {
    BOOL bKnown = FALSE;
    FILEIDENTITY identity;
    if (IsPrivilegedHelperRunning() && lpPath && pIdentity &&
        HelperFileIdentity(dwProcessId, lpPath, &bKnown, &identity)) {
        if (bKnown)
            *pIdentity = identity;
        return bKnown;
    }
    const ScopedFd path(OpenProcessPath(dwProcessId, lpPath));
    if (path.get() < 0 || !pIdentity)
        return FALSE;
    const ScopedFd fd(ReopenForReading(path.get()));
    if (fd.get() >= 0)
        return GetFileIdentityByHandle(fd.get(), pIdentity);
    // Not ours to read: stat's identity is the best there is.
    struct stat file {};
    if (fstat(path.get(), &file) != 0)
        return FALSE;
    *pIdentity = FILEIDENTITY{};
    pIdentity->ullDevice = file.st_dev;
    pIdentity->ullInode = file.st_ino;
    return TRUE;
}

int OpenMappedFile(DWORD dwProcessId, ULONGLONG ullMapStart, ULONGLONG ullMapEnd) {
    const ScopedFd process(OpenProcessFolder(dwProcessId));
    if (process.get() < 0)
        return -1;
    if (ullMapEnd <= ullMapStart) {
        errno = EINVAL;
        return -1;
    }
    int fd = -1;
    // The mapping's entry is a link of /proc's kind, to the mapped file itself: following it
    // is the point.
    ReadOfProcess(process.get(), dwProcessId, [&](int dirfd) {
        fd = OpenRegularFileAt(dirfd, MappingName(ullMapStart, ullMapEnd).text, FALSE);
        return fd >= 0;
    });
    return fd;
}

BOOL IsMappedFile(DWORD dwProcessId, const LOADEDFILE& mapping, const FILEIDENTITY& file) {
    if ((mapping.ullDevice == 0 && mapping.ullInode == 0) || mapping.ullDevice != file.ullDevice ||
        mapping.ullInode != file.ullInode)
        return FALSE;
    // Looked at only now, for the few files that match in maps: the mapped file's own
    // identity, where the system shows it, confirms the match or refutes it.
    ULONGLONG ullDevice = 0, ullInode = 0;
    if (!file.HasOwn() || !GetMappedFileIdentity(dwProcessId, mapping.ullMapStart,
                                                 mapping.ullMapEnd, &ullDevice, &ullInode))
        return TRUE;
    return ullDevice == file.ullOwnDevice && ullInode == file.ullOwnInode;
}

BOOL GetMappedFileIdentity(DWORD dwProcessId, ULONGLONG ullMapStart, ULONGLONG ullMapEnd,
                           ULONGLONG* pullDevice, ULONGLONG* pullInode) {
    if (!pullDevice || !pullInode || ullMapEnd <= ullMapStart)
        return FALSE;
    BOOL bKnown = FALSE;
    if (IsPrivilegedHelperRunning() && HelperMappedFileIdentity(dwProcessId, ullMapStart, ullMapEnd,
                                                                &bKnown, pullDevice, pullInode))
        return bKnown;
    const ScopedFd process(OpenProcessFolder(dwProcessId));
    if (process.get() < 0)
        return FALSE;
    return ReadOfProcess(process.get(), dwProcessId, [&](int dirfd) {
        return MappedFileIdentity(dirfd, ullMapStart, ullMapEnd, *pullDevice, *pullInode);
    });
}

BOOL CloseHandle(HANDLE hObject) {
    if (!hObject)
        return FALSE;
    if (hObject->fd >= 0)
        close(hObject->fd);
    if (hObject->threadFd >= 0)
        close(hObject->threadFd);
    delete hObject;
    return TRUE;
}
