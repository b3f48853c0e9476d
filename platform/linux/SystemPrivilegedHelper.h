// The privileged helper's socket and requests, on Linux (included by
// platform/PrivilegedHelper.h).
#pragma once

#include "framework/Types.h"
#include "platform/FileCopy.h"
#include "platform/FileIdentity.h"
#include "platform/HelperProtocol.h"

#include <string>
#include <vector>

// Uses a helper that is already running: `fd` is this side of its socket (a SOCK_SEQPACKET
// pair; taken over), `pid` its process, a child of ours reaped once it has gone (0: not
// ours to reap). What StartPrivilegedHelper does once pkexec runs the helper; tests start the
// helper themselves. FALSE, and the socket closed, unless it greets us as the protocol says.
BOOL ConnectPrivilegedHelper(int fd, int pid);
// The helper's socket, to watch for its end (readable at EOF); -1 while none runs.
int GetPrivilegedHelperSocket();
// The helper program: in the package's libexec folder beside the program's own folder, or,
// in a build tree, in the helper folder beside it.
std::string GetPrivilegedHelperPath();

// The requests, for the process-status interface and the copy. Each is FALSE when no helper
// runs, or it has gone (it is then stopped): the caller then reads /proc itself. An answer
// that says the request was refused is TRUE with the refusal in *pbRefused.

// Every process, ascending by id; *pbListed is FALSE when the helper could not read the
// process list itself.
BOOL HelperTakeSnapshot(std::vector<PROCESSFILES>& processes, BOOL* pbListed);
BOOL HelperLoadedFiles(DWORD dwProcessId, PROCESSFILES& process, BOOL* pbRefused);
// *pnStatus: CProcessTools::TerminateProcessById's (0 once the process was ended and waited
// for, -1, or -2 when the id names another process now).
BOOL HelperEndProcess(DWORD dwProcessId, ULONGLONG ullStartTime, int* pnStatus);
// A descriptor open for reading on the loaded file (*pFd, or -1 and the reason in *pWhy).
BOOL HelperOpenFile(DWORD dwProcessId, const LOADEDFILE& mapping, int* pFd, CopyResult* pWhy);
BOOL HelperMappedFileIdentity(DWORD dwProcessId, ULONGLONG ullMapStart, ULONGLONG ullMapEnd,
                              BOOL* pbKnown, ULONGLONG* pullDevice, ULONGLONG* pullInode);
BOOL HelperFileIdentity(DWORD dwProcessId, const char* lpPath, BOOL* pbKnown,
                        FILEIDENTITY* pIdentity);
