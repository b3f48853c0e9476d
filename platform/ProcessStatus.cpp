#include "platform/ProcessStatus.h"

#include "platform/ProcMaps.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

struct ProcessHandle {
    int fd = -1; // the /proc/<id> directory, or a pidfd
    bool isPidfd = false;
    // Loaded files, after EnumProcessModules: their paths end to end in one string, so that a
    // process costs a couple of allocations rather than one per file.
    std::string paths;
    std::vector<std::pair<std::size_t, std::size_t>> files; // offset and length in `paths`

    std::string_view File(std::size_t i) const {
        return std::string_view(paths).substr(files[i].first, files[i].second);
    }
    bool Has(std::string_view path) const {
        for (std::size_t i = 0; i < files.size(); ++i)
            if (File(i) == path)
                return true;
        return false;
    }
    void Add(std::string_view path) {
        files.emplace_back(paths.size(), path.size());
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

// Reads a whole file into `buffer`, which keeps its size from call to call: maps files are read
// for every process of every snapshot, and clearing a fresh buffer each time shows in the
// benchmark. The text is the first `length` bytes.
bool ReadWholeFile(int dirfd, const char* name, std::vector<char>& buffer, std::size_t& length) {
    const int fd = openat(dirfd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (buffer.size() < 65536)
        buffer.resize(65536);
    length = 0;
    for (;;) {
        if (buffer.size() - length < 4096)
            buffer.resize(buffer.size() * 2);
        const ssize_t n = read(fd, buffer.data() + length, buffer.size() - length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        length += static_cast<std::size_t>(n);
    }
    close(fd);
    return true;
}

int PidfdOpen(DWORD id) {
    return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(id), 0));
}

int PidfdSendSignal(int pidfd, int sig) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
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
    if (dwDesiredAccess & PROCESS_TERMINATE) {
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
    char exe[MAX_PATH_BYTES];
    const ssize_t exeLength = readlinkat(hProcess->fd, "exe", exe, sizeof exe);
    if (exeLength <= 0 || exeLength >= static_cast<ssize_t>(sizeof exe))
        return FALSE; // kernel thread, zombie, or not ours to read
    thread_local std::vector<char> buffer;
    std::size_t length = 0;
    if (!ReadWholeFile(hProcess->fd, "maps", buffer, length))
        return FALSE;
    const std::string_view maps(buffer.data(), length);

    hProcess->paths.clear();
    hProcess->files.clear();
    hProcess->files.reserve(16);
    hProcess->paths.reserve(2048);
    hProcess->Add(std::string_view(exe, static_cast<std::size_t>(exeLength)));
    std::string_view last; // a library's executable mappings usually stand together
    std::string decoded;
    std::string_view rest = maps;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        MapsLine entry;
        if (!IsExecutableLine(line) || !ParseMapsLine(line, entry) || !entry.executable ||
            !IsLoadedFilePath(entry.path))
            continue;
        if (entry.path == last)
            continue;
        last = entry.path;
        std::string_view path = entry.path;
        if (path.find('\\') != std::string_view::npos) {
            decoded = DecodeMapsPath(path);
            path = decoded;
        }
        // A process maps few files, each mostly once: a look back is cheaper than a hash.
        if (!hProcess->Has(path))
            hProcess->Add(path);
    }

    const DWORD count = static_cast<DWORD>(hProcess->files.size());
    *lpcbNeeded = static_cast<DWORD>(count * sizeof(HMODULE));
    const DWORD fit = std::min<DWORD>(count, cb / sizeof(HMODULE));
    for (DWORD i = 0; i < fit; ++i)
        lphModule[i] = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(i) + 1);
    return TRUE;
}

DWORD GetModuleFileNameExA(HANDLE hProcess, HMODULE hModule, char* lpFilename, DWORD nSize) {
    const std::uintptr_t token = reinterpret_cast<std::uintptr_t>(hModule);
    if (!hProcess || token == 0 || token > hProcess->files.size() || nSize == 0)
        return 0;
    const std::string_view path = hProcess->File(token - 1);
    const std::size_t n = std::min<std::size_t>(path.size(), nSize - 1);
    std::memcpy(lpFilename, path.data(), n);
    lpFilename[n] = '\0';
    return static_cast<DWORD>(n);
}

BOOL TerminateProcess(HANDLE hProcess, UINT /*uExitCode*/) {
    if (!hProcess || !hProcess->isPidfd)
        return FALSE;
    return PidfdSendSignal(hProcess->fd, SIGKILL) == 0;
}

BOOL CloseHandle(HANDLE hObject) {
    if (!hObject)
        return FALSE;
    close(hObject->fd);
    delete hObject;
    return TRUE;
}
