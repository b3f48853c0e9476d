#include "platform/PrivilegedHelper.h"

#include "platform/linux/ScopedFd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <thread>

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef KOVALIN_HELPER_PATHS
#error "the build says where the helper is, relative to the program's folder"
#endif

namespace {

// The helper this process talks to; one at most.
struct Helper {
    int fd = -1;
    pid_t pid = 0;
    // A snapshot's answer that is still coming: its processes are read as they are wanted.
    std::optional<CHelperSnapshotReader> snapshot;
};

Helper& TheHelper() {
    static Helper helper;
    return helper;
}

// How long a helper that was let go has to exit before it is left to itself.
constexpr auto kReapWait = std::chrono::seconds(2);

void Reap(pid_t pid) {
    if (pid <= 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + kReapWait;
    for (;;) {
        const pid_t reaped = waitpid(pid, nullptr, WNOHANG);
        if (reaped == pid || (reaped < 0 && errno != EINTR) ||
            std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// One message from the helper into `message` (at most `capacity` bytes), and the descriptors
// it carries into `fds`. FALSE at the end of the socket, on an error, or for a message that
// did not fit.
bool Receive(int fd, std::string& message, std::size_t capacity, std::vector<int>* fds) {
    message.resize(capacity);
    std::vector<int> received;
    int flags = 0;
    const long n = ReceiveHelperMessage(fd, message.data(), capacity, received, &flags);
    if (fds)
        fds->insert(fds->end(), received.begin(), received.end());
    else
        for (const int unwanted : received)
            close(unwanted);
    if (n <= 0 || (flags & (MSG_TRUNC | MSG_CTRUNC)) != 0)
        return false;
    message.resize(static_cast<std::size_t>(n));
    return true;
}

// One part of an answer into `part`, its bytes after the header from *pAt; the descriptors
// it carries into `fds`. FALSE when the helper has gone or the part breaks the protocol.
bool ReceivePart(int fd, std::string& part, std::size_t* pAt, DWORD& kind, std::vector<int>& fds) {
    *pAt = sizeof kind;
    return Receive(fd, part, sizeof kind + HELPER_MAX_PART, &fds) &&
           CHelperReader(part).U32(kind) && (kind == HELPER_PART || kind == HELPER_LAST);
}

// The next part of the snapshot that is coming, into its reader. FALSE when the helper has
// gone or broke the protocol: it is then stopped.
bool ReceiveSnapshotPart(Helper& helper) {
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
    PROCESSFILES unwanted;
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
    Helper& helper = TheHelper();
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

// Reads the answer's status word: TRUE for HELPER_OK, and for HELPER_REFUSED where the
// caller takes a refusal (pbRefused).
bool Status(CHelperReader& reader, BOOL* pbRefused) {
    DWORD status = 0;
    if (!reader.U32(status) || (status != HELPER_OK && status != HELPER_REFUSED))
        return false;
    if (pbRefused)
        *pbRefused = status == HELPER_REFUSED;
    return status == HELPER_OK || pbRefused;
}

} // namespace

std::string GetPrivilegedHelperPath() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "";
    const std::filesystem::path folder = std::filesystem::path(std::string(self, n)).parent_path();
    // The installed place first, then the build tree's.
    std::string found;
    for (const char* relative : {KOVALIN_HELPER_PATHS}) {
        const std::filesystem::path candidate = (folder / relative).lexically_normal();
        if (found.empty() && access(candidate.c_str(), X_OK) == 0)
            found = candidate.string();
    }
    return found;
}

BOOL CanStartPrivilegedHelper() {
    if (GetPrivilegedHelperPath().empty())
        return FALSE;
    // Where posix_spawnp looks for pkexec.
    const char* path = getenv("PATH");
    std::string_view folders = path ? path : "/bin:/usr/bin";
    for (;;) {
        const std::size_t end = std::min(folders.find(':'), folders.size());
        const std::string folder(folders.substr(0, end));
        if (access(((folder.empty() ? "." : folder) + "/pkexec").c_str(), X_OK) == 0)
            return TRUE;
        if (end == folders.size())
            return FALSE;
        folders.remove_prefix(end + 1);
    }
}

HelperStart StartPrivilegedHelper() {
    if (IsPrivilegedHelperRunning())
        return HelperStart::Started;
    const std::string path = GetPrivilegedHelperPath();
    if (path.empty())
        return HelperStart::Failed;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return HelperStart::Failed;
    ScopedFd ours(pair[0]), theirs(pair[1]);
    // pkexec closes every descriptor above 2 before it runs the helper: its socket is its
    // standard input and output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDOUT_FILENO);
    std::string program = "pkexec";
    char* argv[] = {program.data(), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "pkexec", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return HelperStart::Failed;
    theirs.reset();
    // The helper greets once it runs; pkexec exits without, closing the socket, when it may
    // not run it: 126 when the user dismissed the dialog, 127 when polkit said no.
    if (ConnectPrivilegedHelper(ours.release(), pid))
        return HelperStart::Started;
    int status = 0;
    pid_t reaped;
    do
        reaped = waitpid(pid, &status, 0);
    while (reaped < 0 && errno == EINTR);
    if (reaped == pid && WIFEXITED(status) && WEXITSTATUS(status) == 126)
        return HelperStart::Cancelled;
    if (reaped == pid && WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return HelperStart::Denied;
    return HelperStart::Failed;
}

BOOL ConnectPrivilegedHelper(int fd, int pid) {
    StopPrivilegedHelper();
    ScopedFd socket(fd);
    std::string hello;
    DWORD word = 0, version = 0;
    if (!Receive(socket.get(), hello, 64, nullptr))
        return FALSE;
    CHelperReader reader(hello);
    if (!reader.U32(word) || !reader.U32(version) || !reader.AtEnd() || word != HELPER_HELLO ||
        version != HELPER_VERSION)
        return FALSE;
    TheHelper() = Helper{socket.release(), pid, std::nullopt};
    return TRUE;
}

BOOL IsPrivilegedHelperRunning() { return TheHelper().fd >= 0; }

void StopPrivilegedHelper() {
    Helper& helper = TheHelper();
    if (helper.fd < 0)
        return;
    close(helper.fd);
    const pid_t pid = helper.pid;
    helper.fd = -1;
    helper.pid = 0;
    helper.snapshot.reset();
    Reap(pid);
}

int GetPrivilegedHelperSocket() { return TheHelper().fd; }

BOOL HelperBeginSnapshot(std::vector<DWORD>& ids, BOOL* pbListed) {
    if (!SendRequest(HelperSnapshotRequest()))
        return FALSE;
    Helper& helper = TheHelper();
    helper.snapshot.emplace();
    for (;;) {
        switch (helper.snapshot->ReadIds(*pbListed, ids)) {
        case CHelperSnapshotReader::HELPER_READ:
            return TRUE;
        case CHelperSnapshotReader::HELPER_WANT_PART:
            if (!ReceiveSnapshotPart(helper))
                return FALSE;
            continue;
        default:
            StopPrivilegedHelper();
            return FALSE;
        }
    }
}

int HelperNextProcess(PROCESSFILES& process) {
    Helper& helper = TheHelper();
    bool got = false;
    while (helper.snapshot) {
        // After the last process, the answer's end too: then nothing of it is left on the
        // socket, where the window's watch would take it for the helper's end.
        if (got && !helper.snapshot->AllRead())
            return 1;
        switch (helper.snapshot->ReadProcess(process)) {
        case CHelperSnapshotReader::HELPER_READ:
            got = true;
            continue;
        case CHelperSnapshotReader::HELPER_WANT_PART:
            if (!ReceiveSnapshotPart(helper))
                return got ? 1 : -1;
            continue;
        case CHelperSnapshotReader::HELPER_FINISHED:
            helper.snapshot.reset();
            return got ? 1 : 0;
        default:
            StopPrivilegedHelper();
            return got ? 1 : -1;
        }
    }
    return got ? 1 : 0;
}

BOOL HelperLoadedFiles(DWORD dwProcessId, PROCESSFILES& process, BOOL* pbRefused) {
    std::string answer;
    if (!Ask(HelperLoadedFilesRequest(dwProcessId), answer))
        return FALSE;
    CHelperReader reader(answer);
    BOOL bRefused = FALSE;
    if (!Status(reader, &bRefused) ||
        (!bRefused && (!ReadProcessFiles(reader, process) || !reader.AtEnd()))) {
        StopPrivilegedHelper();
        return FALSE;
    }
    *pbRefused = bRefused;
    return TRUE;
}

BOOL HelperEndProcess(DWORD dwProcessId, ULONGLONG ullStartTime, int* pnStatus) {
    std::string answer;
    if (!Ask(HelperEndProcessRequest(dwProcessId, ullStartTime), answer))
        return FALSE;
    CHelperReader reader(answer);
    BOOL bRefused = FALSE;
    DWORD status = 0;
    if (!Status(reader, &bRefused) || (!bRefused && (!reader.U32(status) || !reader.AtEnd()))) {
        StopPrivilegedHelper();
        return FALSE;
    }
    *pnStatus = bRefused ? -2 : static_cast<int>(static_cast<LONG>(status));
    return TRUE;
}

BOOL HelperOpenFile(DWORD dwProcessId, const LOADEDFILE& mapping, int* pFd, CopyResult* pWhy) {
    std::string answer;
    int fd = -1;
    if (!Ask(HelperOpenFileRequest(dwProcessId, mapping), answer, &fd))
        return FALSE;
    ScopedFd received(fd);
    CHelperReader reader(answer);
    BOOL bRefused = FALSE;
    DWORD reason = 0, error = 0;
    if (!Status(reader, &bRefused) ||
        (!bRefused &&
         (!reader.U32(reason) || !reader.U32(error) || !reader.AtEnd() ||
          reason > static_cast<DWORD>(CopyReason::SystemError) || (reason == 0) != (fd >= 0)))) {
        StopPrivilegedHelper();
        return FALSE;
    }
    // A file the helper will not open for this process is not the one it loaded.
    *pWhy = bRefused ? CopyResult{CopyReason::NotLoadedFile, 0}
                     : CopyResult{static_cast<CopyReason>(reason), static_cast<int>(error)};
    *pFd = received.release();
    return TRUE;
}

BOOL HelperMappedFileIdentity(DWORD dwProcessId, ULONGLONG ullMapStart, ULONGLONG ullMapEnd,
                              BOOL* pbKnown, ULONGLONG* pullDevice, ULONGLONG* pullInode) {
    std::string answer;
    if (!Ask(HelperMappedIdentityRequest(dwProcessId, ullMapStart, ullMapEnd), answer))
        return FALSE;
    CHelperReader reader(answer);
    BOOL bRefused = FALSE;
    DWORD known = 0;
    ULONGLONG device = 0, inode = 0;
    if (!Status(reader, &bRefused) ||
        (!bRefused && (!reader.U32(known) || !reader.U64(device) || !reader.U64(inode) ||
                       !reader.AtEnd() || known > 1))) {
        StopPrivilegedHelper();
        return FALSE;
    }
    *pbKnown = !bRefused && known != 0;
    *pullDevice = device;
    *pullInode = inode;
    return TRUE;
}

BOOL HelperFileIdentity(DWORD dwProcessId, const char* lpPath, BOOL* pbKnown,
                        FILEIDENTITY* pIdentity) {
    std::string answer;
    if (!Ask(HelperFileIdentityRequest(dwProcessId, lpPath), answer))
        return FALSE;
    CHelperReader reader(answer);
    BOOL bRefused = FALSE;
    DWORD known = 0;
    FILEIDENTITY identity;
    if (!Status(reader, &bRefused) ||
        (!bRefused && (!reader.U32(known) || !reader.U64(identity.ullDevice) ||
                       !reader.U64(identity.ullInode) || !reader.U64(identity.ullOwnDevice) ||
                       !reader.U64(identity.ullOwnInode) || !reader.AtEnd() || known > 1))) {
        StopPrivilegedHelper();
        return FALSE;
    }
    *pbKnown = !bRefused && known != 0;
    *pIdentity = identity;
    return TRUE;
}
