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

// What the system tells of one loaded file besides its path: its mapping (its identity where
// that costs nothing), whether it was deleted since (LOADEDFILE's fields but the first two,
// which are left as they were). FALSE for a token the handle did not give.
BOOL GetLoadedFileInfo(HANDLE hProcess, HMODULE hModule, LOADEDFILE* lpFile);

// Whether EnumProcessModules left files of the process out: it maps more than a list holds
// (LOADEDFILES_MAX_BYTES). Never on Windows, where the snapshot keeps to the bound itself.
BOOL IsModuleListCut(HANDLE hProcess);

// When the process started, which tells it apart from a later process with the same id: on
// Linux field 22 of /proc/<id>/stat (clock ticks after boot), on a terminate handle confirmed
// to be that handle's process; on Windows its creation time. FALSE when it cannot be read.
BOOL GetProcessTimes(HANDLE hProcess, ULONGLONG* lpCreationTime);

// Whether the file at the loaded file's path, as its process sees it, is still the file it
// mapped: on Linux the path as the process names it, resolved inside its root with no final
// link followed, and the file there held against the mapping's own; on Windows always (a
// loaded file is locked).
BOOL IsLoadedFileAtItsPath(const LOADEDFILE& file);

// Whether `identity` (as GetFileIdentity gives it) is the loaded file `file` (on Linux its
// mapping's identity in maps): the same identity in maps and, where the system shows the
// mapped file's own identity (to root), the same own identity; never on the inode alone, and
// never for a mapping without an identity. On Windows, whose snapshot takes no identity, the
// file its path names (a loaded file is locked).
BOOL IsMappedFile(const LOADEDFILE& file, const FILEIDENTITY& identity);
