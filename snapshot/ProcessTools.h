// Taking snapshots, naming files, ending processes: the only code that asks the system about
// processes.
#pragma once

#include "platform/FileCopy.h"
#include "platform/FileIdentity.h"
#include "platform/FileVerdict.h"
#include "platform/ProcessUnit.h"
#include "snapshot/ProcessSnapshot.h"

#include <functional>
#include <vector>

enum class HelperStart; // platform/PrivilegedHelper.h

// The result of the operations below (and of CLoadedFilesDialog::BrowseForFolder): 0 success;
// -1 a general failure (the process list could not be read, a path has no '/', the signal
// failed, the user cancelled the folder picker); -2 no handle (the process cannot be opened
// for ending, or it is not the process that was asked for). Running out of memory throws
// std::bad_alloc rather than returning a code. Callers act on the sign only. (A copy says more
// than a sign: CopyResult.)
using StatusCode = short;

class CProcessTools {
public:
    virtual ~CProcessTools() = default;

    // Takes a new snapshot into the two variables, which the caller has released: every
    // process, ascending by id. (Into a snapshot, it also counts the processes that are not
    // ours to read: ProcessSnapshot::nUnreadable.)
    StatusCode BuildProcessList(ProcessRecord*& pRecords, DWORD& nCount);
    StatusCode BuildProcessList(ProcessSnapshot& snapshot);
    // The same, with each record's start time left 0 unless bStartTimes: only ending a process
    // needs it. It is read only for processes with loaded files (the others are not listed).
    StatusCode BuildProcessList(ProcessSnapshot& snapshot, BOOL bStartTimes);
    // Every process in turn, as BuildProcessList would hold it, each record released before the
    // next is built: a caller that looks at each once holds one process's files at a time.
    // nCount and nUnreadable: what a snapshot's nCount and nUnreadable would be.
    StatusCode ForEachProcess(const std::function<void(const ProcessRecord&)>& visit,
                              BOOL bStartTimes, DWORD& nCount, DWORD& nUnreadable);
    // Lists the files loaded in one process: the executable first, then in address order, as
    // many as a list holds (LOADEDFILES_MAX_BYTES; ProcessRecord::bListCut). Leaves the
    // variables as they were when the system will not list them.
    // The second form also gives the process's start time (left as it was when unreadable, or
    // when the files are not listed).
    // Always 0.
    StatusCode BuildModuleList(DWORD dwProcessId, ModuleRecord*& pModules, DWORD& nCount);
    StatusCode BuildModuleList(DWORD dwProcessId, ModuleRecord*& pModules, DWORD& nCount,
                               ULONGLONG& ullStartTime);
    // The record of the process with this id, as a snapshot holds it: -1, and the record left
    // alone, when no such process is listed.
    StatusCode BuildProcessRecord(DWORD dwProcessId, ProcessRecord& record, BOOL bStartTimes);
    // Whether a process with this id runs (its files may not be ours to read).
    BOOL IsProcessRunning(DWORD dwProcessId);
    StatusCode ExtractFileName(CString strPath, CString& strFileName);
    // Ends the process with this id, then waits (about a second at most) until it is gone.
    StatusCode TerminateProcessById(DWORD dwProcessId);
    // The same, only if the process with this id is still the one that started at
    // ullStartTime (ProcessRecord::ullStartTime); -2, and nothing ended, when it is not.
    StatusCode TerminateProcessById(DWORD dwProcessId, ULONGLONG ullStartTime);
    // Copies the loaded file record.pModules[nModule] into the open folder under its file
    // name, read as the process sees it and only when it is that very file. A destination
    // that is one of the record's loaded files, or that the folder's copy already wrote, is
    // never replaced; any other file of that name is. What became of it, and why.
    CopyResult CopyModuleFile(CCopyFolder& folder, const ProcessRecord& record, DWORD nModule);

    // Whether the loaded file record.pModules[nModule] is the file `file` (GetFileIdentity):
    // the same identity in maps and, where the system shows the mapped file's own identity
    // (to root), the same own identity. Never on the inode alone.
    BOOL IsSameFile(const ProcessRecord& record, DWORD nModule, const FILEIDENTITY& file);
    // Whether one of the record's loaded files is that file.
    BOOL HasLoaded(const ProcessRecord& record, const FILEIDENTITY& file);

    // Whether the loaded file record.pModules[nModule] was deleted, or replaced on disk (a
    // package update renames a new file over the old one), since the process loaded it: the
    // process runs the old code until it is restarted.
    BOOL IsStaleFile(const ProcessRecord& record, DWORD nModule);
    // How many of the record's loaded files are stale; a process with any needs a restart.
    DWORD CountStaleFiles(const ProcessRecord& record);

    // Whether each loaded file of the record is the code that was installed (verdicts[j] for
    // pModules[j]): held against its package (on Windows, its signature), as the process
    // mapped it. Reads the record of what was installed the first time it is asked in a run,
    // and each distinct file once; several at once where the system allows it.
    void VerifyModuleFiles(const ProcessRecord& record, std::vector<FILEVERDICT>& verdicts);
    // How many of the record's loaded files this run has already found suspect
    // (FILEVERDICT::IsSuspect), reading nothing: a list can show it on every refresh.
    DWORD CountSuspectFiles(const ProcessRecord& record);

    // The unit the process runs in now (a service, a user's service or session, a container):
    // what to restart so that it runs anew. FALSE, and the unit's kind None, where the system
    // tells none.
    BOOL GetProcessUnit(const ProcessRecord& record, ProcessUnit& unit);

    // Whether every process is read: this process may read them all (it runs as root), or
    // the privileged helper reads them for it.
    BOOL IsReadingEveryProcess();
    // Whether ReadEveryProcess can be asked here (the system has the means to let the helper
    // run).
    BOOL CanReadEveryProcess();
    // For a user who may not read every process: asks the system to let the privileged helper
    // read them from now on, and returns without waiting for the answer (the desktop asks for
    // the password meanwhile): Asking, until the helper's start socket says the answer is
    // there (AwaitPrivilegedHelperStart) and FinishReadingEveryProcess gives it. Started once
    // the helper reads them; any other answer changes nothing.
    HelperStart ReadEveryProcess();
    HelperStart FinishReadingEveryProcess();

private:
    // The same, and in *pnUnreadable (unless null) how many processes are not ours to read.
    StatusCode BuildProcessList(ProcessRecord*& pRecords, DWORD& nCount, BOOL bStartTimes,
                                DWORD* pnUnreadable);
    // *pbDenied (unless null) tells whether the files were not listed because the process is
    // not ours to read, *pbCut whether some were left out.
    StatusCode BuildModuleList(DWORD dwProcessId, ModuleRecord*& pModules, DWORD& nCount,
                               ULONGLONG* pullStartTime, BOOL* pbDenied, BOOL* pbCut);
    // The record of one process, as a snapshot holds it.
    void BuildRecord(DWORD dwProcessId, ProcessRecord& record, BOOL bStartTimes);
    StatusCode Terminate(DWORD dwProcessId, const ULONGLONG* pullStartTime);
};
