#include "platform/win32/MachineSetup.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace {

constexpr wchar_t kEnvironmentKey[] =
    L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// One entry of a PATH, as a folder: letter case and a trailing backslash do not tell two apart.
bool IsFolder(std::wstring_view entry, std::wstring_view folder) {
    while (entry.size() > 1 && entry.back() == L'\\')
        entry.remove_suffix(1);
    while (folder.size() > 1 && folder.back() == L'\\')
        folder.remove_suffix(1);
    return !entry.empty() && entry.size() == folder.size() &&
           CompareStringOrdinal(entry.data(), static_cast<int>(entry.size()), folder.data(),
                                static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
}

// The entries of a PATH: [begin, end) of each, the empty ones too.
std::vector<std::pair<std::size_t, std::size_t>> Entries(std::wstring_view path) {
    std::vector<std::pair<std::size_t, std::size_t>> entries;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = path.find(L';', begin);
        entries.emplace_back(begin, end == std::wstring_view::npos ? path.size() : end);
        if (end == std::wstring_view::npos)
            return entries;
        begin = end + 1;
    }
}

// The machine's PATH changed by edit(path), written back whole.
template <class Edit> unsigned long EditMachinePath(Edit edit) {
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEnvironmentKey, 0,
                                   KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY, &key);
    if (status != ERROR_SUCCESS)
        return static_cast<unsigned long>(status);
    DWORD type = REG_EXPAND_SZ, size = 0;
    std::wstring path;
    // A value that changes size as it is read is read again.
    for (;;) {
        status = RegQueryValueExW(key, L"Path", nullptr, &type, nullptr, &size);
        if (status == ERROR_FILE_NOT_FOUND) {
            type = REG_EXPAND_SZ;
            path.clear();
            break;
        }
        if (status != ERROR_SUCCESS)
            break;
        path.assign(size / sizeof(wchar_t) + 1, L'\0');
        DWORD read = static_cast<DWORD>(path.size() * sizeof(wchar_t));
        status = RegQueryValueExW(key, L"Path", nullptr, &type,
                                  reinterpret_cast<BYTE*>(path.data()), &read);
        if (status == ERROR_MORE_DATA)
            continue;
        if (status == ERROR_SUCCESS)
            path.resize(wcsnlen(path.c_str(), read / sizeof(wchar_t)));
        break;
    }
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        RegCloseKey(key);
        return static_cast<unsigned long>(status);
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        RegCloseKey(key);
        return ERROR_INVALID_DATA;
    }
    const std::wstring edited = edit(path);
    if (edited == path) {
        RegCloseKey(key);
        return SETUP_UNCHANGED;
    }
    status = RegSetValueExW(key, L"Path", 0, type, reinterpret_cast<const BYTE*>(edited.c_str()),
                            static_cast<DWORD>((edited.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return static_cast<unsigned long>(status);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                        reinterpret_cast<LPARAM>(L"Environment"), SMTO_ABORTIFHUNG, 5000, &result);
    return 0;
}

} // namespace

std::wstring PathWithFolder(std::wstring_view path, std::wstring_view folder) {
    for (const auto& [begin, end] : Entries(path))
        if (IsFolder(path.substr(begin, end - begin), folder))
            return std::wstring(path);
    // A separator of its own, even after one that ends the PATH: taking the folder off with its
    // separator then gives back every character.
    std::wstring out(path);
    if (!out.empty())
        out += L';';
    return out.append(folder);
}

std::wstring PathWithoutFolder(std::wstring_view path, std::wstring_view folder) {
    std::wstring out;
    bool bFirst = true;
    for (const auto& [begin, end] : Entries(path)) {
        if (IsFolder(path.substr(begin, end - begin), folder))
            continue;
        if (!bFirst)
            out += L';';
        out.append(path.substr(begin, end - begin));
        bFirst = false;
    }
    return out;
}

unsigned long AddToMachinePath(std::wstring_view folder) {
    return EditMachinePath([&](const std::wstring& path) { return PathWithFolder(path, folder); });
}

unsigned long RemoveFromMachinePath(std::wstring_view folder) {
    return EditMachinePath(
        [&](const std::wstring& path) { return PathWithoutFolder(path, folder); });
}

unsigned long SecureInstallFolder(std::wstring_view folder) {
    PSECURITY_DESCRIPTOR rights = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(SETUP_INSTALL_FOLDER_RIGHTS,
                                                              SDDL_REVISION_1, &rights, nullptr))
        return GetLastError();
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL bDefaulted = FALSE, bPresent = FALSE;
    GetSecurityDescriptorOwner(rights, &owner, &bDefaulted);
    GetSecurityDescriptorDacl(rights, &bPresent, &dacl, &bDefaulted);
    // The owner too: a user who made the folder beforehand owns it, and an owner may always
    // change its list. Set on the folder, the list reaches everything in it.
    std::wstring name(folder);
    const DWORD error =
        SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                  PROTECTED_DACL_SECURITY_INFORMATION,
                              owner, nullptr, dacl, nullptr);
    LocalFree(rights);
    return error;
}
