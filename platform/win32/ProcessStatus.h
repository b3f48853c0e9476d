// The process interface the snapshot is written against, on Windows: the system's own
// process-status calls (EnumProcesses, OpenProcess, TerminateProcess, WaitForSingleObject,
// CloseHandle are the SDK's), with the few that must give more than the system's do.
#pragma once

#include "framework/Types.h"

#include <psapi.h>

// The process's modules, of either bitness, its executable first. The system's
// EnumProcessModules lists only the modules of the caller's bitness, so a 64-bit Kovalin would
// see no more of a 32-bit process than its 64-bit loader: this one lists them all
// (EnumProcessModulesEx, LIST_MODULES_ALL). Writes up to cb / sizeof(HMODULE) handles and the
// bytes all of them take to *lpcbNeeded: when that is more than cb, call again with a buffer
// that size. FALSE when the process's modules cannot be read.
#undef EnumProcessModules
BOOL EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb, DWORD* lpcbNeeded);

// The module's full path in UTF-8 (the program's texts), NUL-terminated in nSize bytes, at any
// length: its length, 0 on failure, and nSize when the path did not fit and was cut (call
// again with a larger buffer). The system's A function writes the ANSI code page and cuts a
// long path without saying so.
#undef GetModuleFileNameExA
DWORD GetModuleFileNameExA(HANDLE hProcess, HMODULE hModule, char* lpFilename, DWORD nSize);

// When the process started (100-nanosecond intervals since 1601, as a FILETIME counts them),
// which tells it apart from a later process given the same id. FALSE when it cannot be read.
BOOL GetProcessTimes(HANDLE hProcess, ULONGLONG* lpCreationTime);

// The identity of the module's file (see GetFileIdentity): which file on disk it is, whatever
// its path spells. FALSE when the file cannot be opened.
BOOL GetModuleFileIdentity(HANDLE hProcess, HMODULE hModule, ULONGLONG* pullVolume,
                           ULONGLONG* pullFileIndex);

// What the program knows of a loaded file besides its path: the same record on every
// platform, each filling what it has cheaply. Windows has no mapping to read a file through
// and locks a loaded file; and a file's identity costs an open of the file, which for every
// module of every process would make a snapshot three times as slow: it is taken when a
// command asks whether two files are one (GetModuleFileIdentity, GetFileIdentity).
struct LOADEDFILEINFO {
    ULONGLONG ullMapStart = 0; // the module's image (its handle); its end is not read
    ULONGLONG ullMapEnd = 0;
    ULONGLONG ullDevice = 0; // the identity: 0 and 0, not taken here
    ULONGLONG ullInode = 0;
    BOOL bDeleted = FALSE; // never deleted or replaced: Windows locks a loaded file
};
BOOL GetLoadedFileInfo(HANDLE hProcess, HMODULE hModule, LOADEDFILEINFO* lpInfo);

// The identity of the file at lpPath as the process sees it: on Windows, every process sees
// the same files, so it is GetFileIdentity's.
BOOL GetProcessFileIdentity(DWORD dwProcessId, const char* lpPath, ULONGLONG* pullDevice,
                            ULONGLONG* pullInode);
