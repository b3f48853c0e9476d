#include "platform/win32/FileCopy.h"

#include "platform/win32/FileIdentity.h"
#include "platform/win32/LongPath.h"

BOOL GetLoadedFileIdentity(const LOADEDFILE* pFile, ULONGLONG* pullDevice, ULONGLONG* pullInode) {
    if (pFile->ullDevice != 0 || pFile->ullInode != 0) {
        *pullDevice = pFile->ullDevice;
        *pullInode = pFile->ullInode;
        return TRUE;
    }
    return pFile->lpPath && GetFileIdentity(pFile->lpPath, pullDevice, pullInode);
}

BOOL CopyLoadedFile(const LOADEDFILE* pFiles, DWORD nFiles, DWORD iFile, const char* destination,
                    BOOL bFailIfExists) {
    if (!pFiles || iFile >= nFiles || !pFiles[iFile].lpPath || !*pFiles[iFile].lpPath ||
        !destination || !*destination)
        return FALSE;
    ULONGLONG ullVolume = 0, ullFileIndex = 0;
    if (GetFileIdentity(destination, &ullVolume, &ullFileIndex)) {
        for (DWORD j = 0; j < nFiles; ++j) {
            ULONGLONG ullOtherVolume = 0, ullOtherIndex = 0;
            if (GetLoadedFileIdentity(&pFiles[j], &ullOtherVolume, &ullOtherIndex) &&
                ullOtherVolume == ullVolume && ullOtherIndex == ullFileIndex)
                return FALSE;
        }
    }
    return CopyFileW(AfxLongPath(pFiles[iFile].lpPath).c_str(), AfxLongPath(destination).c_str(),
                     bFailIfExists);
}
