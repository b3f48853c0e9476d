// The process interface the snapshot is written against, provided over /proc.
//
// A query handle is the open /proc/<id> directory: every later read of that process goes
// through it, so a process id that is reused meanwhile cannot mix two processes. A terminate
// handle is a pidfd, for the same reason.
#pragma once

#include "framework/Types.h"

#include <climits>
#include <string>

using HANDLE = struct ProcessHandle*;
using HMODULE = struct LoadedFile*; // a token for one loaded file of one handle

constexpr DWORD PROCESS_TERMINATE = 0x0001;
constexpr DWORD PROCESS_VM_READ = 0x0010;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;

// A full Linux path fits; nothing is cut.
constexpr DWORD MAX_PATH_BYTES = PATH_MAX;

// Writes up to cb / sizeof(DWORD) process ids, ascending, and the bytes written to
// *pcbReturned. Threads are not processes. FALSE when the process root cannot be read.
BOOL EnumProcesses(DWORD* pProcessIds, DWORD cb, DWORD* pcbReturned);

// With PROCESS_TERMINATE: a handle only when the process exists and may be signalled.
// Otherwise a handle for reading the process's loaded files. Null on failure.
HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);

// The process's loaded files: its executable first, then every other file with an executable
// mapping, in address order of its first one. Writes up to cb / sizeof(HMODULE) tokens and the
// bytes all of them would take to *lpcbNeeded. FALSE for a null handle, kernel threads,
// zombies, and processes whose executable or mappings cannot be read.
BOOL EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb, DWORD* lpcbNeeded);

// The file's path as the kernel reports it (a " (deleted)" suffix included, the kernel's
// escape for a newline decoded), NUL-terminated in nSize bytes. Returns its length, 0 on
// failure.
DWORD GetModuleFileNameExA(HANDLE hProcess, HMODULE hModule, char* lpFilename, DWORD nSize);

// Sends SIGKILL: the process ends at once. Linux cannot impose an exit status, so
// uExitCode is not what the process's parent sees.
BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);

BOOL CloseHandle(HANDLE hObject);

// The directory that is read for processes: "/proc", unless a test lays out its own tree.
void SetProcessRoot(const std::string& root);
const std::string& GetProcessRoot();
