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
    const ModuleRecord* Find(const MODULEINFO& mapping, bool bIdentity) const {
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
        MODULEINFO info;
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
        iovec parts[2] = {{const_cast<DWORD*>(&kind), sizeof kind},
                          {const_cast<char*>(answer.data() + at), size}};
        msghdr header{};
        header.msg_iov = parts;
        header.msg_iovlen = 2;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        if (fd >= 0) {
            header.msg_control = control;
            header.msg_controllen = sizeof control;
            cmsghdr* c = CMSG_FIRSTHDR(&header);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
            fd = -1;
        }
        ssize_t sent;
        do
            sent = sendmsg(socket, &header, MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        if (sent != static_cast<ssize_t>(sizeof kind + size))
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
        answer.reserve(answer.size() + snapshot.nCount * 1024);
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
    if (send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(hello.size()))
        return 1;
    // One byte more than the longest request: a longer one comes cut, and is refused.
    char buffer[HELPER_MAX_REQUEST + 1];
    for (;;) {
        iovec part{buffer, sizeof buffer};
        alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
        msghdr header{};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        ssize_t n;
        do
            n = recvmsg(fd, &header, MSG_CMSG_CLOEXEC);
        while (n < 0 && errno == EINTR);
        if (n == 0)
            return 0; // the window has gone
        if (n < 0)
            return 1;
        // The window passes no descriptors: any that came are closed, and the request refused.
        bool bPassed = (header.msg_flags & MSG_CTRUNC) != 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            bPassed = true;
            for (std::size_t i = 0; i < (c->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i) {
                int passed = -1;
                std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof passed);
                close(passed);
            }
        }
        int open = -1;
        const std::string answer =
            bPassed || (header.msg_flags & MSG_TRUNC) != 0
                ? Refused()
                : AnswerHelperRequest(std::string_view(buffer, static_cast<std::size_t>(n)), &open);
        const ScopedFd opened(open);
        if (!SendAnswer(fd, answer, opened.get()))
            return 1;
    }
}
