#include "helper/HelperServer.h"

#include "platform/linux/HelperProtocol.h"
#include "platform/linux/ScopedFd.h"
#include "snapshot/ProcessTools.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The process's loaded files, read now (as root), or none when it has none to read.
struct LoadedFiles {
    explicit LoadedFiles(DWORD dwProcessId) {
        record.dwProcessId = dwProcessId;
        CProcessTools().BuildModuleList(dwProcessId, record.pModules, record.nModuleCount,
                                        record.ullStartTime);
        record.bUnreadable = record.nModuleCount == 0 && GetLastError() == ERROR_ACCESS_DENIED;
    }
    // The loaded file with this mapping (its range and, when bIdentity, its identity in maps):
    // the only files the window may ask about. Null for any other.
    const ModuleRecord* Find(const LOADEDFILE& mapping, bool bIdentity) const {
        for (DWORD j = 0; j < record.nModuleCount; ++j) {
            const ModuleRecord& m = record.pModules[j];
            if (m.ullMapStart == mapping.ullMapStart && m.ullMapEnd == mapping.ullMapEnd &&
                (!bIdentity ||
                 (m.ullDevice == mapping.ullDevice && m.ullInode == mapping.ullInode)))
                return &m;
        }
        return nullptr;
    }
    const ModuleRecord* Find(std::string_view path) const {
        for (DWORD j = 0; j < record.nModuleCount; ++j)
            if (record.pModules[j].strPath.View() == path)
                return &record.pModules[j];
        return nullptr;
    }
    ProcessRecord record;
};

// The process's loaded files and start time, written into the answer as they are read: what
// CProcessTools::BuildModuleList gives, without the records it builds. `modules` is room the
// calls reuse.
void WriteProcess(CHelperWriter& writer, DWORD dwProcessId, std::vector<HMODULE>& modules) {
    const HANDLE process =
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, dwProcessId);
    const struct Closer {
        HANDLE h;
        ~Closer() {
            if (h)
                CloseHandle(h);
        }
    } closer{process};
    DWORD cbNeeded = 0;
    for (;;) {
        const DWORD cb = static_cast<DWORD>(modules.size() * sizeof(HMODULE));
        if (!EnumProcessModules(process, modules.data(), cb, &cbNeeded)) {
            WriteProcessHeader(writer, dwProcessId, FALSE, GetLastError() == ERROR_ACCESS_DENIED, 0,
                               0);
            return;
        }
        if (cbNeeded <= cb)
            break;
        modules.resize(cbNeeded / sizeof(HMODULE));
    }
    ULONGLONG ullStartTime = 0;
    GetProcessTimes(process, &ullStartTime);
    const DWORD n = cbNeeded / sizeof(HMODULE);
    WriteProcessHeader(writer, dwProcessId, n > 0, FALSE, ullStartTime, n);
    thread_local std::vector<char> path(4096);
    for (DWORD i = 0; i < n; ++i) {
        DWORD length;
        while ((length = GetModuleFileNameExA(process, modules[i], path.data(),
                                              static_cast<DWORD>(path.size()))) == path.size())
            path.resize(path.size() * 2); // it may have been cut: again, larger, until it fits
        LOADEDFILE info;
        if (length > 0 && !GetLoadedFileInfo(process, modules[i], &info))
            info = LOADEDFILE{};
        // A file without a path is sent empty, as the window's own reading keeps it.
        WriteProcessFile(writer, std::string_view(path.data(), length), info);
    }
}

std::string Refused() {
    std::string answer;
    CHelperWriter(answer).U32(HELPER_REFUSED);
    return answer;
}

// Sends what is written of an answer in parts, the descriptor (if any) with the first, and
// takes it out of `answer`: with bAll all of it (the last part marked when bLast), else only
// full parts, keeping the rest (and at least one byte) for the next. False when the window has
// gone.
bool SendParts(int socket, std::string& answer, bool bAll, bool bLast, int fd = -1) {
    std::size_t at = 0;
    while (answer.size() - at > HELPER_MAX_PART || (bAll && at < answer.size())) {
        const std::size_t size = std::min(answer.size() - at, HELPER_MAX_PART);
        const DWORD kind = bLast && at + size == answer.size() ? HELPER_LAST : HELPER_PART;
        const std::string_view head(reinterpret_cast<const char*>(&kind), sizeof kind);
        const long sent =
            SendHelperMessage(socket, head, std::string_view(answer).substr(at, size), fd);
        fd = -1; // with the first part only
        if (sent != static_cast<long>(sizeof kind + size))
            return false;
        at += size;
    }
    answer.erase(0, at);
    return true;
}

// Every process, sent as it is read: the ids at once, so that the window starts on them, then
// each full part while the helper reads the next.
bool SendSnapshot(int socket) {
    // As the window takes it, start times included: one of its rows may be ended. A buffer
    // that comes back full may have been too small: again, twice the size.
    std::vector<DWORD> ids(1024);
    DWORD cbReturned = 0;
    BOOL bListed;
    for (;;) {
        const DWORD cb = static_cast<DWORD>(ids.size() * sizeof(DWORD));
        bListed = EnumProcesses(ids.data(), cb, &cbReturned);
        if (!bListed || cbReturned < cb)
            break;
        ids.resize(ids.size() * 2);
    }
    ids.resize(bListed ? cbReturned / sizeof(DWORD) : 0);
    std::string answer;
    CHelperWriter writer(answer);
    writer.U32(HELPER_OK).U32(bListed ? 1 : 0).U32(static_cast<DWORD>(ids.size()));
    for (const DWORD id : ids)
        writer.U32(id);
    if (!ids.empty() && !SendParts(socket, answer, true, false))
        return false;
    std::vector<HMODULE> modules(1024);
    for (const DWORD id : ids) {
        // Its size first, written once it is known.
        const std::size_t at = answer.size();
        writer.U32(0);
        WriteProcess(writer, id, modules);
        const auto size = static_cast<DWORD>(answer.size() - at - sizeof(DWORD));
        std::memcpy(answer.data() + at, &size, sizeof size);
        if (!SendParts(socket, answer, false, false))
            return false;
    }
    return SendParts(socket, answer, true, true);
}

