// The window's requests to its privileged helper: each sent once what is left of a snapshot's
// answer has been read, its answer gathered part by part and read by the protocol's reader. A
// helper that has gone, or breaks the protocol, is stopped, and the caller reads /proc itself.
#include "platform/PrivilegedHelper.h"
#include "platform/linux/HelperConnection.h"
#include "platform/linux/ScopedFd.h"

#include <sys/socket.h>
#include <unistd.h>

namespace {

// One part of an answer into `part`, its bytes after the header from *pAt; the descriptors
// it carries into `fds`. FALSE when the helper has gone or the part breaks the protocol.
bool ReceivePart(int fd, std::string& part, std::size_t* pAt, DWORD& kind, std::vector<int>& fds) {
    *pAt = sizeof kind;
    return ReceiveFromHelper(fd, part, sizeof kind + HELPER_MAX_PART, &fds) &&
           HelperReader(part).U32(kind) && (kind == HELPER_PART || kind == HELPER_LAST);
}

// The next part of the snapshot that is coming, into its reader. FALSE when the helper has
// gone or broke the protocol: it is then stopped.
bool ReceiveSnapshotPart(HelperConnection& helper) {
    thread_local std::string part;
    std::size_t at = 0;
    DWORD kind = 0;
    std::vector<int> fds;
    const bool received = ReceivePart(helper.fd, part, &at, kind, fds);
    for (const int fd : fds)
        close(fd);
    // No part of a snapshot carries a descriptor.
    if (!received || !fds.empty() ||
        !helper.snapshot->Add(std::string_view(part).substr(at), kind == HELPER_LAST)) {
        StopPrivilegedHelper();
        return false;
    }
    return true;
}

// Reads what is left of a snapshot's answer, if one is coming, so that the next answer is
// the next request's. FALSE when the helper has gone meanwhile.
bool FinishSnapshot() {
    ProcessFiles unwanted;
    int got;
    while ((got = HelperNextProcess(unwanted)) > 0) {
    }
    return got == 0 && TheHelper().fd >= 0;
}

// Sends a request, once what is left of a snapshot's answer has been read. FALSE when the
// helper has gone: it is then stopped.
bool SendRequest(const std::string& request) {
    if (TheHelper().fd < 0 || !FinishSnapshot())
        return false;
    if (SendHelperMessage(TheHelper().fd, request, {}, -1) != static_cast<long>(request.size())) {
        StopPrivilegedHelper();
        return false;
    }
    return true;
}

// Sends one request and gathers its answer, the descriptor it passes (if any) in *pFd. FALSE
// when the helper has gone or broke the protocol: it is then stopped.
bool Ask(const std::string& request, std::string& answer, int* pFd = nullptr) {
    if (!SendRequest(request))
        return false;
    HelperConnection& helper = TheHelper();
    std::vector<int> fds;
    const auto broken = [&] {
        for (const int fd : fds)
            close(fd);
        StopPrivilegedHelper();
        return false;
    };
    answer.clear();
    std::string part;
    for (;;) {
        DWORD kind = 0;
        std::size_t at = 0;
        if (!ReceivePart(helper.fd, part, &at, kind, fds) ||
            answer.size() + part.size() - at > HELPER_MAX_ANSWER)
            return broken();
        answer.append(part, at);
        if (kind == HELPER_LAST)
            break;
    }
    // Only an open file comes with a descriptor, and only one.
    if (fds.size() > (pFd ? 1u : 0u))
        return broken();
    if (pFd)
        *pFd = fds.empty() ? -1 : fds.front();
    return true;
}

// An answer read: FALSE, and the helper stopped, when it broke the protocol.
bool Read(HelperAnswer answer) {
    if (answer != HelperAnswer::Broken)
        return true;
    StopPrivilegedHelper();
    return false;
}

} // namespace

BOOL HelperBeginSnapshot(std::vector<DWORD>& ids, BOOL* pbListed) {
    if (!SendRequest(HelperSnapshotRequest()))
        return FALSE;
    HelperConnection& helper = TheHelper();
    helper.snapshot.emplace();
    for (;;) {
        switch (helper.snapshot->ReadIds(*pbListed, ids)) {
        case HelperSnapshotReader::HELPER_READ:
            return TRUE;
        case HelperSnapshotReader::HELPER_WANT_PART:
            if (!ReceiveSnapshotPart(helper))
                return FALSE;
            continue;
        default:
            StopPrivilegedHelper();
            return FALSE;
        }
    }
}

