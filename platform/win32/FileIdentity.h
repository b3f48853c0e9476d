// Which file a path names, on Windows.
#pragma once

#include "framework/Types.h"

// The serial number of the file's volume and the file's index on it, as
// GetFileInformationByHandle gives them: one file has one identity whatever a path to it
// spells (letter case, short names, links followed, \\?\ or not). FALSE when there is no such
// file or it cannot be opened even to read its attributes.
BOOL GetFileIdentity(const char* lpFileName, ULONGLONG* pullVolume, ULONGLONG* pullFileIndex);
