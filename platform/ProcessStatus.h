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

// The account that reads every process (IsUserAnAdmin), as a user is told to run the program:
// root on Linux, an administrator on Windows.
enum class AdminAccount { Root, Administrator };
AdminAccount GetAdminAccount();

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

// Whether `file` (as GetFileIdentity gives it) is the loaded file `mapping` of the process
// (on Linux its mapping's range and its identity in maps): the same identity in maps and,
// where the system shows the mapped file's own identity (to root), the same own identity;
// never on the inode alone, and never for a mapping without an identity. On Windows, whose
// snapshot takes no identity, the file its path names (a loaded file is locked).
BOOL IsMappedFile(DWORD dwProcessId, const LOADEDFILE& mapping, const FILEIDENTITY& file);
