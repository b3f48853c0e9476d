#include "platform/ProcessStatus.h"

#include "platform/ProcessUnit.h"

#include "framework/win32/Utf16.h"
#include "platform/win32/KernelPath.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Windows' paths hold at most this many characters, the \\?\ form's included.
constexpr std::size_t kLongestPath = 32767;

// A path the system writes into a buffer, whole: read(buffer, size) gives its length or 0.
template <class Read> std::wstring WholePath(Read read) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = read(path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        // Cut paths come back filling the buffer: one that leaves room for its NUL is whole.
        if (n + 1 < path.size() || path.size() > kLongestPath) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The drives' devices, read at most once a second (a drive added, or a letter given to another
// volume, is seen within a second; asking for the drives at every module would cost more than
// the module's name). One list for every thread, not a thread_local each: built with MinGW, a
// thread_local list's destruction as its thread ended freed memory already freed, and the first
// snapshot's thread crashed as it ended.
std::shared_ptr<const DriveDevices> Drives() {
    static std::mutex lock;
    static std::shared_ptr<const DriveDevices> drives;
    static ULONGLONG readAt = 0;
    const std::lock_guard hold(lock);
    const ULONGLONG now = GetTickCount64();
    if (!drives || now - readAt > 1000) {
        drives = std::make_shared<const DriveDevices>(GetDriveDevices());
        readAt = now;
    }
    return drives;
}

// The module's path: the name of the file mapped at its address, which the system gives in
// one request. GetModuleFileNameExW walks the process's loader list from its head for every
// module, reading the other process's memory at each step: quadratic in its modules, and
// under Wine most of a snapshot's time (the first window's start took twice as long as a bare
// dialog's for it). The loader's name is taken where the mapping's has no drive or share.
std::wstring ModulePath(HANDLE hProcess, HMODULE hModule) {
    const std::wstring mapped = WholePath([&](wchar_t* buffer, DWORD size) {
        return GetMappedFileNameW(hProcess, hModule, buffer, size);
    });
    std::wstring path = mapped.empty() ? std::wstring() : DosPathOf(mapped, *Drives());
    if (path.empty())
        path = WholePath([&](wchar_t* buffer, DWORD size) {
            return GetModuleFileNameExW(hProcess, hModule, buffer, size);
        });
    return path;
}

} // namespace

BOOL EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb, DWORD* lpcbNeeded) {
    return EnumProcessModulesEx(hProcess, lphModule, cb, lpcbNeeded, LIST_MODULES_ALL);
}

DWORD GetModuleFileNameExA(HANDLE hProcess, HMODULE hModule, char* lpFilename, DWORD nSize) {
    const std::wstring wide = ModulePath(hProcess, hModule);
    if (wide.empty() || nSize == 0)
        return 0;
    const CString path = AfxNarrow(wide);
    const auto length = static_cast<DWORD>(path.GetLength());
    if (length >= nSize) {
        std::memcpy(lpFilename, path.GetString(), nSize - 1);
        lpFilename[nSize - 1] = '\0';
        return nSize;
    }
    std::memcpy(lpFilename, path.GetString(), length + 1);
    return length;
}

AdminAccount GetAdminAccount() { return AdminAccount::Administrator; }

// What restarts a process here is the system's own affair: no unit is told.
BOOL GetProcessUnit(DWORD /*dwProcessId*/, ProcessUnit* pUnit) {
    if (pUnit)
        *pUnit = ProcessUnit{};
    return FALSE;
}

BOOL IsUserAnAdmin() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0,
                                  0, 0, 0, 0, 0, &administrators))
        return FALSE;
    BOOL bMember = FALSE;
    if (!CheckTokenMembership(nullptr, administrators, &bMember))
        bMember = FALSE;
    FreeSid(administrators);
    return bMember;
}

BOOL GetProcessTimes(HANDLE hProcess, ULONGLONG* lpCreationTime) {
    FILETIME creation, exit, kernel, user;
    if (!::GetProcessTimes(hProcess, &creation, &exit, &kernel, &user))
        return FALSE;
    *lpCreationTime = (ULONGLONG(creation.dwHighDateTime) << 32) | creation.dwLowDateTime;
    return TRUE;
}

BOOL GetLoadedFileInfo(HANDLE /*hProcess*/, HMODULE hModule, LOADEDFILE* lpFile) {
    if (!lpFile)
        return FALSE;
    // A module's handle is its base. Its identity costs an open of the file, which for every
    // module of every process would make a snapshot three times as slow: it is taken when a
    // command asks (GetLoadedFileIdentity). Windows locks a loaded file: never deleted.
    lpFile->mapping = MAPPING{};
    lpFile->mapping.ullStart = reinterpret_cast<ULONGLONG>(hModule);
    lpFile->bDeleted = FALSE;
    return TRUE;
}

// The system's list holds every module; the snapshot keeps to the bound itself.
BOOL IsModuleListCut(HANDLE /*hProcess*/) { return FALSE; }

// Every process sees the same files, and a loaded file is locked at its path.
BOOL IsLoadedFileAtItsPath(const LOADEDFILE& /*file*/) { return TRUE; }

BOOL IsMappedFile(const LOADEDFILE& file, const FILEIDENTITY& identity) {
    ULONGLONG ullDevice = 0, ullInode = 0;
    return GetLoadedFileIdentity(&file, &ullDevice, &ullInode) && ullDevice == identity.ullDevice &&
           ullInode == identity.ullInode;
}

BOOL GetLoadedFileIdentity(const LOADEDFILE* pFile, ULONGLONG* pullDevice, ULONGLONG* pullInode) {
    if (!pFile)
        return FALSE;
    if (pFile->mapping.HasIdentity()) {
        *pullDevice = pFile->mapping.ullDevice;
        *pullInode = pFile->mapping.ullInode;
        return TRUE;
    }
    // A loaded file is locked: its path still names it.
    return pFile->lpPath && GetFileIdentity(pFile->lpPath, pullDevice, pullInode);
}
