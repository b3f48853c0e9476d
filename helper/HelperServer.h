// The privileged helper's side of its protocol (platform/linux/HelperProtocol.h): what it
// answers, and the loop that answers the window until it goes. It runs as root for a user, so
// it is strict: every request is taken apart by ParseHelperRequest and refused unless it has
// exactly a verb's shape; it reads only what a process has loaded, opens a file only through
// the process's own mapping of it, looks a path up only as the process's owner would and says
// of it only whether the mapped file is there, ends only the process that an id and a start
// time name, never writes a file and never runs a program.
#pragma once

#include <string_view>

// Answers one request (a message as it came) on `socket`, in parts. False when the window has
// gone.
bool AnswerHelperRequest(int socket, std::string_view message);

// Greets the window on `fd` (a SOCK_SEQPACKET socket), then answers each request until the
// window closes its end. The exit status: 0 once the window has gone, 1 when the socket
// failed.
int ServeHelperRequests(int fd);
