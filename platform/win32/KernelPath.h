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

// The path the kernel's name `name` has through a drive letter or a share; empty when it has
// none (a device without a letter, a form not known here).
std::wstring DosPathOf(std::wstring_view name, const DriveDevices& drives);
