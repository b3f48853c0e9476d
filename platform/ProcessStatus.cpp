#include "platform/ProcessStatus.h"

#include "platform/ProcMaps.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

struct ProcessHandle {
    int fd = -1;            // the /proc/<id> directory, or a pidfd
    bool isPidfd = false;
    std::vector<std::string> files; // loaded files, after EnumProcessModules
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

bool ReadWholeFile(int dirfd, const char* name, std::string& out) {
    const int fd = openat(dirfd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    out.clear();
    std::size_t used = 0;
    out.resize(16384);
    for (;;) {
        if (out.size() - used < 4096)
            out.resize(out.size() * 2);
        const ssize_t n = read(fd, out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    close(fd);
    out.resize(used);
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
    std::string maps;
    if (!ReadWholeFile(hProcess->fd, "maps", maps))
        return FALSE;

    std::vector<std::string>& files = hProcess->files;
    files.clear();
    files.emplace_back(exe, static_cast<std::size_t>(exeLength));
    std::unordered_set<std::string_view> seen; // raw paths, pointing into `maps`
    std::string_view last;            // a library's executable mappings usually stand together
    std::string_view rest(maps);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        MapsLine entry;
        if (!ParseMapsLine(line, entry) || !entry.executable || !IsLoadedFilePath(entry.path))
            continue;
        if (entry.path == last)
            continue;
        last = entry.path;
        std::string path = DecodeMapsPath(entry.path);
        if (path == files.front() || !seen.insert(entry.path).second)
            continue;
        files.push_back(std::move(path));
    }

    const DWORD count = static_cast<DWORD>(files.size());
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
    const std::string& path = hProcess->files[token - 1];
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
