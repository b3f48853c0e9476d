#include "helper/HelperServer.h"

#include "platform/ProcessStatus.h"
#include "platform/linux/HelperProtocol.h"
#include "platform/linux/LoadedFileList.h"
#include "platform/linux/ProcFs.h"
#include "platform/linux/ProcessFiles.h"
#include "platform/linux/ScopedFd.h"
#include "snapshot/ProcessTools.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The process the window asked about last, as read then: the window asks about one process's
// files one after another (each stale file, each file it copies), and reading the process
// again for each would cost as much as the process maps, every time.
class AskedProcess {
public:
    // The loaded file of that process with this mapping (its range and, when bIdentity, its
    // identity in maps): the only files the window may ask about. Null for any other.
    const LoadedFileList::File* Find(DWORD dwProcessId, const MAPPING& mapping, bool bIdentity) {
        // Read again when it is another process, or the same id now names another, or the
        // file is not among what was read (the process may have loaded it since).
        ULONGLONG ullStartTime = 0;
        if (dwProcessId == m_process.dwProcessId && StartTime(dwProcessId, ullStartTime) &&
            ullStartTime == m_process.ullStartTime)
            if (const LoadedFileList::File* file = Look(mapping, bIdentity))
                return file;
        Read(dwProcessId);
        return Look(mapping, bIdentity);
    }
    std::string Path(const LoadedFileList::File& file) const { return m_process.files.Path(file); }
    // After a snapshot or a loaded-files answer, which the window reads anew.
    void Forget() {
        m_process = ProcessFiles{};
        m_byRange.clear();
    }

private:
    static bool StartTime(DWORD dwProcessId, ULONGLONG& ullStartTime) {
        const ScopedFd folder(OpenProcessFolder(dwProcessId));
        return folder.get() >= 0 && ReadStartTime(folder.get(), "stat", ullStartTime);
    }
    void Read(DWORD dwProcessId) {
        ReadProcessFiles(dwProcessId, m_process);
        m_byRange.resize(m_process.files.Count());
        for (std::size_t i = 0; i < m_byRange.size(); ++i)
            m_byRange[i] = static_cast<std::uint32_t>(i);
        std::sort(m_byRange.begin(), m_byRange.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return Range(a) < Range(b); });
    }
    std::pair<ULONGLONG, ULONGLONG> Range(std::uint32_t i) const {
        const MAPPING& m = m_process.files[i].mapping;
        return {m.ullStart, m.ullEnd};
    }
    const LoadedFileList::File* Look(const MAPPING& mapping, bool bIdentity) const {
        if (!m_process.bListed)
            return nullptr;
        const std::pair<ULONGLONG, ULONGLONG> range{mapping.ullStart, mapping.ullEnd};
        const auto at =
            std::lower_bound(m_byRange.begin(), m_byRange.end(), range,
                             [&](std::uint32_t i, const auto& r) { return Range(i) < r; });
        if (at == m_byRange.end() || Range(*at) != range)
            return nullptr;
        const LoadedFileList::File& file = m_process.files[*at];
        const bool bSame = file.mapping.ullDevice == mapping.ullDevice &&
                           file.mapping.ullInode == mapping.ullInode;
        return !bIdentity || bSame ? &file : nullptr;
    }

    ProcessFiles m_process;
    std::vector<std::uint32_t> m_byRange; // the files' indices, by their mappings' ranges
};

AskedProcess& Asked() {
    static AskedProcess asked;
    return asked;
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
// each full part while the helper reads the next. No more than one process is held here at a
// time, however many there are.
bool SendSnapshot(int socket) {
    // A buffer that comes back full may have been too small: again, twice the size.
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
    std::string answer = HelperSnapshotHead(bListed, ids);
    if (!ids.empty() && !SendParts(socket, answer, true, false))
        return false;
    ProcessFiles process;
    for (const DWORD id : ids) {
        // As the window takes it, start times included: one of its rows may be ended.
        ReadProcessFiles(id, process);
        WriteSnapshotProcess(answer, process);
        if (!SendParts(socket, answer, false, false))
            return false;
        if (answer.capacity() > 4 * HELPER_MAX_PART)
            answer.shrink_to_fit(); // a large process's room is not kept for the small ones
    }
    return SendParts(socket, answer, true, true);
}

// The answer to a request other than a snapshot, whole, and in *pFd a descriptor to pass with
// it, or -1.
std::string Answer(const HelperRequest& request, int* pFd) {
    *pFd = -1;
    switch (request.dwVerb) {
    case HELPER_LOADED_FILES: {
        ProcessFiles process;
        ReadProcessFiles(request.dwProcessId, process);
        return HelperLoadedFilesAnswer(process);
    }
    case HELPER_END_PROCESS: {
        // Only the process that started then: no time, no process.
        if (request.ullStartTime == 0)
            return HelperRefusedAnswer();
        return HelperEndProcessAnswer(
            CProcessTools().TerminateProcessById(request.dwProcessId, request.ullStartTime));
    }
    case HELPER_OPEN_FILE: {
        // Only through the process's own mapping, and only the file with the mapping's
        // identity: no path a process names is a way to a file here.
        if (!Asked().Find(request.dwProcessId, request.mapping, true))
            return HelperRefusedAnswer();
        LOADEDFILE file;
        file.dwProcessId = request.dwProcessId;
        file.mapping = request.mapping;
        CopyResult why;
        *pFd = OpenMappedLoadedFile(file, &why);
        return HelperOpenFileAnswer(*pFd >= 0 ? CopyResult{} : why);
    }
    case HELPER_MAPPED_IDENTITY: {
        if (!Asked().Find(request.dwProcessId, request.mapping, false))
            return HelperRefusedAnswer();
        ULONGLONG ullDevice = 0, ullInode = 0;
        const BOOL bKnown =
            GetMappedFileIdentity(request.dwProcessId, request.mapping, &ullDevice, &ullInode);
        return HelperMappedIdentityAnswer(bKnown, ullDevice, ullInode);
    }
    case HELPER_FILE_AT_ITS_PATH: {
        // The path is the one the process loaded the file at, never the window's; it is
        // looked up with its owner's rights, and what is said is only whether the file
        // there is the mapping's own: nothing of any other file.
        const LoadedFileList::File* loaded =
            Asked().Find(request.dwProcessId, request.mapping, true);
        if (!loaded)
            return HelperRefusedAnswer();
        return HelperFileAtItsPathAnswer(
            IsFileAtPathMapped(request.dwProcessId, Asked().Path(*loaded), request.mapping, true));
    }
    default:
        return HelperRefusedAnswer();
    }
}

} // namespace

bool AnswerHelperRequest(int socket, std::string_view message) {
    HelperRequest request;
    if (!ParseHelperRequest(message, request)) {
        std::string refused = HelperRefusedAnswer();
        return SendParts(socket, refused, true, true);
    }
    if (request.dwVerb == HELPER_SNAPSHOT || request.dwVerb == HELPER_LOADED_FILES)
        Asked().Forget();
    if (request.dwVerb == HELPER_SNAPSHOT)
        return SendSnapshot(socket);
    int open = -1;
    std::string answer = Answer(request, &open);
    const ScopedFd opened(open);
    return SendParts(socket, answer, true, true, opened.get());
}

int ServeHelperRequests(int fd) {
    std::string hello;
    HelperWriter(hello).U32(HELPER_HELLO).U32(HELPER_VERSION);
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
