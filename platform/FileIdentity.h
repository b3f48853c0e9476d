// Which file a path names, told the way the kernel tells the files a process has mapped.
#pragma once

#include "framework/Types.h"

// A file's identity, told two ways.
struct FILEIDENTITY {
    // The device (a dev_t) and inode that the kernel reports in maps for a mapping of the
    // file: what each loaded file carries. On most file systems it is what stat reports; on
    // some (btrfs subvolumes, overlayfs) the device, and maybe the inode, differ from stat's.
    ULONGLONG ullDevice = 0;
    ULONGLONG ullInode = 0;
    // The file's own, as stat reports it through a mapping's link (map_files); both 0 where the
    // caller may not follow such links (it takes root). maps shows a btrfs file system's one
    // device for all its subvolumes, each numbering its inodes from 256, so two unrelated
    // files can share the identity above: never this one.
    ULONGLONG ullOwnDevice = 0;
    ULONGLONG ullOwnInode = 0;

    bool HasOwn() const { return ullOwnDevice != 0 || ullOwnInode != 0; }
};

// The identity of the file at lpFileName, its links followed: the file is mapped for a moment
// and the mapping asked. A file that cannot be mapped (not a regular file, not ours to read)
// gets stat's identity and no own one. FALSE when there is no such file, or it may not be
// looked up (errno says which).
BOOL GetFileIdentity(const char* lpFileName, FILEIDENTITY* pIdentity);
// The same for a file already open for reading (fd, a descriptor of this process).
BOOL GetFileIdentityByHandle(int fd, FILEIDENTITY* pIdentity);

// The maps identity alone (FILEIDENTITY's first two). Whether a process loaded the file is
// better asked with the whole identity (CProcessTools::HasLoaded).
BOOL GetFileIdentity(const char* lpFileName, ULONGLONG* pullDevice, ULONGLONG* pullInode);
BOOL GetFileIdentityByHandle(int fd, ULONGLONG* pullDevice, ULONGLONG* pullInode);

// Opens the file at lpFileName for reading only when it is a regular file, so that a device
// or a pipe put at that name is never opened (opening one can act on it). Links are followed
// unless bNoFollow (then a link at the name itself is never opened). A descriptor, or -1 with
// errno (EINVAL: not a regular file; ELOOP: a link, with bNoFollow).
int OpenRegularFile(const char* lpFileName, BOOL bNoFollow);
// The same for a name relative to the folder `dirfd` (or AT_FDCWD).
int OpenRegularFileAt(int dirfd, const char* lpFileName, BOOL bNoFollow);
// The regular file behind a path-only descriptor (O_PATH), opened for reading through it, so
// that what is read is what was looked up. A descriptor, or -1 with errno.
int ReopenForReading(int pathFd);
