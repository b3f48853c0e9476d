#include "helper/HelperServer.h"

#include "platform/HelperProtocol.h"
#include "platform/ScopedFd.h"
#include "snapshot/ProcessTools.h"

#include <cerrno>
#include <cstring>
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

void WriteRecord(CHelperWriter& writer, const ProcessRecord& record) {
    WriteProcessHeader(writer, record.dwProcessId, record.nModuleCount > 0, record.bUnreadable,
                       record.ullStartTime, record.nModuleCount);
    for (DWORD j = 0; j < record.nModuleCount; ++j) {
        const ModuleRecord& m = record.pModules[j];
        LOADEDFILE info;
        info.ullMapStart = m.ullMapStart;
        info.ullMapEnd = m.ullMapEnd;
        info.ullDevice = m.ullDevice;
        info.ullInode = m.ullInode;
        info.bDeleted = m.bDeleted;
        WriteProcessFile(writer, m.strPath.View(), info);
    }
}

std::string Refused() {
    std::string answer;
    CHelperWriter(answer).U32(HELPER_REFUSED);
    return answer;
}

// Sends the answer in parts, the descriptor (if any) with the first. False when the window
// has gone.
bool SendAnswer(int socket, const std::string& answer, int fd) {
    std::size_t at = 0;
    do {
        const std::size_t size = std::min(answer.size() - at, HELPER_MAX_PART);
        const DWORD kind = at + size == answer.size() ? HELPER_LAST : HELPER_PART;
        const std::string_view head(reinterpret_cast<const char*>(&kind), sizeof kind);
        const long sent =
            SendHelperMessage(socket, head, std::string_view(answer).substr(at, size), fd);
        fd = -1; // with the first part only
        if (sent != static_cast<long>(sizeof kind + size))
            return false;
        at += size;
    } while (at < answer.size());
    return true;
}

} // namespace

std::string AnswerHelperRequest(std::string_view message, int* pFd) {
    *pFd = -1;
    HELPERREQUEST request;
    if (!ParseHelperRequest(message, request))
        return Refused();
    std::string answer;
    CHelperWriter writer(answer);
    switch (request.dwVerb) {
    case HELPER_SNAPSHOT: {
        // As the window takes it, start times included: one of its rows may be ended.
        ProcessSnapshot snapshot;
        const BOOL bListed = CProcessTools().BuildProcessList(snapshot, TRUE) == 0;
        writer.U32(HELPER_OK).U32(bListed ? 1 : 0).U32(snapshot.nCount);
        answer.reserve(answer.size() + std::size_t{snapshot.nCount} * 1024);
        for (DWORD i = 0; i < snapshot.nCount; ++i)
            WriteRecord(writer, snapshot.pRecords[i]);
        return answer;
    }
    case HELPER_LOADED_FILES: {
        const LoadedFiles loaded(request.dwProcessId);
        writer.U32(HELPER_OK);
        WriteRecord(writer, loaded.record);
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
        int open = -1;
        const std::string answer =
            bPassed || (flags & MSG_TRUNC) != 0
                ? Refused()
                : AnswerHelperRequest(std::string_view(buffer, static_cast<std::size_t>(n)), &open);
        const ScopedFd opened(open);
        if (!SendAnswer(fd, answer, opened.get()))
            return 1;
    }
}
