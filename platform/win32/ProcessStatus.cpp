#include "platform/ProcessStatus.h"

#include "platform/ProcessUnit.h"

#include "framework/win32/Utf16.h"
#include "platform/win32/KernelPath.h"

#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <map>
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
// the module's name), and whether a mapping's name may then be another drive's spelling of the
// loader's. One for every thread, not a thread_local each: built with MinGW, a thread_local
// list's destruction as its thread ended freed memory already freed, and the first snapshot's
// thread crashed as it ended.
struct Machine {
    DriveDevices drives;
    bool bSpellingsDiffer = false;
};

// A drive letter that is another name of a folder or a share (subst, a network drive), or this
// program's own kernel32 mapped from another drive than its loader names it (a Wine server's
// first session maps Wine's own DLLs from the host's files, Z:\usr\lib\...): only then can a
// module's two names differ in their drive, and only then are the loader's names read, which
// costs twice the mappings' (ReadLoaderNames).
bool SpellingsDiffer(const DriveDevices& drives) {
    if (HasAliasDrives(drives))
        return true;
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const std::wstring loader = WholePath(
        [&](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(kernel, buffer, size); });
    const std::wstring mapped = WholePath([&](wchar_t* buffer, DWORD size) {
        return GetMappedFileNameW(GetCurrentProcess(), kernel, buffer, size);
    });
    const std::wstring dos = mapped.empty() ? std::wstring() : DosPathOf(mapped, drives);
    return !dos.empty() && ModulePathOf(dos, loader) != dos;
}

std::shared_ptr<const Machine> ThisMachine() {
    static std::mutex lock;
    static std::shared_ptr<const Machine> machine;
    static ULONGLONG readAt = 0;
    const std::lock_guard hold(lock);
    const ULONGLONG now = GetTickCount64();
    if (!machine || now - readAt > 1000) {
        auto read = std::make_shared<Machine>();
        read->drives = GetDriveDevices();
        read->bSpellingsDiffer = SpellingsDiffer(read->drives);
        machine = std::move(read);
        readAt = now;
    }
    return machine;
}

// The name of the file mapped at the module's address, through a drive letter or a share;
// empty when it has none.
std::wstring MappedPath(HANDLE hProcess, HMODULE hModule) {
    const std::wstring mapped = WholePath([&](wchar_t* buffer, DWORD size) {
        return GetMappedFileNameW(hProcess, hModule, buffer, size);
    });
    return mapped.empty() ? std::wstring() : DosPathOf(mapped, ThisMachine()->drives);
}

// The loader's names of the modules of the process whose modules were listed last
// (EnumProcessModules), by base, where they can differ from the mappings' (SpellingsDiffer):
// read in one walk of its loader list, the list that GetModuleFileNameExW walks from its head
// for every module, reading the other process's memory at each step (quadratic in its modules;
// under Wine most of a snapshot's time once). A handle's value names one process only while it
// is open: the names are kept for the handle whose modules were listed, and a caller lists a
// process's modules before it asks their paths (CProcessTools::BuildModuleList), so a handle
// reused for another process is listed anew.
struct LoaderNames {
    HANDLE hProcess = nullptr;
    std::map<ULONGLONG, std::wstring> names;
};

std::mutex g_loaderLock;
LoaderNames g_loader; // under g_loaderLock

template <class T> bool ReadRemote(HANDLE hProcess, const void* address, T& value) {
    SIZE_T n = 0;
    return ReadProcessMemory(hProcess, address, &value, sizeof value, &n) && n == sizeof value;
}

