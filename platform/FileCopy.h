// Copying files.
#pragma once

#include "framework/Types.h"

// Copies the bytes of `source` to `destination` through a temporary file in the destination's
// folder that is then renamed over it: the replacement is atomic, a symbolic link at the
// destination is replaced rather than followed, and a destination that is the source file
// itself is refused. The copy's permission bits are the source's without set-user-id,
// set-group-id and sticky, less the umask. With bFailIfExists, an existing destination is
// refused. FALSE on any failure, with nothing left behind.
BOOL CopyFileA(const char* source, const char* destination, BOOL bFailIfExists);

// What is at a path, its links followed: FILE_ATTRIBUTE_DIRECTORY for a folder,
// FILE_ATTRIBUTE_NORMAL for anything else, INVALID_FILE_ATTRIBUTES when nothing is there.
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
DWORD GetFileAttributesA(const char* lpFileName);

// One file that a process has loaded, and where it can be read.
struct LOADEDFILE {
    DWORD dwProcessId = 0;
    const char* lpPath = nullptr; // as the process names it
    // One mapping of the file in the process; both 0 when none is known.
    ULONGLONG ullMapStart = 0;
    ULONGLONG ullMapEnd = 0;
    // Its identity, as the kernel reports it for the mapping (see GetFileIdentity).
    ULONGLONG ullDevice = 0;
    ULONGLONG ullInode = 0;
};

// Copies pFiles[iFile] as CopyFileA does, reading it as its process sees it: through the
// process's own mapping of it where the system allows that (it takes root), else through the
// process's root directory, else at its path; and only a file with the loaded file's identity,
// so that a process in another mount namespace (a container) gives its own file, never
// another one of that name. A file that was deleted since it was loaded is copied through its
// mapping. Copying every file of a process into one folder must not destroy one of them with
// another (where nothing locks a loaded file), so a destination that is any of the nFiles
// files is never replaced.
BOOL CopyLoadedFile(const LOADEDFILE* pFiles, DWORD nFiles, DWORD iFile, const char* destination,
                    BOOL bFailIfExists);
