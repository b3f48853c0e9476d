// Starting the privileged helper through pkexec, greeting it, and letting it go; its requests
// are HelperClient.cpp's.
#include "platform/PrivilegedHelper.h"

#include "platform/linux/HelperConnection.h"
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
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef KOVALIN_HELPER_PATHS
#error "the build says where the helper is, relative to the program's folder"
#endif

HelperConnection& TheHelper() {
    static HelperConnection helper;
    return helper;
}

namespace {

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

} // namespace

bool ReceiveFromHelper(int fd, std::string& message, std::size_t capacity, std::vector<int>* fds) {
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

namespace {

// pkexec, where posix_spawnp would find it; empty when it is not installed.
std::string FindPkexec() {
    const char* path = getenv("PATH");
    std::string_view folders = path ? path : "/bin:/usr/bin";
    for (;;) {
        const std::size_t end = std::min(folders.find(':'), folders.size());
        const std::string folder(folders.substr(0, end));
        std::string candidate = folder.empty() ? "." : folder;
        candidate.append("/pkexec");
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == folders.size())
            return "";
        folders.remove_prefix(end + 1);
    }
}

// The request pkexec is answering: our end of the helper's socket, which is readable once
// the helper greets or pkexec has ended, and what pkexec says on its standard error.
struct PendingStart {
    ScopedFd socket;
    ScopedFd said;
    pid_t pid = 0;
};

PendingStart& ThePendingStart() {
    static PendingStart pending;
    return pending;
}

// What pkexec said before it gave up: a few lines at most; the rest is dropped.
std::string ReadWhatWasSaid(int fd) {
    std::string said;
    char buffer[1024];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0 && said.size() < 4096)
            said.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || (n < 0 && errno != EINTR))
            return said;
    }
}

// pkexec ends with 126 when the user dismissed the dialog and 127 when it may not run the
// helper, saying why in words of its own (not translated).
HelperStart WhyPkexecGaveUp(int status, std::string_view said) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 126)
        return HelperStart::Cancelled;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 127)
        return HelperStart::Failed;
    if (said.find("Not authorized") != std::string_view::npos)
        return HelperStart::NotAuthorised;
    if (said.find("No authentication agent") != std::string_view::npos)
        return HelperStart::NoAgent;
    return HelperStart::Failed;
}

} // namespace

BOOL CanStartPrivilegedHelper() { return GetPrivilegedHelperPath().empty() ? FALSE : TRUE; }

HelperStart BeginPrivilegedHelperStart() {
    if (IsPrivilegedHelperRunning())
        return HelperStart::Started;
    PendingStart& pending = ThePendingStart();
    if (pending.pid != 0)
        return HelperStart::Asking;
    const std::string path = GetPrivilegedHelperPath();
    if (path.empty())
        return HelperStart::Failed;
    std::string pkexec = FindPkexec();
    if (pkexec.empty())
        return HelperStart::NoPkexec;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return HelperStart::Failed;
    ScopedFd ours(pair[0]), theirs(pair[1]);
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) != 0)
        return HelperStart::Failed;
    ScopedFd said(pipe[0]), saying(pipe[1]);
    // pkexec closes every descriptor above 2 before it runs the helper: its socket is its
    // standard input and output. Its standard error is read here for why it gave up.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, saying.get(), STDERR_FILENO);
    // The desktop's agent asks, or nobody: never pkexec's own prompt on whatever terminal
    // the window was started from, which nobody may be looking at.
    std::string option = "--disable-internal-agent";
    char* argv[] = {pkexec.data(), option.data(), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, pkexec.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return spawned == ENOENT ? HelperStart::NoPkexec : HelperStart::Failed;
    pending.socket.reset(ours.release());
    pending.said.reset(said.release());
    pending.pid = pid;
    return HelperStart::Asking;
}

int GetPrivilegedHelperStartSocket() { return ThePendingStart().socket.get(); }

HelperStart FinishPrivilegedHelperStart() {
    PendingStart& pending = ThePendingStart();
    if (pending.pid == 0)
        return IsPrivilegedHelperRunning() ? HelperStart::Started : HelperStart::Failed;
    const pid_t pid = std::exchange(pending.pid, 0);
    // Once the helper runs, its standard error is the pipe, read by nobody: it writes there
    // only when it was not started by a window.
    ScopedFd said(pending.said.release());
    // The helper greets once it runs; pkexec exits without, closing the socket, when it may
    // not run it.
    if (ConnectPrivilegedHelper(pending.socket.release(), pid))
        return HelperStart::Started;
    int status = 0;
    pid_t reaped;
    do
        reaped = waitpid(pid, &status, 0);
    while (reaped < 0 && errno == EINTR);
    // It has ended, so the pipe's other end is closed: this read ends.
    const std::string words = ReadWhatWasSaid(said.get());
    if (!words.empty())
        (void)!write(STDERR_FILENO, words.data(), words.size());
    return reaped == pid ? WhyPkexecGaveUp(status, words) : HelperStart::Failed;
}

void CancelPrivilegedHelperStart() {
    PendingStart& pending = ThePendingStart();
    if (pending.pid == 0)
        return;
    // pkexec runs as root but for us (its real user): ours to end. Its going withdraws the
    // question, and the desktop's agent closes its dialog.
    const pid_t pid = std::exchange(pending.pid, 0);
    kill(pid, SIGTERM);
    pending.socket.reset();
    pending.said.reset();
    Reap(pid);
}

HelperStart StartPrivilegedHelper() {
    const HelperStart started = BeginPrivilegedHelperStart();
    return started == HelperStart::Asking ? FinishPrivilegedHelperStart() : started;
}

BOOL ConnectPrivilegedHelper(int fd, int pid) {
    StopPrivilegedHelper();
    ScopedFd socket(fd);
    std::string hello;
    DWORD word = 0, version = 0;
    if (!ReceiveFromHelper(socket.get(), hello, 64, nullptr))
        return FALSE;
    HelperReader reader(hello);
    if (!reader.U32(word) || !reader.U32(version) || !reader.AtEnd() || word != HELPER_HELLO ||
        version != HELPER_VERSION)
        return FALSE;
    TheHelper() = HelperConnection{socket.release(), pid, std::nullopt};
    return TRUE;
}

BOOL IsPrivilegedHelperRunning() { return TheHelper().fd >= 0; }

void StopPrivilegedHelper() {
    HelperConnection& helper = TheHelper();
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