// The loader list of a process of this program's bitness (a 32-bit process's own modules are
// in a list of its own: those are named by their mappings, or the system's call).
std::map<ULONGLONG, std::wstring> ReadLoaderNames(HANDLE hProcess) {
    std::map<ULONGLONG, std::wstring> names;
    PROCESS_BASIC_INFORMATION basic{};
    PEB peb{};
    PEB_LDR_DATA ldr{};
    if (NtQueryInformationProcess(hProcess, ProcessBasicInformation, &basic, sizeof basic,
                                  nullptr) != 0 ||
        !basic.PebBaseAddress || !ReadRemote(hProcess, basic.PebBaseAddress, peb) || !peb.Ldr ||
        !ReadRemote(hProcess, peb.Ldr, ldr))
        return names;
    const auto* head =
        reinterpret_cast<const char*>(peb.Ldr) + offsetof(PEB_LDR_DATA, InMemoryOrderModuleList);
    // A list that a process changes as it is read, or makes endless, ends here.
    constexpr int kMostModules = 65536;
    const LIST_ENTRY* link = ldr.InMemoryOrderModuleList.Flink;
    for (int i = 0; i < kMostModules && link && reinterpret_cast<const char*>(link) != head; ++i) {
        LDR_DATA_TABLE_ENTRY entry{};
        if (!ReadRemote(hProcess,
                        reinterpret_cast<const char*>(link) -
                            offsetof(LDR_DATA_TABLE_ENTRY, InMemoryOrderLinks),
                        entry))
            break;
        std::wstring name(entry.FullDllName.Length / sizeof(wchar_t), L'\0');
        SIZE_T n = 0;
        if (!name.empty() &&
            ReadProcessMemory(hProcess, entry.FullDllName.Buffer, name.data(),
                              name.size() * sizeof(wchar_t), &n) &&
            n == name.size() * sizeof(wchar_t))
            names[reinterpret_cast<ULONGLONG>(entry.DllBase)] = std::move(name);
        link = entry.InMemoryOrderLinks.Flink;
    }
    return names;
}

// The module's path: the name of the file mapped at its address, which the system gives in one
// request, or the loader's where that is the name users know (ModulePathOf).
std::wstring ModulePath(HANDLE hProcess, HMODULE hModule) {
    const std::wstring dos = MappedPath(hProcess, hModule);
    std::wstring loader;
    {
        const std::lock_guard hold(g_loaderLock);
        if (g_loader.hProcess == hProcess)
            if (const auto found = g_loader.names.find(reinterpret_cast<ULONGLONG>(hModule));
                found != g_loader.names.end())
                loader = found->second;
    }
    // Not in the list read (a 32-bit module, names that cannot differ): the system's own walk,
    // where nothing else names it.
    if (loader.empty() && dos.empty())
        loader = WholePath([&](wchar_t* buffer, DWORD size) {
            return GetModuleFileNameExW(hProcess, hModule, buffer, size);
        });
    return ModulePathOf(dos, loader);
}

} // namespace

BOOL EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb, DWORD* lpcbNeeded) {
    if (!EnumProcessModulesEx(hProcess, lphModule, cb, lpcbNeeded, LIST_MODULES_ALL))
        return FALSE;
    // Their paths are asked next: the loader's names of all of them, in one walk, where they
    // can be another drive's.
    LoaderNames loader{hProcess, ThisMachine()->bSpellingsDiffer
                                     ? ReadLoaderNames(hProcess)
                                     : std::map<ULONGLONG, std::wstring>()};
    const std::lock_guard hold(g_loaderLock);
    g_loader = std::move(loader);
    return TRUE;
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
    if (GetLoadedFileIdentity(&file, &ullDevice, &ullInode) && ullDevice == identity.ullDevice &&
        ullInode == identity.ullInode)
        return TRUE;
    // Where a module's path can be another drive's spelling of the file mapped, the file mapped
    // is the module's too: under Wine the two are two files, the prefix's and the host's, and
    // either is the one a user may pick. Asked of the process now, only then: a snapshot would
    // open every such file (half its time, where every DLL of Wine's is one).
    if (!ThisMachine()->bSpellingsDiffer || !file.lpPath || file.mapping.ullStart == 0)
        return FALSE;
    const HANDLE hProcess =
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, file.dwProcessId);
    if (!hProcess)
        return FALSE;
    const std::wstring mapped =
        MappedPath(hProcess, reinterpret_cast<HMODULE>(file.mapping.ullStart));
    CloseHandle(hProcess);
    return !mapped.empty() && mapped != AfxWiden(std::string_view(file.lpPath)) &&
           GetFileIdentity(AfxNarrow(mapped).GetString(), &ullDevice, &ullInode) &&
           ullDevice == identity.ullDevice && ullInode == identity.ullInode;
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
