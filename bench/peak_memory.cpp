// Runs a program and writes its peak resident memory (VmHWM, in kB) to OUT as it exits, read
// from its status while the kernel still holds its memory: it runs traced, stopped at its exit.
// wait4's ru_maxrss would not do: exec keeps the peak of the memory it replaces, that of
// whoever started the program. Exits as the program did (128 + the signal that ended it).
//   peak_memory OUT PROGRAM [ARGUMENT...]
#include "ProcStatus.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: peak_memory OUT PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execv(argv[2], argv + 2);
        _exit(127);
    }
    if (pid < 0)
        return 1;
    long peak = -1;
    bool started = false;
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, 0) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status))
            break;
        int signal = WSTOPSIG(status);
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            peak = StatusKilobytes(std::to_string(pid), "VmHWM:");
            signal = 0;
        } else if (!started && signal == SIGTRAP) {
            // The stop after exec: from here on it stops only at its exit. Should this program
            // be killed, the traced one goes with it.
            ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
            started = true;
            signal = 0;
        }
        // Any other signal is the program's own: passed on.
        ptrace(PTRACE_CONT, pid, nullptr, signal);
    }
    std::ofstream(argv[1]) << peak << "\n";
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
