// Reading every process as a user: the privileged helper, from the window's side.
//
// A desktop program runs as its user, who may not read other users' processes. On request it
// starts kovalin-helper through pkexec, so that the desktop's authentication agent asks for the
// password (polkit action org.kovalin.read-all-processes). The helper runs as root, talks only
// to this process over the socket it inherits and exits when that closes. While it runs, the
// process-status interface (ProcessStatus.h) and the copy (FileCopy.h) ask it what takes
// privilege; the program above them asks as always. Once it has gone, they read /proc again.
//
// What only Linux has of it (the socket, the requests) is in platform/linux/
// SystemPrivilegedHelper.h. On Windows no helper is started: reading every process there is
// running the program as an administrator.
#pragma once

#include "framework/Types.h"

// What became of asking for the helper.
enum class HelperStart {
    Started,   // it runs: every process can be read
    Cancelled, // the user dismissed the desktop's authentication dialog
    Denied,    // polkit did not allow it (or no authentication agent could ask)
    Failed,    // no helper or no pkexec here, or the helper did not answer
};

// Whether a helper could be asked for here: the helper program and pkexec are installed. Where
// they are not (a system without polkit; Windows, where an administrator runs the program
// elevated instead), nothing offers to read every process.
BOOL CanStartPrivilegedHelper();
// Starts the helper (GetPrivilegedHelperPath) through pkexec and waits until it runs or pkexec
// has given up: as long as the desktop's authentication dialog is open. A helper that runs
// already is kept.
HelperStart StartPrivilegedHelper();
// Whether a helper answers now. One that has ended, or broke the protocol, is noticed at the
// next request, or by whoever watches its socket, and stopped.
BOOL IsPrivilegedHelperRunning();
// Lets the helper go (it exits when its socket closes) and waits, briefly, to reap it.
void StopPrivilegedHelper();

#include "SystemPrivilegedHelper.h"
