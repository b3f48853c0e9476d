// tests/support/Files.h on Windows, where a stream's path stops at MAX_PATH.
#include "tests/support/Files.h"

#include "framework/Types.h"
#include "platform/win32/LongPath.h"

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
    const HANDLE file = CreateFileW(AfxLongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string bytes;
    char buffer[65536];
    DWORD n = 0;
    // A successful read of zero bytes marks the end; a failed read also stops the loop, keeping
    // what came before.
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0)
        bytes.append(buffer, n);
    CloseHandle(file);
    return bytes;
}
