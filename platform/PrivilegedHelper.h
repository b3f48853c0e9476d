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
// running the program elevated, and asking for it restarts the program so (Restarted), the
// system asking for consent.
#pragma once

#include "framework/Types.h"

// What became of asking for the helper.
enum class HelperStart {
    Started,       // it runs: every process can be read
    Asking,        // the desktop's authentication dialog is open: the answer comes later
    Cancelled,     // the user dismissed the authentication dialog
    NotAuthorised, // polkit said no: wrong passwords, or not in a local, active session
    NoAgent,       // no authentication agent runs in the session to ask for a password
    NoPkexec,      // pkexec is not installed
    Failed,        // the helper did not start, or did not answer as it should
    Restarted,     // (Windows) the program runs elevated now, in this one's place: it ends
};

// Whether a helper could be asked for here: the helper program is installed (where pkexec
// is missing, asking says so); on Windows, always.
BOOL CanStartPrivilegedHelper();
// Asks pkexec for the helper (GetPrivilegedHelperPath) without waiting: Asking while the
// desktop's authentication dialog is open, which may be for minutes. Its answer is due once
// GetPrivilegedHelperStartSocket is readable, and FinishPrivilegedHelperStart takes it. One
// request at a time: Asking again while one is open. A helper that runs already is kept.
HelperStart BeginPrivilegedHelperStart();
// The descriptor that becomes readable when the open request has its answer; -1 when none
// is open.
int GetPrivilegedHelperStartSocket();
// What became of the open request (waiting for it if its answer is not there yet); what
// pkexec said of a refusal is passed on to standard error.
HelperStart FinishPrivilegedHelperStart();
// Withdraws the open request: pkexec is ended, and the desktop closes its dialog.
void CancelPrivilegedHelperStart();
// Begins and finishes: waits as long as the authentication dialog is open. For a caller that
// has no window to keep answering.
HelperStart StartPrivilegedHelper();
// Whether a helper answers now. One that has ended, or broke the protocol, is noticed at the
// next request, or by whoever watches its socket, and stopped.
BOOL IsPrivilegedHelperRunning();
// Lets the helper go (it exits when its socket closes) and waits, briefly, to reap it.
void StopPrivilegedHelper();

#include "SystemPrivilegedHelper.h"
