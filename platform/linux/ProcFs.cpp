#include "platform/linux/ProcFs.h"

#include "platform/ProcessStatus.h"
#include "platform/linux/ProcMaps.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::string& ProcessRoot() {
    static std::string root = "/proc";
    return root;
}

// Changes whenever the process root does, for what was read from the root before.
unsigned& ProcessRootVersion() {
    static unsigned version = 0;
    return version;
}

// The kernel threads. A process without an executable is looked at for a live thread (its main
// thread may have exited) unless it is one of them: a kernel thread has no other thread, and
// there are many of them. kthreadd's children file names them all, but costs as much as the
// rest of a snapshot's reading of them: what it said is kept, each id with the inode of its
// folder as the listing gave it, and asked again only when a listing has an id that it does
// not answer for. A folder's inode is made anew for a new process of the same id, so an id
// given to another process is never taken for the kernel thread it was.
struct KernelThreads {
    unsigned nRootVersion = ~0u;                 // of the process root they were read from
    std::vector<std::pair<DWORD, ino_t>> known;  // ascending by id
    std::vector<std::pair<DWORD, ino_t>> listed; // the last listing's, ascending by id
    bool bAskedThisListing = false;
};

KernelThreads& LastKernelThreads() {
    thread_local KernelThreads threads;
    return threads;
}

// The numbers after `key` on a status line, separated by tabs or spaces.
bool StatusNumbers(std::string_view status, std::string_view key, std::vector<ULONGLONG>& numbers) {
    numbers.clear();
    const std::size_t at = status.find(key);
    if (at == std::string_view::npos || (at != 0 && status[at - 1] != '\n'))
        return false;
    std::string_view line = status.substr(at + key.size());
    line = line.substr(0, line.find('\n'));
    for (std::size_t i = 0; i < line.size();) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i == line.size())
            break;
        ULONGLONG value = 0;
        const auto parsed = std::from_chars(line.data() + i, line.data() + line.size(), value);
        if (parsed.ec != std::errc())
            return false;
        numbers.push_back(value);
        i = static_cast<std::size_t>(parsed.ptr - line.data());
    }
    return true;
}

} // namespace

void SetProcessRoot(const std::string& root) {
    ProcessRoot() = root;
    ++ProcessRootVersion();
}
const std::string& GetProcessRoot() { return ProcessRoot(); }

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

MappingName::MappingName(ULONGLONG start, ULONGLONG end) {
    std::snprintf(text, sizeof text, "map_files/%llx-%llx", static_cast<unsigned long long>(start),
                  static_cast<unsigned long long>(end));
}

bool MappedFileIdentity(int dirfd, ULONGLONG start, ULONGLONG end, ULONGLONG& device,
                        ULONGLONG& inode) {
    struct stat file {};
    if (fstatat(dirfd, MappingName(start, end).text, &file, 0) != 0)
        return false;
    device = file.st_dev;
    inode = file.st_ino;
    return true;
}

