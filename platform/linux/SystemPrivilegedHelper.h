// The privileged helper's socket and requests, on Linux (included by
// platform/PrivilegedHelper.h).
#pragma once

#include "framework/Types.h"
#include "platform/FileCopy.h"
#include "platform/LoadedFile.h"
#include "platform/linux/LoadedFileList.h"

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

// The requests, for the process-status interface and the copy (HelperClient.cpp). Each is
// FALSE when no helper runs, or it has gone (it is then stopped): the caller then reads /proc
// itself. An answer that says the request was refused is TRUE with the refusal in *pbRefused.

// Asks for every process: their ids (ascending) at once, and *pbListed FALSE when the helper
// could not read the process list itself. The processes follow, in the ids' order, each from
// HelperNextProcess while the helper reads the later ones. Any other request first reads
// (and drops) what is left of them.
BOOL HelperBeginSnapshot(std::vector<DWORD>& ids, BOOL* pbListed);
// The next process of the snapshot begun: 1, 0 when none is left to read, -1 when the helper
// has gone or broke the protocol (it is then stopped).
int HelperNextProcess(ProcessFiles& process);
BOOL HelperLoadedFiles(DWORD dwProcessId, ProcessFiles& process, BOOL* pbRefused);
// *pnStatus: CProcessTools::TerminateProcessById's (0 once the process was ended and waited
// for, -1, or -2 when the id names another process now).
BOOL HelperEndProcess(DWORD dwProcessId, ULONGLONG ullStartTime, int* pnStatus);
// A descriptor open for reading on the loaded file with that mapping (*pFd, or -1 and the
// reason in *pWhy).
BOOL HelperOpenFile(DWORD dwProcessId, const MAPPING& mapping, int* pFd, CopyResult* pWhy);
// The own identity of the file the process maps at the mapping's range (*pbKnown FALSE when
// it cannot be had).
BOOL HelperMappedFileIdentity(DWORD dwProcessId, const MAPPING& mapping, BOOL* pbKnown,
                              ULONGLONG* pullDevice, ULONGLONG* pullInode);
// Whether the file at the path the loaded file with that mapping was loaded from is still it
// (IsLoadedFileAtItsPath), in *pbThere.
BOOL HelperIsFileAtItsPath(DWORD dwProcessId, const MAPPING& mapping, BOOL* pbThere);
