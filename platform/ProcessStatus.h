// The process interface the snapshot is written against: the system's process-status calls
// (EnumProcesses, OpenProcess, EnumProcessModules, GetModuleFileNameExA, TerminateProcess,
// WaitForSingleObject, CloseHandle), declared for this platform by its SystemProcessStatus.h
// (platform/linux/ over /proc, platform/win32/ the SDK's own, the build puts one on the include
// path); and the few calls every platform provides beside them.
#pragma once

#include "framework/Types.h"
#include "platform/FileIdentity.h"
#include "platform/LoadedFile.h"

#include "SystemProcessStatus.h"

// What the system tells of one loaded file besides its path: its mapping, its identity where
// that costs nothing, whether it was deleted since (LOADEDFILE's fields but the first two,
// which are left as they were). FALSE for a token the handle did not give.
BOOL GetLoadedFileInfo(HANDLE hProcess, HMODULE hModule, LOADEDFILE* lpFile);

// When the process started, which tells it apart from a later process with the same id: on
// Linux field 22 of /proc/<id>/stat (clock ticks after boot), on a terminate handle confirmed
// to be that handle's process; on Windows its creation time. FALSE when it cannot be read.
BOOL GetProcessTimes(HANDLE hProcess, ULONGLONG* lpCreationTime);

// The identity (as GetFileIdentity gives it) of the file at the absolute path lpPath as the
// process sees it: on Linux the file OpenProcessFile opens there (of a file that exists there
// but may not be read, stat's identity); on Windows every process sees the same files. FALSE
// when there is no such regular file.
BOOL GetProcessFileIdentity(DWORD dwProcessId, const char* lpPath, FILEIDENTITY* pIdentity);

// The own identity (FILEIDENTITY's) of the file that the process maps at [ullMapStart,
// ullMapEnd), through that mapping's link. FALSE when it cannot be read: the mapping is gone,
// the caller may not follow the link (it takes root), or the system has no such link
// (Windows).
BOOL GetMappedFileIdentity(DWORD dwProcessId, ULONGLONG ullMapStart, ULONGLONG ullMapEnd,
                           ULONGLONG* pullDevice, ULONGLONG* pullInode);

// The loaded file's identity: the one the snapshot took; else, where the system locks a
// loaded file (Windows, whose snapshot takes none), that of the file its path names. FALSE
// when neither can be had: on Linux a path may meanwhile name another file than the one the
// process mapped.
BOOL GetLoadedFileIdentity(const LOADEDFILE* pFile, ULONGLONG* pullDevice, ULONGLONG* pullInode);
