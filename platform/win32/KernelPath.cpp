#include "platform/win32/KernelPath.h"

#include <windows.h>

namespace {

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
    return text.size() >= prefix.size() &&
           CompareStringOrdinal(text.data(), static_cast<int>(prefix.size()), prefix.data(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

bool EqualNoCase(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// "C:" of C:\..., "\\server\share" of a share's path; empty for any other form.
std::wstring_view RootOf(std::wstring_view path) {
    if (path.starts_with(L"\\\\?\\"))
        path.remove_prefix(4);
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\')
        return path.substr(0, 2);
    if (!path.starts_with(L"\\\\"))
        return {};
    const std::size_t share = path.find(L'\\', 2);
    const std::size_t end = share == std::wstring_view::npos ? share : path.find(L'\\', share + 1);
    return share == std::wstring_view::npos ? std::wstring_view() : path.substr(0, end);
}

std::wstring_view FileNameOf(std::wstring_view path) {
    const std::size_t slash = path.rfind(L'\\');
    return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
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

bool HasAliasDrives(const DriveDevices& drives) {
    for (const auto& drive : drives)
        if (drive.second.starts_with(L"\\??\\") || drive.second.find(L';') != std::wstring::npos)
            return true;
    return false;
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

std::wstring ModulePathOf(std::wstring_view mapped, std::wstring_view loader) {
    if (mapped.empty())
        return std::wstring(loader);
    const std::wstring_view root = RootOf(loader);
    if (!root.empty() && !EqualNoCase(root, RootOf(mapped)) &&
        EqualNoCase(FileNameOf(loader), FileNameOf(mapped)))
        return std::wstring(loader);
    return std::wstring(mapped);
}
