// The kernel's names of files (\Device\HarddiskVolume1\windows\..., \??\C:\windows\... under
// Wine, \Device\Mup\server\share\...) as the paths a user reads: C:\windows\..., \\server\...
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Each drive letter's device, as QueryDosDevice names it: {L'C', L"\\Device\\HarddiskVolume1"}.
using DriveDevices = std::vector<std::pair<wchar_t, std::wstring>>;

// The drives of this machine now.
DriveDevices GetDriveDevices();

// Whether a drive letter is another name of a folder or a share: a subst drive (\??\C:\dev), a
// network drive (\Device\LanmanRedirector\;N:...\server\share).
bool HasAliasDrives(const DriveDevices& drives);

// The path the kernel's name `name` has through a drive letter or a share; empty when it has
// none (a device without a letter, a form not known here).
std::wstring DosPathOf(std::wstring_view name, const DriveDevices& drives);

// The path users know a module by, from the name of the file mapped at its address (through
// DosPathOf: empty when it has no drive or share) and the name the process's loader gives it:
// the mapped name, unless it has none, or the loader's names a file of the same name on another
// drive or share (a subst drive, a network drive by its letter, Wine's own DLLs by their C:
// names where the files mapped are the host's). The loader's name is the process's own memory,
// so it is taken only for a file of the name the mapping has.
std::wstring ModulePathOf(std::wstring_view mapped, std::wstring_view loader);
