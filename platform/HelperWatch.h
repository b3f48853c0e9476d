// Noticing that the privileged helper has gone while a window shows what it read.
#pragma once

#include "framework/Types.h"

class CWnd;

// While the helper runs, looks at its socket now and then (between requests, which all come
// from the window's thread); once it has ended or broken the protocol, stops it and sends
// pWnd the command nID. Replaces any earlier watch.
void WatchPrivilegedHelper(CWnd* pWnd, UINT nID);
// Ends the watch (the window goes).
void StopWatchingPrivilegedHelper();

// Once the request BeginPrivilegedHelperStart left open has its answer, sends pWnd the command
// nID, from the event loop: the window keeps answering while the desktop asks for the
// password. FinishPrivilegedHelperStart then says what the answer was. Replaces any earlier
// wait.
void AwaitPrivilegedHelperStart(CWnd* pWnd, UINT nID);
// Ends the wait, and withdraws the request if it is still open (the window goes).
void StopAwaitingPrivilegedHelperStart();
