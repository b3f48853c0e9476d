#include "platform/win32/FileIdentity.h"

#include "platform/win32/LongPath.h"

BOOL GetFileIdentity(const char* lpFileName, ULONGLONG* pullVolume, ULONGLONG* pullFileIndex) {
    if (!lpFileName || !*lpFileName)
        return FALSE;
    // No access asked: attributes can be read even from a file that may not be read, and a
    // loaded file, which Windows locks, opens all the same. A folder opens too.
    HANDLE file = CreateFileW(AfxLongPath(lpFileName).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL bRead = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!bRead)
        return FALSE;
    *pullVolume = info.dwVolumeSerialNumber;
    *pullFileIndex = (ULONGLONG(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return TRUE;
}
