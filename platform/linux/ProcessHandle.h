// What a process handle (HANDLE) of the process-status calls is on Linux, and the calls of the
// handles the privileged helper answers for (HelperProcess.cpp): each call takes one branch
// to them, and reads /proc itself otherwise (ProcessStatus.cpp).
#pragma once

#include "framework/Types.h"
#include "platform/linux/LoadedFileList.h"

#include <memory>

struct ProcessHandle {
    enum class Kind {
        Folder,       // the process's /proc/<id> folder: its files are read through it
        Pidfd,        // a pidfd: for ending the process and waiting until it has gone
        HelperListed, // the files and start time that the privileged helper read
        HelperEnding, // ended through the privileged helper, which waits until it has gone
    };
    Kind kind = Kind::Folder;
    DWORD dwProcessId = 0;
    int fd = -1; // Folder: the folder; Pidfd: the pidfd
    // Folder, once the main thread has exited: the folder of a live thread, whose entries show
    // the process's files (the main thread's show none). Its start time stays the main one's.
    int threadFd = -1;
    // What was read of it (Folder: by its first EnumProcessModules; HelperListed: by the
    // helper).
    ProcessFiles read;
    bool bRead = false;
    // HelperEnding: the start time read for the caller's check (the helper checks it again on
    // the process it ends), and whether the helper has ended it.
    bool bStartTimeRead = false;
    bool bEnded = false;

    bool IsHelpers() const { return kind == Kind::HelperListed || kind == Kind::HelperEnding; }
    // As new, but for the list's room (its descriptors closed before).
    void Reset() {
        kind = Kind::Folder;
        dwProcessId = 0;
        fd = threadFd = -1;
        read.dwProcessId = 0;
        read.bListed = read.bDenied = FALSE;
        read.ullStartTime = 0;
        read.files.Clear();
        bRead = bStartTimeRead = bEnded = false;
    }
};

// A new handle (Kind::Folder, no process yet), and CloseHandle's end of it: a snapshot opens
// every process in turn, and a handle whose list keeps its room from one process to the next
// costs no allocation.
std::unique_ptr<ProcessHandle> NewProcessHandle();
void DeleteProcessHandle(ProcessHandle* process);

// While the helper runs: the listing (EnumProcesses) is its answer. TRUE when it answered,
// with its result in *pbListed.
BOOL HelperEnumProcesses(DWORD* pProcessIds, DWORD cb, DWORD* pcbReturned, BOOL* pbListed);

// While the helper runs: a handle it answers for (from the listing, or asked for now), or null
// with *pbAnswered TRUE when there is no such process. *pbAnswered FALSE when no helper runs
// (or it has gone meanwhile): the caller reads /proc.
std::unique_ptr<ProcessHandle> HelperOpenProcess(DWORD dwDesiredAccess, DWORD dwProcessId,
                                                 BOOL* pbAnswered);

// The process-status calls on a handle the helper answers for.
BOOL HelperHandleModules(ProcessHandle& process);
BOOL HelperHandleTimes(ProcessHandle& process, ULONGLONG* lpCreationTime);
BOOL HelperHandleTerminate(ProcessHandle& process);
DWORD HelperHandleWait(const ProcessHandle& process);
