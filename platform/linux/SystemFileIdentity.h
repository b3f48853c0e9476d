// File identity through descriptors, on Linux (included by platform/FileIdentity.h).
#pragma once

#include "framework/Types.h"

struct FILEIDENTITY;

// GetFileIdentity's, for a file already open for reading (fd, a descriptor of this process).
BOOL GetFileIdentityByHandle(int fd, FILEIDENTITY* pIdentity);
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
