#include "snapshot/ProcessTools.h"

#include "snapshot/SnapshotBound.h"

#include "platform/FileVerdict.h"
#include "platform/PrivilegedHelper.h"
#include "platform/ProcessStatus.h"
#include "platform/ProcessUnit.h"

#include <algorithm>
#include <vector>

namespace {

// Closes the process handle however the scope is left, an allocation failure included.
class ScopedHandle {
public:
    explicit ScopedHandle(HANDLE h) : m_h(h) {}
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ~ScopedHandle() {
        if (m_h)
            CloseHandle(m_h);
    }
    HANDLE get() const { return m_h; }

private:
    HANDLE m_h;
};

// What the layer below knows of the loaded file record.pModules[nModule].
LOADEDFILE LoadedFileOf(const ProcessRecord& record, DWORD nModule) {
    const ModuleRecord& module = record.pModules[nModule];
    LOADEDFILE file;
    file.dwProcessId = record.dwProcessId;
    file.lpPath = module.strPath;
    file.mapping = module.mapping;
    file.bDeleted = module.bDeleted;
    return file;
}

// How long ending a process waits for it to be gone, so that a list taken next lacks it.
constexpr DWORD kEndWaitMilliseconds = 1000;

// Every process id the system lists, however many: a buffer that comes back full may have
// been too small, so it is asked again with one twice the size.
bool ListProcessIds(std::vector<DWORD>& ids) {
    ids.resize(1024);
    DWORD cbReturned = 0;
    for (;;) {
        const DWORD cb = static_cast<DWORD>(ids.size() * sizeof(DWORD));
        if (!EnumProcesses(ids.data(), cb, &cbReturned))
            return false;
        if (cbReturned < cb)
            break;
        ids.resize(ids.size() * 2);
    }
    ids.resize(cbReturned / sizeof(DWORD));
    return true;
}

} // namespace

StatusCode CProcessTools::BuildProcessList(ProcessRecord*& pRecords, DWORD& nCount) {
    return BuildProcessList(pRecords, nCount, TRUE, nullptr);
}

StatusCode CProcessTools::BuildProcessList(ProcessRecord*& pRecords, DWORD& nCount,
                                           BOOL bStartTimes, DWORD* pnUnreadable) {
    nCount = 0;
    if (pnUnreadable)
        *pnUnreadable = 0;
    std::vector<DWORD> ids;
    if (!ListProcessIds(ids))
        return -1;
    const DWORD cbReturned = static_cast<DWORD>(ids.size() * sizeof(DWORD));
    const DWORD n = cbReturned / sizeof(DWORD);
    // Stored only once it exists, so a failed allocation leaves no count without an array.
    pRecords = new ProcessRecord[n];
    nCount = n;
    CSnapshotBound bound(n, SNAPSHOT_MAX_BYTES);
    for (DWORD i = 0; i < n; ++i) {
        ProcessRecord& record = pRecords[i];
        BuildRecord(ids[i], record, bStartTimes);
        if (record.bUnreadable && pnUnreadable)
            ++*pnUnreadable;
        bound.Add(pRecords, i + 1);
    }
    return 0;
}

StatusCode CProcessTools::ForEachProcess(const std::function<void(const ProcessRecord&)>& visit,
                                         BOOL bStartTimes, DWORD& nCount, DWORD& nUnreadable) {
    nCount = nUnreadable = 0;
    std::vector<DWORD> ids;
    if (!ListProcessIds(ids))
        return -1;
    nCount = static_cast<DWORD>(ids.size());
    for (const DWORD id : ids) {
        ProcessRecord record;
        BuildRecord(id, record, bStartTimes);
        nUnreadable += record.bUnreadable ? 1 : 0;
        visit(record);
    }
    return 0;
}

StatusCode CProcessTools::BuildProcessRecord(DWORD dwProcessId, ProcessRecord& record,
                                             BOOL bStartTimes) {
    // Only a listed process: an id of a thread of one names no process of its own.
    std::vector<DWORD> ids;
    if (dwProcessId == 0 || !ListProcessIds(ids) ||
        std::find(ids.begin(), ids.end(), dwProcessId) == ids.end())
        return -1;
    BuildRecord(dwProcessId, record, bStartTimes);
    return 0;
}

BOOL CProcessTools::IsProcessRunning(DWORD dwProcessId) {
    const ScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dwProcessId));
    return process.get() != nullptr;
}

void CProcessTools::BuildRecord(DWORD dwProcessId, ProcessRecord& record, BOOL bStartTimes) {
    record.dwProcessId = dwProcessId;
    BuildModuleList(dwProcessId, record.pModules, record.nModuleCount,
                    bStartTimes ? &record.ullStartTime : nullptr, &record.bUnreadable,
                    &record.bListCut);
    if (record.nModuleCount > 0) {
        record.strName = record.pModules[0].strFileName;
        record.strPath = record.pModules[0].strPath;
    }
}

