// What Linux's copy offers beside the shared platform/FileCopy.h: the reason a copy gives for an
// errno, and the one-file copy that Windows' SDK has of its own.
#pragma once

#include "platform/FileCopy.h"

// What a copy says of a failure with that errno (ENOENT: NotFound, EACCES: AccessDenied, ...).
CopyResult CopyFailure(int error);

// Copies the bytes of `source` to `destination` as a CCopyFolder opened on the destination's
// folder does. FALSE on any failure, or when bFailIfExists and the destination exists.
BOOL CopyFileA(const char* source, const char* destination, BOOL bFailIfExists);
