// The process-status calls that Windows' SDK declares, provided over /proc (included by
// platform/ProcessStatus.h).
//
// A query handle is the open /proc/<id> directory: every later read of that process goes
// through it, so a process id that is reused meanwhile cannot mix two processes. A terminate
// handle is a pidfd, for the same reason.
#pragma once

#include "framework/Types.h"

#include <string>

using HANDLE = struct ProcessHandle*;
using HMODULE = struct ModuleToken*; // a token for one loaded file of one handle

constexpr DWORD PROCESS_TERMINATE = 0x0001;
constexpr DWORD PROCESS_VM_READ = 0x0010;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
constexpr DWORD SYNCHRONIZE = 0x00100000;

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// Writes up to cb / sizeof(DWORD) process ids, ascending, and the bytes written to
// *pcbReturned. Threads are not processes. A buffer that came back full may have been too
// small: call again with a larger one. FALSE when the process root cannot be read.
BOOL EnumProcesses(DWORD* pProcessIds, DWORD cb, DWORD* pcbReturned);

// With PROCESS_TERMINATE or SYNCHRONIZE: a handle (a pidfd) only when the process exists, may
// be signalled, and is the process that the id names in the process root (GetProcessRoot),
// which may belong to another pid namespace than this process. Otherwise a handle for reading
// the process's loaded files. Null on failure.
HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);

// The process's loaded files: its executable first, then every other file with an executable
// mapping (code loaded from memory too), in address order of its first one; no more than a
// list holds (IsModuleListCut). The list is read at the first call on a handle; a call again
// (with a larger buffer) gives the same. Writes up to cb / sizeof(HMODULE) tokens and the
// bytes all of them take to *lpcbNeeded: when that is more than cb, call again with a buffer
// that size. A process whose main thread has exited is read through a live thread. FALSE for
// a null handle, kernel threads, zombies, and processes whose executable or mappings cannot
// be read.
BOOL EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb, DWORD* lpcbNeeded);

// Why the last call above failed, where a caller acts on it: ERROR_ACCESS_DENIED when the
// process is another user's (its loaded files are not ours to read); 0 for any other reason
// (a kernel thread, a zombie, a process that has ended).
constexpr DWORD ERROR_ACCESS_DENIED = 5;
DWORD GetLastError();
void SetLastError(DWORD dwErrCode);

// The file's path as the kernel reports it (a " (deleted)" suffix included, the kernel's
// escape for a newline decoded), NUL-terminated in nSize bytes. Returns its length, 0 on
// failure, and nSize when the path did not fit and was cut: call again with a larger buffer.
DWORD GetModuleFileNameExA(HANDLE hProcess, HMODULE hModule, char* lpFilename, DWORD nSize);

// Sends SIGKILL: the process ends at once. Linux cannot impose an exit status, so
// uExitCode is not what the process's parent sees.
BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);

// On a terminate handle: waits until the process has ended, at most dwMilliseconds.
// WAIT_OBJECT_0 once it has, WAIT_TIMEOUT, or WAIT_FAILED for any other handle.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

BOOL CloseHandle(HANDLE hObject);

// Whether this process has the privileges that read every process (it runs as root): then
// nothing is hidden from it that another program could show.
BOOL IsUserAnAdmin();

// The directory that is read for processes: "/proc", unless a test lays out its own tree.
void SetProcessRoot(const std::string& root);
const std::string& GetProcessRoot();
