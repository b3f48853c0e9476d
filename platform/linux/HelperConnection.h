// The one privileged helper this process talks to: started, connected and stopped in
// PrivilegedHelper.cpp, asked in HelperClient.cpp.
#pragma once

#include "platform/linux/HelperProtocol.h"

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

struct HelperConnection {
    int fd = -1;
    pid_t pid = 0; // a child of ours, reaped once it has gone; 0: not ours to reap
    // A snapshot's answer that is still coming: its processes are read as they are wanted.
    std::optional<HelperSnapshotReader> snapshot;
};

HelperConnection& TheHelper();

// One message from the helper into `message` (at most `capacity` bytes), and the descriptors
// it carries into `fds` (closed when null). FALSE at the end of the socket, on an error, or
// for a message that did not fit.
bool ReceiveFromHelper(int fd, std::string& message, std::size_t capacity, std::vector<int>* fds);