// The answer to a request other than a snapshot, whole, and in *pFd a descriptor to pass with
// it, or -1.
std::string Answer(const HELPERREQUEST& request, int* pFd) {
    *pFd = -1;
    std::string answer;
    CHelperWriter writer(answer);
    switch (request.dwVerb) {
    case HELPER_LOADED_FILES: {
        std::vector<HMODULE> modules(1024);
        writer.U32(HELPER_OK);
        WriteProcess(writer, request.dwProcessId, modules);
        return answer;
    }
    case HELPER_END_PROCESS: {
        // Only the process that started then: no time, no process.
        if (request.ullStartTime == 0)
            return Refused();
        const StatusCode status =
            CProcessTools().TerminateProcessById(request.dwProcessId, request.ullStartTime);
        writer.U32(HELPER_OK).U32(static_cast<DWORD>(static_cast<LONG>(status)));
        return answer;
    }
    case HELPER_OPEN_FILE: {
        const LoadedFiles loaded(request.dwProcessId);
        const ModuleRecord* module = loaded.Find(request.mapping, true);
        if (!module)
            return Refused();
        // Opened the way the window opens it: through the process's own mapping, else at the
        // path the process's maps give (not one the window sent) inside its root, no final
        // link followed; and only the file with the mapping's identity.
        LOADEDFILE file;
        file.dwProcessId = request.dwProcessId;
        file.lpPath = module->strPath;
        file.ullMapStart = module->ullMapStart;
        file.ullMapEnd = module->ullMapEnd;
        file.ullDevice = module->ullDevice;
        file.ullInode = module->ullInode;
        CopyResult why;
        *pFd = OpenLoadedFile(file, &why);
        if (*pFd >= 0)
            why = CopyResult{};
        writer.U32(HELPER_OK)
            .U32(static_cast<DWORD>(why.reason))
            .U32(static_cast<DWORD>(why.nError));
        return answer;
    }
    case HELPER_MAPPED_IDENTITY: {
        const LoadedFiles loaded(request.dwProcessId);
        if (!loaded.Find(request.mapping, false))
            return Refused();
        ULONGLONG ullDevice = 0, ullInode = 0;
        const BOOL bKnown = GetMappedFileIdentity(request.dwProcessId, request.mapping.ullMapStart,
                                                  request.mapping.ullMapEnd, &ullDevice, &ullInode);
        writer.U32(HELPER_OK).U32(bKnown ? 1 : 0).U64(ullDevice).U64(ullInode);
        return answer;
    }
    case HELPER_FILE_IDENTITY: {
        // Only a path the process has loaded a file at: no way to look at any other.
        const LoadedFiles loaded(request.dwProcessId);
        if (!loaded.Find(request.path))
            return Refused();
        const std::string path(request.path);
        FILEIDENTITY identity;
        const BOOL bKnown = GetProcessFileIdentity(request.dwProcessId, path.c_str(), &identity);
        writer.U32(HELPER_OK)
            .U32(bKnown ? 1 : 0)
            .U64(identity.ullDevice)
            .U64(identity.ullInode)
            .U64(identity.ullOwnDevice)
            .U64(identity.ullOwnInode);
        return answer;
    }
    default:
        return Refused();
    }
}

} // namespace

bool AnswerHelperRequest(int socket, std::string_view message) {
    HELPERREQUEST request;
    if (!ParseHelperRequest(message, request)) {
        std::string refused = Refused();
        return SendParts(socket, refused, true, true);
    }
    if (request.dwVerb == HELPER_SNAPSHOT)
        return SendSnapshot(socket);
    int open = -1;
    std::string answer = Answer(request, &open);
    const ScopedFd opened(open);
    return SendParts(socket, answer, true, true, opened.get());
}

int ServeHelperRequests(int fd) {
    std::string hello;
    CHelperWriter(hello).U32(HELPER_HELLO).U32(HELPER_VERSION);
    if (SendHelperMessage(fd, hello, {}, -1) != static_cast<long>(hello.size()))
        return 1;
    // One byte more than the longest request: a longer one comes cut, and is refused.
    char buffer[HELPER_MAX_REQUEST + 1];
    for (;;) {
        std::vector<int> passed;
        int flags = 0;
        const long n = ReceiveHelperMessage(fd, buffer, sizeof buffer, passed, &flags);
        if (n == 0)
            return 0; // the window has gone
        if (n < 0)
            return 1;
        // The window passes no descriptors: any that came are closed, and the request refused.
        for (const int received : passed)
            close(received);
        const bool bPassed = !passed.empty() || (flags & MSG_CTRUNC) != 0;
        // A request that came with a descriptor, or cut, is taken as no bytes: refused.
        const std::string_view message =
            bPassed || (flags & MSG_TRUNC) != 0
                ? std::string_view()
                : std::string_view(buffer, static_cast<std::size_t>(n));
        if (!AnswerHelperRequest(fd, message))
            return 1;
    }
}
