// Copying the files a process has loaded, on Windows.
#pragma once

#include "framework/Types.h"

// One file that a process has loaded.
struct LOADEDFILE {
    DWORD dwProcessId = 0;
    const char* lpPath = nullptr; // as the system names it
    // Linux reads a file through its process's mapping; Windows has none to read through.
    ULONGLONG ullMapStart = 0;
    ULONGLONG ullMapEnd = 0;
    // Its identity (GetFileIdentity: the volume's serial number and the file's index); both 0
    // when it is not known yet.
    ULONGLONG ullDevice = 0;
    ULONGLONG ullInode = 0;
};

// The loaded file's identity: the one the snapshot took, else (Windows takes none then: see
// LOADEDFILEINFO) GetFileIdentity's of its path. FALSE when neither can be had.
BOOL GetLoadedFileIdentity(const LOADEDFILE* pFile, ULONGLONG* pullDevice, ULONGLONG* pullInode);

// Copies pFiles[iFile] to `destination` (CopyFileW, at any length: both paths are taken in the
// \\?\ form), replacing an existing file unless bFailIfExists. Copying every file of a process
// into one folder must not destroy one of them with another: a destination that is any of the
// nFiles files is never replaced (Windows locks a loaded file against writing, but not every
// file of the list need still be loaded). FALSE on any failure.
BOOL CopyLoadedFile(const LOADEDFILE* pFiles, DWORD nFiles, DWORD iFile, const char* destination,
                    BOOL bFailIfExists);
