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