StatusCode CProcessTools::BuildProcessList(ProcessSnapshot& snapshot) {
    return BuildProcessList(snapshot, TRUE);
}

StatusCode CProcessTools::BuildProcessList(ProcessSnapshot& snapshot, BOOL bStartTimes) {
    return BuildProcessList(snapshot.pRecords, snapshot.nCount, bStartTimes, &snapshot.nUnreadable);
}

StatusCode CProcessTools::BuildModuleList(DWORD dwProcessId, ModuleRecord*& pModules,
                                          DWORD& nCount) {
    return BuildModuleList(dwProcessId, pModules, nCount, nullptr, nullptr, nullptr);
}

StatusCode CProcessTools::BuildModuleList(DWORD dwProcessId, ModuleRecord*& pModules, DWORD& nCount,
                                          ULONGLONG& ullStartTime) {
    return BuildModuleList(dwProcessId, pModules, nCount, &ullStartTime, nullptr, nullptr);
}

StatusCode CProcessTools::BuildModuleList(DWORD dwProcessId, ModuleRecord*& pModules, DWORD& nCount,
                                          ULONGLONG* pullStartTime, BOOL* pbDenied, BOOL* pbCut) {
    ScopedHandle process(
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, dwProcessId));
    // Refused at the door (on Windows, another user's process or a service's): listing the
    // modules of no handle would say only that the handle is not one.
    if (!process.get()) {
        if (pbDenied)
            *pbDenied = GetLastError() == ERROR_ACCESS_DENIED;
        return 0;
    }
    // Most processes fit the first buffer; a larger one is made to the size the call asks for.
    HMODULE local[1024];
    std::vector<HMODULE> grown;
    HMODULE* modules = local;
    DWORD cb = sizeof local;
    DWORD cbNeeded = 0;
    for (;;) {
        if (!EnumProcessModules(process.get(), modules, cb, &cbNeeded)) {
            if (pbDenied)
                *pbDenied = GetLastError() == ERROR_ACCESS_DENIED;
            return 0;
        }
        if (cbNeeded <= cb)
            break;
        grown.resize(cbNeeded / sizeof(HMODULE));
        modules = grown.data();
        cb = cbNeeded;
    }
    // Only a process with files can be ended from a list, so only it needs its start time:
    // most ids are kernel threads. Read through the same handle as the files, so both are of
    // one process.
    if (pullStartTime)
        GetProcessTimes(process.get(), pullStartTime);
    const DWORD n = cbNeeded / sizeof(HMODULE);
    pModules = new ModuleRecord[n];
    nCount = n;
    // A list holds its executable, and others as far as they cost LOADEDFILES_MAX_BYTES; the
    // layer below may have cut it already.
    BOOL bCut = IsModuleListCut(process.get());
    std::size_t cost = 0;
    char path[4096];
    std::vector<char> longPath;
    for (DWORD i = 0; i < n; ++i) {
        ModuleRecord& module = pModules[i];
        DWORD size = sizeof path;
        DWORD length = GetModuleFileNameExA(process.get(), modules[i], path, size);
        const char* name = path;
        while (length == size) { // it may have been cut: again, larger, until it fits
            size *= 2;
            longPath.resize(size);
            name = longPath.data();
            length = GetModuleFileNameExA(process.get(), modules[i], longPath.data(), size);
        }
        if (length == 0)
            continue; // an empty record still counts
        module.strPath = CString(name, static_cast<int>(length));
        ExtractFileName(module.strPath, module.strFileName);
        if (i > 0) {
            cost +=
                LoadedFileCost(length, static_cast<std::size_t>(module.strFileName.GetLength()));
            if (cost > LOADEDFILES_MAX_BYTES) {
                module = ModuleRecord{};
                nCount = i;
                bCut = TRUE;
                break;
            }
        }
        LOADEDFILE info;
        if (GetLoadedFileInfo(process.get(), modules[i], &info)) {
            module.mapping = info.mapping;
            module.bDeleted = info.bDeleted;
        }
    }
    if (pbCut)
        *pbCut = bCut;
    return 0;
}

// The path is taken by value, as this operation's signature has always had it; its copy costs
// nothing next to reading /proc.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
StatusCode CProcessTools::ExtractFileName(CString strPath, CString& strFileName) {
    const int slash = strPath.ReverseFind(AFX_PATH_SEPARATOR);
    if (slash < 0)
        return -1;
    strFileName = strPath.Right(strPath.GetLength() - slash - 1);
    return 0;
}

