// The process-status calls on Windows (included by platform/ProcessStatus.h): the SDK's own
// (EnumProcesses, OpenProcess, TerminateProcess, WaitForSingleObject, CloseHandle), with the
// two that must give more than the system's do.
#pragma once

#include "framework/Types.h"

#include <psapi.h>

// Whether the program runs elevated (its token's Administrators group is enabled), and so
// reads every process: the shell's IsUserAnAdmin, asked of the token here so that the shell
// is not loaded with the program for this one question.
BOOL IsUserAnAdmin();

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
// long path without saying so. The path is the file mapped at the module's address, read in one
// request, where the system's walks the process's loader list for every module; but the
// loader's name, as the system's gives it, where the mapping's is another drive's spelling of
// it (a subst or network drive, Wine's own DLLs on the host's drive).
#undef GetModuleFileNameExA
DWORD GetModuleFileNameExA(HANDLE hProcess, HMODULE hModule, char* lpFilename, DWORD nSize);

struct LOADEDFILE;
// The loaded file's identity: the one the snapshot took, else (a snapshot takes none on
// Windows: GetLoadedFileInfo) that of the file its path names, which a loaded file's lock
// keeps the same. FALSE when neither can be had.
BOOL GetLoadedFileIdentity(const LOADEDFILE* pFile, ULONGLONG* pullDevice, ULONGLONG* pullInode);
