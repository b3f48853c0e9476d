// Taking snapshots, naming files, ending processes: the only code that asks the system about
// processes.
#pragma once

#include "snapshot/ProcessSnapshot.h"

// The result of the operations below (and of the folder picker): 0 success; -1 a general
// failure (the process list could not be read, a path has no '/', the signal failed, the
// user cancelled); -2 no handle (the process cannot be opened for ending); -3 no allocator.
// Callers act on the sign only.
using StatusCode = short;

constexpr DWORD kMaxProcesses = 1024; // ids read per snapshot
constexpr DWORD kMaxModules = 1024;   // loaded files listed per process

class CProcessTools {
public:
    virtual ~CProcessTools() = default;

    // Takes a new snapshot into the two variables, which the caller has released.
    StatusCode BuildProcessList(ProcessRecord*& pRecords, DWORD& nCount);
    StatusCode BuildProcessList(ProcessSnapshot& snapshot);
    // Lists the files loaded in one process; leaves the variables as they were when the
    // system will not list them. Always 0.
    StatusCode BuildModuleList(DWORD dwProcessId, ModuleRecord*& pModules, DWORD& nCount);
    StatusCode ExtractFileName(CString strPath, CString& strFileName);
    StatusCode TerminateProcessById(DWORD dwProcessId);
};
