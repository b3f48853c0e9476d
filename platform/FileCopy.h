// Copying one file.
#pragma once

#include "framework/Types.h"

// Copies the bytes and permission bits of `source` to `destination` through a temporary file
// in the destination's folder that is then renamed over it: the replacement is atomic, a
// symbolic link at the destination is replaced rather than followed, and a destination that
// is the source file itself is refused. With bFailIfExists, an existing destination is
// refused. FALSE on any failure, with nothing left behind.
BOOL CopyFileA(const char* source, const char* destination, BOOL bFailIfExists);
