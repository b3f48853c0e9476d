#include "platform/win32/KernelPath.h"

#include <windows.h>

namespace {

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
    return text.size() >= prefix.size() &&
           CompareStringOrdinal(text.data(), static_cast<int>(prefix.size()), prefix.data(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

} // namespace

DriveDevices GetDriveDevices() {
    DriveDevices drives;
    const DWORD letters = GetLogicalDrives();
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
        if (!(letters & (1u << (letter - L'A'))))
            continue;
        const wchar_t name[] = {letter, L':', L'\0'};
        wchar_t device[MAX_PATH];
        // The first of the names it has: the device it points at now.
        if (QueryDosDeviceW(name, device, MAX_PATH) != 0)
            drives.emplace_back(letter, device);
    }
    return drives;
}

std::wstring DosPathOf(std::wstring_view name, const DriveDevices& drives) {
    // The Win32 namespace's own names: \??\C:\... and \??\UNC\server\share\...
    if (StartsWithNoCase(name, L"\\??\\UNC\\"))
        return L"\\\\" + std::wstring(name.substr(8));
    if (StartsWithNoCase(name, L"\\??\\") && name.size() > 6 && name[5] == L':' && name[6] == L'\\')
        return std::wstring(name.substr(4));
    // A share through the multiple UNC provider.
    if (StartsWithNoCase(name, L"\\Device\\Mup\\"))
        return L"\\\\" + std::wstring(name.substr(12));
    for (const auto& [letter, device] : drives) {
        // The device's own name, then a separator: \Device\HarddiskVolume1 is not a prefix of
        // \Device\HarddiskVolume10's files.
        if (!device.empty() && StartsWithNoCase(name, device) && name.size() > device.size() &&
            name[device.size()] == L'\\')
            return std::wstring{letter, L':'} + std::wstring(name.substr(device.size()));
    }
    return {};
}
