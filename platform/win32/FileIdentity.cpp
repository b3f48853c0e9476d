#include "platform/FileIdentity.h"

#include "platform/win32/LongPath.h"

#include <cerrno>

namespace {

// errno for what the system said, as the callers of GetFileIdentity read it.
int ErrnoOf(DWORD dwError) {
    switch (dwError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    default:
        return EIO;
    }
}

} // namespace

BOOL GetFileIdentity(const char* lpFileName, ULONGLONG* pullDevice, ULONGLONG* pullInode) {
    if (!lpFileName || !*lpFileName) {
        errno = ENOENT;
        return FALSE;
    }
    // No access asked: attributes can be read even from a file that may not be read, and a
    // loaded file, which Windows locks, opens all the same. A folder opens too.
    HANDLE file = CreateFileW(AfxLongPath(lpFileName).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
        return FALSE;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL bRead = GetFileInformationByHandle(file, &info);
    const DWORD dwError = bRead ? 0 : GetLastError();
    CloseHandle(file);
    if (!bRead) {
        errno = ErrnoOf(dwError);
        return FALSE;
    }
    *pullDevice = info.dwVolumeSerialNumber; // the volume's serial number and the file's index
    *pullInode = (ULONGLONG(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return TRUE;
}

BOOL GetFileIdentity(const char* lpFileName, FILEIDENTITY* pIdentity) {
    *pIdentity = {}; // Windows has no second identity to tell
    return GetFileIdentity(lpFileName, &pIdentity->ullDevice, &pIdentity->ullInode);
}
