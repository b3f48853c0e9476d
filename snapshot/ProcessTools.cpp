#include "snapshot/ProcessTools.h"

#include "platform/ProcessStatus.h"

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

} // namespace

StatusCode CProcessTools::BuildProcessList(ProcessRecord*& pRecords, DWORD& nCount) {
    nCount = 0;
    DWORD ids[kMaxProcesses];
    DWORD cbReturned = 0;
    if (!EnumProcesses(ids, sizeof ids, &cbReturned))
        return -1;
    const DWORD n = cbReturned / sizeof(DWORD);
    // Stored only once it exists, so a failed allocation leaves no count without an array.
    pRecords = new ProcessRecord[n];
    nCount = n;
    for (DWORD i = 0; i < n; ++i) {
        ProcessRecord& record = pRecords[i];
        record.dwProcessId = ids[i];
        BuildModuleList(ids[i], record.pModules, record.nModuleCount);
        if (record.nModuleCount > 0) {
            record.strName = record.pModules[0].strFileName;
            record.strPath = record.pModules[0].strPath;
        }
    }
    return 0;
}

StatusCode CProcessTools::BuildProcessList(ProcessSnapshot& snapshot) {
    return BuildProcessList(snapshot.pRecords, snapshot.nCount);
}

StatusCode CProcessTools::BuildModuleList(DWORD dwProcessId, ModuleRecord*& pModules,
                                          DWORD& nCount) {
    ScopedHandle process(
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, dwProcessId));
    HMODULE modules[kMaxModules];
    DWORD cbNeeded = 0;
    if (!EnumProcessModules(process.get(), modules, sizeof modules, &cbNeeded))
        return 0;
    DWORD n = cbNeeded / sizeof(HMODULE);
    if (n > kMaxModules)
        n = kMaxModules;
    pModules = new ModuleRecord[n];
    nCount = n;
    char path[MAX_PATH_BYTES];
    for (DWORD i = 0; i < n; ++i) {
        if (GetModuleFileNameExA(process.get(), modules[i], path, sizeof path) == 0)
            continue; // an empty record still counts
        pModules[i].strPath = path;
        ExtractFileName(pModules[i].strPath, pModules[i].strFileName);
    }
    return 0;
}

StatusCode CProcessTools::ExtractFileName(CString strPath, CString& strFileName) {
    const int slash = strPath.ReverseFind('/');
    if (slash < 0)
        return -1;
    strFileName = strPath.Right(strPath.GetLength() - slash - 1);
    return 0;
}

StatusCode CProcessTools::TerminateProcessById(DWORD dwProcessId) {
    const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, dwProcessId);
    if (!process)
        return -2;
    const BOOL ended = TerminateProcess(process, 5);
    CloseHandle(process);
    return ended ? 0 : -1;
}
