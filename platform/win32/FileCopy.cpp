#include "platform/win32/FileCopy.h"

#include "platform/win32/FileIdentity.h"
#include "platform/win32/LongPath.h"

BOOL CopyLoadedFile(const LOADEDFILE* pFiles, DWORD nFiles, DWORD iFile, const char* destination,
                    BOOL bFailIfExists) {
    if (!pFiles || iFile >= nFiles || !pFiles[iFile].lpPath || !*pFiles[iFile].lpPath ||
        !destination || !*destination)
        return FALSE;
    ULONGLONG ullVolume = 0, ullFileIndex = 0;
    if (GetFileIdentity(destination, &ullVolume, &ullFileIndex)) {
        for (DWORD j = 0; j < nFiles; ++j) {
            ULONGLONG ullOtherVolume = pFiles[j].ullDevice, ullOtherIndex = pFiles[j].ullInode;
            if (ullOtherVolume == 0 && ullOtherIndex == 0 &&
                !GetFileIdentity(pFiles[j].lpPath, &ullOtherVolume, &ullOtherIndex))
                continue;
            if (ullOtherVolume == ullVolume && ullOtherIndex == ullFileIndex)
                return FALSE;
        }
    }
    return CopyFileW(AfxLongPath(pFiles[iFile].lpPath).c_str(), AfxLongPath(destination).c_str(),
                     bFailIfExists);
}
