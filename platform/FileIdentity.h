// Which file a path names, told the way the kernel tells the files a process has mapped.
#pragma once

#include "framework/Types.h"

// The device (a dev_t) and inode that the kernel reports in maps for a mapping of the file at
// lpFileName, its links followed: the identity to compare with a process's loaded files. On
// most file systems it is what stat reports; on some (btrfs subvolumes, overlayfs) the
// device, and maybe the inode, of a mapping differ from stat's, so the file is mapped for a
// moment and the mapping asked. Falls back to stat's identity for a file that cannot be
// mapped. FALSE when there is no such file, or it may not be looked up (errno says which).
BOOL GetFileIdentity(const char* lpFileName, ULONGLONG* pullDevice, ULONGLONG* pullInode);

// The same for a file already open for reading (fd, a descriptor of this process).
BOOL GetFileIdentityByHandle(int fd, ULONGLONG* pullDevice, ULONGLONG* pullInode);

// Opens the file at lpFileName for reading only when it is a regular file, so that a device
// or a pipe put at that name is never opened (opening one can act on it). Links are followed
// unless bNoFollow. A descriptor, or -1.
int OpenRegularFile(const char* lpFileName, BOOL bNoFollow);
