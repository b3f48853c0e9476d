// The program's model of the running system: every process at one moment, each with the
// files loaded in it. Each array has exactly one owner; a newer state is a new snapshot.
#pragma once

#include "framework/CString.h"
#include "framework/Types.h"
#include "platform/LoadedFile.h"

#include <utility>

// One file loaded in a process (its executable or a library).
struct ModuleRecord {
    CString strPath;     // as the system reports it; empty when it would not give it
    CString strFileName; // the part after the last '/'; empty when there is no '/'
    // Which file this is and where the process maps it: two files that differ in the identity
    // are two files; where they agree, the mapped file's own identity
    // (CProcessTools::IsSameFile) tells files of one btrfs file system apart. Through the range
    // the file can be read as the process sees it, even once deleted.
    MAPPING mapping;
    // The kernel marks the path " (deleted)": the file was deleted, or replaced by a rename,
    // since the process loaded it.
    BOOL bDeleted = FALSE;
};

struct ProcessRecord {
    DWORD dwProcessId = 0;
    ModuleRecord* pModules = nullptr; // nModuleCount records, owned; null when not listed
    DWORD nModuleCount = 0;
    CString strName; // the executable's file name (pModules[0]); empty when there is none
    CString strPath; // the executable's full path (pModules[0])
    // When the process started (clock ticks after boot); with the id, it names this process
    // and no later one that is given the same id. 0 when it could not be read.
    ULONGLONG ullStartTime = 0;
    // Its files were not listed because it is another user's process, not ours to read.
    BOOL bUnreadable = FALSE;
    // It maps more files than a list holds (LOADEDFILES_MAX_BYTES), or the snapshot as a whole
    // held too much: pModules holds the first of them, its executable first.
    BOOL bListCut = FALSE;

    ProcessRecord() = default;
    ProcessRecord(const ProcessRecord&) = delete;
    ProcessRecord& operator=(const ProcessRecord&) = delete;
    ~ProcessRecord() {
        delete[] pModules;
        pModules = nullptr;
        nModuleCount = 0;
        dwProcessId = 0;
    }
};

struct ProcessSnapshot {
    ProcessRecord* pRecords = nullptr; // nCount records, owned; null before the first one
    DWORD nCount = 0;
    // How many records are bUnreadable (kernel threads and zombies have no files to read, and
    // do not count): what a user without privileges does not see.
    DWORD nUnreadable = 0;

    ProcessSnapshot() = default;
    ProcessSnapshot(const ProcessSnapshot&) = delete;
    ProcessSnapshot& operator=(const ProcessSnapshot&) = delete;
    // Handing a snapshot on leaves the giver empty: still one owner of each array.
    ProcessSnapshot(ProcessSnapshot&& other) noexcept { *this = std::move(other); }
    ProcessSnapshot& operator=(ProcessSnapshot&& other) noexcept {
        if (this != &other) {
            Release();
            pRecords = std::exchange(other.pRecords, nullptr);
            nCount = std::exchange(other.nCount, 0);
            nUnreadable = std::exchange(other.nUnreadable, 0);
        }
        return *this;
    }
    ~ProcessSnapshot() { Release(); }

    // The record of the process with that id, or null.
    const ProcessRecord* Find(DWORD dwProcessId) const {
        for (DWORD i = 0; i < nCount; ++i)
            if (pRecords[i].dwProcessId == dwProcessId)
                return &pRecords[i];
        return nullptr;
    }

    void Release() {
        delete[] pRecords;
        pRecords = nullptr;
        nCount = 0;
        nUnreadable = 0;
    }
};
