// Which file a path names, told the way the system tells the files a process has loaded. What
// only one platform has (descriptors on Linux) is in its SystemFileIdentity.h, platform/linux/
// or platform/win32/, which the build puts on the include path.
#pragma once

#include "framework/Types.h"

// A file's identity, told two ways.
struct FILEIDENTITY {
    // Linux: the device (a dev_t) and inode that the kernel reports in maps for a mapping of
    // the file, what each loaded file carries; on most file systems it is what stat reports, on
    // some (btrfs subvolumes, overlayfs) the device, and maybe the inode, differ from stat's.
    // Windows: the serial number of the file's volume and the file's index on it. Either way
    // one file has one identity whatever a path to it spells.
    ULONGLONG ullDevice = 0;
    ULONGLONG ullInode = 0;
    // Linux: the file's own, as stat reports it through a mapping's link (map_files); both 0
    // where the caller may not follow such links (it takes root), and on Windows. maps shows a
    // btrfs file system's one device for all its subvolumes, each numbering its inodes from
    // 256, so two unrelated files can share the identity above: never this one.
    ULONGLONG ullOwnDevice = 0;
    ULONGLONG ullOwnInode = 0;

    bool HasOwn() const { return ullOwnDevice != 0 || ullOwnInode != 0; }
};

// The identity of the file at lpFileName, its links followed. On Linux the file is mapped for
// a moment and the mapping asked; a file that cannot be mapped (not a regular file, not ours
// to read) gets stat's identity and no own one. FALSE when there is no such file, or it may
// not be looked up (errno says which: ENOENT, ENOTDIR, EACCES, ...).
BOOL GetFileIdentity(const char* lpFileName, FILEIDENTITY* pIdentity);

// The first identity alone (FILEIDENTITY's first two). Whether a process loaded the file is
// better asked with the whole identity (CProcessTools::HasLoaded).
BOOL GetFileIdentity(const char* lpFileName, ULONGLONG* pullDevice, ULONGLONG* pullInode);

#include "SystemFileIdentity.h"
