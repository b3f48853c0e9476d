// The built kovalin-helper on one end of a socket pair (its standard input and output), as
// pkexec would start it: run as this process's user (root, where a test needs it).
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

struct RunningHelper {
    // `wrapper`: a program (and its arguments) that runs the helper, as a benchmark measures it.
    explicit RunningHelper(std::vector<std::string> wrapper = {});
    ~RunningHelper(); // kills and reaps it unless the window's client has taken it over
    RunningHelper(const RunningHelper&) = delete;
    RunningHelper& operator=(const RunningHelper&) = delete;
    // Hands the socket to the window's client, which then asks the helper (and reaps it).
    bool Connect();

    int fd = -1; // the window's end
    pid_t pid = -1;
};

// The window's client lets its helper go at the end of a test, so that no other test reads
// through it.
struct ClientGuard {
    ~ClientGuard();
};
