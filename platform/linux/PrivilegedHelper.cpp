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

#include <poll.h>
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
