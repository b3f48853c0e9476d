// One file that a process has loaded, as the layer under the snapshot knows it: the snapshot's
// ModuleRecord names it for the program, the system's HMODULE for one process handle, and this
// record carries it between the two (what the system tells besides the path, and where a copy
// reads it from).
#pragma once

#include "framework/Types.h"

struct LOADEDFILE {
    DWORD dwProcessId = 0;
    const char* lpPath = nullptr; // as the process names it
    // One mapping of the file in the process, [ullMapStart, ullMapEnd), through which it can be
    // read as the process sees it, even once deleted; both 0 when none is known. (Windows reads
    // a file at its path: its start is the module's base, its end is not read.)
    ULONGLONG ullMapStart = 0;
    ULONGLONG ullMapEnd = 0;
    // Which file it is (FILEIDENTITY's first two): both 0 when the system shows none, or it has
    // not been taken (Windows takes it only when a command asks, GetLoadedFileIdentity).
    ULONGLONG ullDevice = 0;
    ULONGLONG ullInode = 0;
    // The file was deleted, or replaced by a rename, since it was loaded. Never on Windows,
    // which locks a loaded file.
    BOOL bDeleted = FALSE;
};