int HelperNextProcess(ProcessFiles& process) {
    HelperConnection& helper = TheHelper();
    bool got = false;
    while (helper.snapshot) {
        // After the last process, the answer's end too: then nothing of it is left on the
        // socket, where the window's watch would take it for the helper's end.
        if (got && !helper.snapshot->AllRead())
            return 1;
        switch (helper.snapshot->ReadProcess(process)) {
        case HelperSnapshotReader::HELPER_READ:
            got = true;
            continue;
        case HelperSnapshotReader::HELPER_WANT_PART:
            if (!ReceiveSnapshotPart(helper))
                return got ? 1 : -1;
            continue;
        case HelperSnapshotReader::HELPER_FINISHED:
            helper.snapshot.reset();
            return got ? 1 : 0;
        default:
            StopPrivilegedHelper();
            return got ? 1 : -1;
        }
    }
    return got ? 1 : 0;
}

BOOL HelperLoadedFiles(DWORD dwProcessId, ProcessFiles& process, BOOL* pbRefused) {
    std::string answer;
    if (!Ask(HelperLoadedFilesRequest(dwProcessId), answer))
        return FALSE;
    const HelperAnswer read = ReadLoadedFilesAnswer(answer, process);
    *pbRefused = read == HelperAnswer::Refused;
    return Read(read);
}

BOOL HelperEndProcess(DWORD dwProcessId, ULONGLONG ullStartTime, int* pnStatus) {
    std::string answer;
    if (!Ask(HelperEndProcessRequest(dwProcessId, ullStartTime), answer))
        return FALSE;
    LONG nStatus = -1;
    const HelperAnswer read = ReadEndProcessAnswer(answer, nStatus);
    // A refusal: no such process started then.
    *pnStatus = read == HelperAnswer::Refused ? -2 : nStatus;
    return Read(read);
}

BOOL HelperOpenFile(DWORD dwProcessId, const MAPPING& mapping, int* pFd, CopyResult* pWhy) {
    std::string answer;
    int fd = -1;
    if (!Ask(HelperOpenFileRequest(dwProcessId, mapping), answer, &fd))
        return FALSE;
    ScopedFd received(fd);
    CopyResult why;
    const HelperAnswer read = ReadOpenFileAnswer(answer, why);
    // The descriptor comes with an opened file and only then.
    if (read == HelperAnswer::Broken ||
        (read == HelperAnswer::Given && why.IsCopied() != (fd >= 0)) ||
        (read == HelperAnswer::Refused && fd >= 0))
        return Read(HelperAnswer::Broken);
    // A file the helper will not open for this process is not the one it loaded.
    *pWhy = read == HelperAnswer::Refused ? CopyResult{CopyReason::NotLoadedFile, 0} : why;
    *pFd = received.release();
    return TRUE;
}

BOOL HelperMappedFileIdentity(DWORD dwProcessId, const MAPPING& mapping, BOOL* pbKnown,
                              ULONGLONG* pullDevice, ULONGLONG* pullInode) {
    std::string answer;
    if (!Ask(HelperMappedIdentityRequest(dwProcessId, mapping), answer))
        return FALSE;
    BOOL bKnown = FALSE;
    ULONGLONG ullDevice = 0, ullInode = 0;
    const HelperAnswer read = ReadMappedIdentityAnswer(answer, bKnown, ullDevice, ullInode);
    *pbKnown = read == HelperAnswer::Given && bKnown;
    *pullDevice = ullDevice;
    *pullInode = ullInode;
    return Read(read);
}

BOOL HelperIsFileAtItsPath(DWORD dwProcessId, const MAPPING& mapping, BOOL* pbThere) {
    std::string answer;
    if (!Ask(HelperFileAtItsPathRequest(dwProcessId, mapping), answer))
        return FALSE;
    BOOL bThere = FALSE;
    const HelperAnswer read = ReadFileAtItsPathAnswer(answer, bThere);
    *pbThere = read == HelperAnswer::Given && bThere;
    return Read(read);
}
