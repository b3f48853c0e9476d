// A real process that a test starts and ends by its pid.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> argv);
    // Runs `setUp` in the new process before it runs the program (argv[0], not searched for):
    // a change of folder, of namespace. It runs in a copy of a process that may have threads,
    // so only simple calls belong in it. A failed setUp ends the process with status 126.
    ChildProcess(std::vector<std::string> argv, const std::function<bool()>& setUp);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess(); // kills and reaps it if it still runs

    pid_t pid() const { return m_pid; }
    // Waits (up to a few seconds) until the process has mapped a file whose path ends with
    // `suffix`; false when it did not, or when it ended first.
    bool WaitForMapping(const std::string& suffix) const;
    // Waits (up to a few seconds) until the process's main thread has exited and another one
    // lives on (the test program's --exit-main-thread); false when the process ended first.
    bool WaitForMainThreadToExit() const;
    // Reaps the process; its wait status, or -1 when it was already reaped.
    int Wait();
    bool Running() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

// How many processes run `program` (ended ones no longer count, reaped or not).
int CountProcessesOf(const std::string& program);
// Waits until at least `count` processes run `program`, or with 0 until none does; false when
// their number stopped moving that way for half a minute. A crowd started from a sanitized
// program on a busy machine takes more than a minute to fork: slow is not stuck.
bool WaitForProcessesOf(const std::string& program, int count);

// The test program and library that the build makes, with every link resolved, as the
// kernel reports them.
std::string TestProgramPath();
std::string TestLibraryPath();

// A temporary folder, removed with everything in it.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;
};

// A copy of the test program and its library in a folder of its own, so that no other
// process has loaded these very files.
struct PrivateTestProgram {
    PrivateTestProgram();
    TempDir folder;
    std::string program;
    std::string library;
};

// Runs `act` in a copy of this process (so that what it gives up stays given up there) and
// returns its wait status, or -1 when it could not be run.
int InChildStatus(const std::function<int()>& act);
// The same, for its exit status: -1 when it did not exit.
int InChild(const std::function<int()>& act);
// Becomes the user nobody (and its group, and no other): for a child that is to see what a user
// without privileges sees.
bool BecomeNobody();