int OpenProcessFolder(DWORD id) {
    // Once for every process of a snapshot: no string is made for it.
    const std::string& root = ProcessRoot();
    char path[PATH_MAX];
    if (root.size() + 12 > sizeof path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::copy_n(root.data(), root.size(), path);
    path[root.size()] = '/';
    char* end = std::to_chars(path + root.size() + 1, path + sizeof path - 1, id).ptr;
    *end = '\0';
    return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A kernel thread, a zombie and a process with one thread have no other thread, which one stat
// tells without reading the task folder: its link count is 2 and one per thread.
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

bool ParseStatField(std::string_view text, int field, ULONGLONG& value) {
    // The name in field 2 may hold spaces and parentheses; the last ')' ends it. Byte loops
    // rather than find_first_of: this runs for every listed process, where the library's
    // search for one of a set of bytes cost four thousand instructions a process.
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

bool ReadStartTime(int dirfd, const char* name, ULONGLONG& startTime) {
    char text[4096]; // well over the line's size
    const std::string_view stat = ReadShortFile(dirfd, name, text, sizeof text);
    ULONGLONG value = 0;
    if (stat.empty() || !ParseStatField(stat, 22, value))
        return false;
    startTime = value;
    return true;
}

namespace {

// The inode the last listing gave the id's folder; 0 when it did not list it.
ino_t ListedInode(const KernelThreads& threads, DWORD id) {
    const auto at = std::lower_bound(threads.listed.begin(), threads.listed.end(),
                                     std::pair<DWORD, ino_t>{id, 0});
    return at != threads.listed.end() && at->first == id ? at->second : 0;
}

// kthreadd's children, each with its folder's inode in the last listing.
void AskKthreadd(KernelThreads& threads) {
    threads.known.clear();
    threads.bAskedThisListing = true;
    // Process 2 is kthreadd only where its flags say it is a kernel thread: in a pid namespace
    // of its own it is any process.
    constexpr ULONGLONG kKernelThreadFlag = 0x00200000; // PF_KTHREAD
    const std::string kthreadd = ProcessRoot() + "/2/";
    char text[4096];
    ULONGLONG flags = 0;
    if (!ParseStatField(ReadShortFile(AT_FDCWD, (kthreadd + "stat").c_str(), text, sizeof text), 9,
                        flags) ||
        !(flags & kKernelThreadFlag))
        return;
    LineReader children; // one line of ids, as long as there are kernel threads
    if (!children.Open(AT_FDCWD, (kthreadd + "task/2/children").c_str()))
        return;
    const auto add = [&](DWORD id) {
        if (const ino_t inode = ListedInode(threads, id))
            threads.known.emplace_back(id, inode);
    };
    add(2);
    for (std::string_view line; children.Next(line);) {
        for (std::size_t at = 0; at < line.size();) {
            const std::size_t end = std::min(line.find(' ', at), line.size());
            DWORD id = 0;
            const auto parsed = std::from_chars(line.data() + at, line.data() + end, id);
            if (parsed.ec == std::errc() && parsed.ptr == line.data() + end)
                add(id);
            at = end + 1;
        }
    }
    std::sort(threads.known.begin(), threads.known.end());
}

} // namespace

bool ListProcessFolders(std::vector<DWORD>& ids) {
    DIR* dir = opendir(ProcessRoot().c_str());
    if (!dir)
        return false;
    KernelThreads& threads = LastKernelThreads();
    if (threads.nRootVersion != ProcessRootVersion()) {
        threads = KernelThreads{};
        threads.nRootVersion = ProcessRootVersion();
    }
    threads.listed.clear();
    threads.bAskedThisListing = false;
    ids.clear();
    while (const dirent* entry = readdir(dir)) {
        DWORD id;
        if (ParseProcessId(entry->d_name, id)) {
            ids.push_back(id);
            threads.listed.emplace_back(id, entry->d_ino);
        }
    }
    closedir(dir);
    // /proc lists in ascending order already; a fixture tree on disk may not.
    if (!std::is_sorted(ids.begin(), ids.end())) {
        std::sort(ids.begin(), ids.end());
        std::sort(threads.listed.begin(), threads.listed.end());
    }
    return true;
}

bool IsKernelThread(DWORD id) {
    KernelThreads& threads = LastKernelThreads();
    if (threads.nRootVersion != ProcessRootVersion())
        return false;
    const ino_t inode = ListedInode(threads, id);
    const auto known = [&] {
        const auto at = std::lower_bound(threads.known.begin(), threads.known.end(),
                                         std::pair<DWORD, ino_t>{id, 0});
        return inode != 0 && at != threads.known.end() && at->first == id && at->second == inode;
    };
    if (known())
        return true;
    if (threads.bAskedThisListing)
        return false;
    AskKthreadd(threads);
    return known();
}

bool ReadProcessCredentials(int dirfd, ProcessCredentials& credentials) {
    // The groups line may be long (a user in many groups): read it whole.
    LineReader status;
    if (!status.Open(dirfd, "status"))
        return false;
    std::string text;
    for (std::string_view line; status.Next(line);)
        if (line.starts_with("Uid:") || line.starts_with("Gid:") || line.starts_with("Groups:"))
            text.append(line).append("\n");
    // Real, effective, saved and file system ids: files are checked with the last.
    std::vector<ULONGLONG> uids, gids, groups;
    if (!StatusNumbers(text, "Uid:", uids) || !StatusNumbers(text, "Gid:", gids) ||
        !StatusNumbers(text, "Groups:", groups) || uids.size() != 4 || gids.size() != 4)
        return false;
    credentials.uid = static_cast<uid_t>(uids[3]);
    credentials.gid = static_cast<gid_t>(gids[3]);
    credentials.groups.assign(groups.begin(), groups.end());
    return true;
}

int PidfdOpen(DWORD id) {
    return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(id), 0));
}

int PidfdSendSignal(int pidfd, int sig) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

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
