/*
 * Starts the helper in a child process that talks over one end of a socket pair, and keeps the
 * other end. The members track what is still owned: -1 in fd or pid leaves the destructor nothing
 * to close or reap.
 */
#include "tests/support/RunningHelper.h"

#include "platform/PrivilegedHelper.h"

#include <csignal>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef KOVALIN_HELPER_PROGRAM
#error "the build says where kovalin-helper is"
#endif

RunningHelper::RunningHelper(std::vector<std::string> wrapper) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    wrapper.emplace_back(KOVALIN_HELPER_PROGRAM);
    std::vector<char*> argv;
    argv.reserve(wrapper.size() + 1);
    for (std::string& arg : wrapper)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
        // dup2 clears close-on-exec on the copies, so only these two survive execv.
        dup2(pair[1], STDIN_FILENO);
        dup2(pair[1], STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pair[1]);
    fd = pair[0];
}

RunningHelper::~RunningHelper() {
    if (fd >= 0)
        close(fd);
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

bool RunningHelper::Connect() {
    const bool bConnected = ConnectPrivilegedHelper(fd, pid);
    // Given up even on failure, whereas pid is kept then for the destructor.
    fd = -1;
    if (bConnected)
        pid = -1;
    return bConnected;
}

ClientGuard::~ClientGuard() { StopPrivilegedHelper(); }