StatusCode CProcessTools::TerminateProcessById(DWORD dwProcessId) {
    return Terminate(dwProcessId, nullptr);
}

StatusCode CProcessTools::TerminateProcessById(DWORD dwProcessId, ULONGLONG ullStartTime) {
    return Terminate(dwProcessId, &ullStartTime);
}

StatusCode CProcessTools::Terminate(DWORD dwProcessId, const ULONGLONG* pullStartTime) {
    ScopedHandle process(OpenProcess(
        PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, dwProcessId));
    if (!process.get())
        return -2;
    // The id may have been given to another process since the snapshot: that one is not
    // ended. The handle holds the process, so the time read is that process's.
    if (pullStartTime) {
        ULONGLONG ullStartTime = 0;
        if (!GetProcessTimes(process.get(), &ullStartTime) || ullStartTime != *pullStartTime)
            return -2;
    }
    if (!TerminateProcess(process.get(), 5))
        return -1;
    // The signal is only sent; a list taken at once could still show the process.
    WaitForSingleObject(process.get(), kEndWaitMilliseconds);
    return 0;
}

CopyResult CProcessTools::CopyModuleFile(CCopyFolder& folder, const ProcessRecord& record,
                                         DWORD nModule) {
    if (nModule >= record.nModuleCount)
        return {CopyReason::NotFound, 0};
    const ModuleRecord& module = record.pModules[nModule];
    // Asked only of a file already in the folder under that name: which loaded file it is.
    return folder.CopyLoadedFile(
        LoadedFileOf(record, nModule), module.strFileName, [&](const FILEIDENTITY& existing) {
            for (DWORD j = 0; j < record.nModuleCount; ++j)
                if (IsSameFile(record, j, existing))
                    return j == nModule ? CopyReason::IsSource : CopyReason::IsLoadedFile;
            return CopyReason::None;
        });
}

BOOL CProcessTools::IsSameFile(const ProcessRecord& record, DWORD nModule,
                               const FILEIDENTITY& file) {
    if (nModule >= record.nModuleCount)
        return FALSE;
    return IsMappedFile(LoadedFileOf(record, nModule), file);
}

BOOL CProcessTools::HasLoaded(const ProcessRecord& record, const FILEIDENTITY& file) {
    for (DWORD j = 0; j < record.nModuleCount; ++j)
        if (IsSameFile(record, j, file))
            return TRUE;
    return FALSE;
}

BOOL CProcessTools::IsStaleFile(const ProcessRecord& record, DWORD nModule) {
    if (nModule >= record.nModuleCount || !record.pModules[nModule].bDeleted)
        return FALSE;
    // The kernel's mark is a suffix, and a file may be named with it: such a file is still on
    // disk at that very path, as the process sees it, and is the file it mapped.
    return !IsLoadedFileAtItsPath(LoadedFileOf(record, nModule));
}

DWORD CProcessTools::CountStaleFiles(const ProcessRecord& record) {
    DWORD nStale = 0;
    for (DWORD j = 0; j < record.nModuleCount; ++j)
        nStale += IsStaleFile(record, j) ? 1 : 0;
    return nStale;
}

void CProcessTools::VerifyModuleFiles(const ProcessRecord& record,
                                      std::vector<FILEVERDICT>& verdicts) {
    std::vector<LOADEDFILE> files(record.nModuleCount);
    for (DWORD j = 0; j < record.nModuleCount; ++j)
        files[j] = LoadedFileOf(record, j);
    verdicts.assign(record.nModuleCount, FILEVERDICT{});
    VerifyLoadedFiles(files.data(), record.nModuleCount, verdicts.data());
}

DWORD CProcessTools::CountSuspectFiles(const ProcessRecord& record) {
    DWORD nSuspect = 0;
    FILEVERDICT verdict;
    for (DWORD j = 0; j < record.nModuleCount; ++j)
        if (GetKnownVerdict(LoadedFileOf(record, j), &verdict) && verdict.IsSuspect())
            ++nSuspect;
    return nSuspect;
}

BOOL CProcessTools::GetProcessUnit(const ProcessRecord& record, ProcessUnit& unit) {
    return ::GetProcessUnit(record.dwProcessId, &unit);
}

BOOL CProcessTools::IsReadingEveryProcess() {
    return IsUserAnAdmin() || IsPrivilegedHelperRunning();
}

BOOL CProcessTools::CanReadEveryProcess() { return CanStartPrivilegedHelper(); }

HelperStart CProcessTools::ReadEveryProcess() { return BeginPrivilegedHelperStart(); }

HelperStart CProcessTools::FinishReadingEveryProcess() { return FinishPrivilegedHelperStart(); }
