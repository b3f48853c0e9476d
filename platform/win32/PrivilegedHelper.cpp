#include "platform/PrivilegedHelper.h"
#include "platform/HelperWatch.h"

// Windows has no helper to start: a user who wants every process runs the program as an
// administrator (IsUserAnAdmin), and an unelevated one sees the processes that are theirs.
BOOL CanStartPrivilegedHelper() { return FALSE; }

HelperStart BeginPrivilegedHelperStart() { return HelperStart::Failed; }

int GetPrivilegedHelperStartSocket() { return -1; }

HelperStart FinishPrivilegedHelperStart() { return HelperStart::Failed; }

void CancelPrivilegedHelperStart() {}

HelperStart StartPrivilegedHelper() { return HelperStart::Failed; }

BOOL IsPrivilegedHelperRunning() { return FALSE; }

void StopPrivilegedHelper() {}

void WatchPrivilegedHelper(CWnd* /*pWnd*/, UINT /*nID*/) {}

void StopWatchingPrivilegedHelper() {}

void AwaitPrivilegedHelperStart(CWnd* /*pWnd*/, UINT /*nID*/) {}

void StopAwaitingPrivilegedHelperStart() {}
