/*
 * Starts child processes, watches them through /proc and waitid, and reaps them, with helpers for
 * temporary folders and for running code in a forked copy. A positive m_pid means a child still to
 * be reaped, and Wait ends that state, so the destructor kills only what nobody has waited for.
 * The waiting functions poll against a steady-clock deadline and look without reaping, which
 * leaves the wait status for Wait.
 */
#include "tests/support/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <grp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h> // environ

namespace {
// argv as the null-terminated array exec takes; it points into the strings.
std::vector<char*> Arguments(std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    return args;
}
} // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv) {
    std::vector<char*> args = Arguments(argv);
    // posix_spawn returns its error number rather than -1, so anything but 0 is a failure.
    if (posix_spawn(&m_pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        throw std::runtime_error("cannot start " + argv[0]);
}

ChildProcess::ChildProcess(std::vector<std::string> argv, const std::function<bool()>& setUp) {
    std::vector<char*> args = Arguments(argv);
    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error("cannot start " + argv[0]);
    if (m_pid == 0) {
        // The child leaves by _exit, because exit would run the exit handlers and flush the stream
        // buffers that fork copied from the parent.
        if (!setUp())
            _exit(126);
        execv(args[0], args.data());
        _exit(127);
    }
}

ChildProcess::~ChildProcess() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        Wait();
    }
}

bool ChildProcess::WaitForMapping(const std::string& suffix) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        siginfo_t info{};
        // With WNOHANG the call also returns 0 when nothing has ended, and si_pid then stays 0,
        // hence the second test. WNOWAIT leaves the status for Wait.
        if (waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == m_pid)
            return false; // ended (and left for Wait to reap)
        std::ifstream maps("/proc/" + std::to_string(m_pid) + "/maps");
        // The path ends its line, so "/libupdated.so" does not match a mapping listed as
        // "/libupdated.so (deleted)".
        for (std::string line; std::getline(maps, line);)
            if (line.size() >= suffix.size() &&
                line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool ChildProcess::WaitForMainThreadToExit() const {
    const std::string exe = "/proc/" + std::to_string(m_pid) + "/exe";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == m_pid)
            return false; // the whole process ended
        char target[8];
        // Only the error matters, so a truncated target is fine. The link is gone once the main
        // thread has exited, while waitid reports nothing as long as another thread lives.
        if (readlink(exe.c_str(), target, sizeof target) < 0 && errno == ENOENT)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

int ChildProcess::Wait() {
    if (m_pid <= 0)
        return -1;
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Forgetting the pid keeps the destructor from signalling a number the kernel may have given
    // to another process.
    m_pid = -1;
    return status;
}

int CountProcessesOf(const std::string& program) {
    int running = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code error;
        // Entries that are no process, or whose link cannot be read, give an empty path and an
        // error instead of an exception, so they add nothing.
        running += std::filesystem::read_symlink(entry.path() / "exe", error) == program;
    }
    return running;
}

bool WaitForProcessesOf(const std::string& program, int count) {
    const auto patience = std::chrono::seconds(30);
    auto deadline = std::chrono::steady_clock::now() + patience;
    int closest = -1; // the distance to the goal last seen
    while (std::chrono::steady_clock::now() < deadline) {
        const int running = CountProcessesOf(program);
        // With 20 running, a count of 50 is 30 away and a count of 0 is 20 away.
        const int distance = count > 0 ? count - running : running;
        if (distance <= 0)
            return true;
        // Only a new minimum renews the deadline: after distances 30 and 25, a 27 does not.
        if (closest < 0 || distance < closest) {
            closest = distance;
            deadline = std::chrono::steady_clock::now() + patience;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

namespace {
std::string Resolved(const char* path) {
    char buffer[PATH_MAX];
    return realpath(path, buffer) ? std::string(buffer) : std::string(path);
}
} // namespace

std::string TestProgramPath() { return Resolved(KOVALIN_TESTPROG_PATH); }
std::string TestLibraryPath() { return Resolved(KOVALIN_TESTLIB_PATH); }

TempDir::TempDir() {
    std::string pattern = std::filesystem::temp_directory_path() / "kovalin-test-XXXXXX";
    // mkdtemp writes the name it chose over the X's in pattern itself.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// The folder is declared before both paths, so it exists when they are built from it; the member
// order must stay.
PrivateTestProgram::PrivateTestProgram()
    : program(folder.path + "/kovalin_testprog"), library(folder.path + "/libkovalin_testlib.so") {
    std::filesystem::copy_file(TestProgramPath(), program);
    std::filesystem::copy_file(TestLibraryPath(), library);
}

int InChildStatus(const std::function<int()>& act) {
    const pid_t pid = fork();
    if (pid == 0)
        _exit(act());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return status;
}

int InChild(const std::function<int()>& act) {
    const int status = InChildStatus(act);
    // Only the low eight bits of the result survive: an act returning -1 gives 255, while death by
    // a signal gives -1.
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool BecomeNobody() {
    // The user id goes last, since giving up root first would take away the right to change the
    // groups.
    return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}
