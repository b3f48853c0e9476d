// One file that a process has loaded, as the layer under the snapshot knows it: the snapshot's
// ModuleRecord names it for the program, the system's HMODULE for one process handle, and this
// record carries it between the two (what the system tells besides the path, and where a copy
// reads it from).
#pragma once

#include "framework/Types.h"

#include <cstddef>

// One mapping of a loaded file in its process: where it is and which file it maps.
struct MAPPING {
    // [ullStart, ullEnd): through this range the file can be read as the process sees it, even
    // once deleted; both 0 when none is known. (Windows reads a file at its path: its start is
    // the module's base, its end is not read.)
    ULONGLONG ullStart = 0;
    ULONGLONG ullEnd = 0;
    // Which file it is (FILEIDENTITY's first two): both 0 when the system shows none, or it has
    // not been taken (Windows takes it only when a command asks, GetLoadedFileIdentity).
    ULONGLONG ullDevice = 0;
    ULONGLONG ullInode = 0;

    bool HasRange() const { return ullEnd > ullStart; }
    bool HasIdentity() const { return ullDevice != 0 || ullInode != 0; }
    // The same identity (never that of a mapping without one).
    bool IsSameFile(ULONGLONG ullOtherDevice, ULONGLONG ullOtherInode) const {
        return HasIdentity() && ullDevice == ullOtherDevice && ullInode == ullOtherInode;
    }
    friend bool operator==(const MAPPING&, const MAPPING&) = default;
};

struct LOADEDFILE {
    DWORD dwProcessId = 0;
    const char* lpPath = nullptr; // as the process names it
    MAPPING mapping;
    // The file was deleted, or replaced by a rename, since it was loaded. Never on Windows,
    // which locks a loaded file, nor for code loaded from memory, which no file on disk holds.
    BOOL bDeleted = FALSE;
};

// What one process's list of loaded files may cost, whatever the process maps: past it the list
// is cut (and says so), so that no process can swell a snapshot, the privileged helper or the
// command line. A file costs about LOADEDFILE_RECORD_BYTES and its path and name; a process of
// the system loads a few hundred files at most, well under a megabyte.
constexpr std::size_t LOADEDFILE_RECORD_BYTES = 128;
constexpr std::size_t LOADEDFILES_MAX_BYTES = std::size_t{16} << 20;
// What a whole snapshot's lists may cost: past it the largest lists are cut further.
constexpr std::size_t SNAPSHOT_MAX_BYTES = std::size_t{256} << 20;

constexpr std::size_t LoadedFileCost(std::size_t nPathLength, std::size_t nNameLength) {
    return LOADEDFILE_RECORD_BYTES + nPathLength + nNameLength;
}
