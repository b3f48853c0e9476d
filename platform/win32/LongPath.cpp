#include "platform/win32/LongPath.h"

#include "framework/Types.h"
#include "framework/win32/Utf16.h"

#include <algorithm>

std::wstring AfxLongPath(std::string_view path) {
    std::wstring wide = AfxWiden(path);
    if (wide.starts_with(L"\\\\?\\"))
        return wide;
    std::ranges::replace(wide, L'/', L'\\');
    // Absolute, and ".." and "." gone: the \\?\ form takes a path as it stands.
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0)
            return wide;
        // Success returns the length without the NUL, too small a buffer the size needed with it,
        // so only a result below the size is complete.
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);
    }
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}
