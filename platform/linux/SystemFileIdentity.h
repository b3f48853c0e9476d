// File identity through descriptors, on Linux (included by platform/FileIdentity.h).
#pragma once

#include "framework/Types.h"

struct FILEIDENTITY;

// GetFileIdentity's, for a file already open for reading (fd, a descriptor of this process).
BOOL GetFileIdentityByHandle(int fd, FILEIDENTITY* pIdentity);
BOOL GetFileIdentityByHandle(int fd, ULONGLONG* pullDevice, ULONGLONG* pullInode);

// Opens the file at lpFileName for reading only when it is a regular file, so that a device
// or a pipe put at that name is never opened (opening one can act on it). Links are followed
// unless bNoFollow. A descriptor, or -1.
int OpenRegularFile(const char* lpFileName, BOOL bNoFollow);
