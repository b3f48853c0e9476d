// The program's model of the running system: every process at one moment, each with the
// files loaded in it. Each array has exactly one owner; a newer state is a new snapshot.
#pragma once

#include "framework/CString.h"
#include "framework/Types.h"

// One file loaded in a process (its executable or a library).
struct ModuleRecord {
    CString strPath;     // as the system reports it; empty when it would not give it
    CString strFileName; // the part after the last '/'; empty when there is no '/'
};

struct ProcessRecord {
    DWORD dwProcessId = 0;
    ModuleRecord* pModules = nullptr; // nModuleCount records, owned; null when not listed
    DWORD nModuleCount = 0;
    CString strName; // the executable's file name (pModules[0]); empty when there is none
    CString strPath; // the executable's full path (pModules[0])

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

    ProcessSnapshot() = default;
    ProcessSnapshot(const ProcessSnapshot&) = delete;
    ProcessSnapshot& operator=(const ProcessSnapshot&) = delete;
    ~ProcessSnapshot() { Release(); }

    void Release() {
        delete[] pRecords;
        pRecords = nullptr;
        nCount = 0;
    }
};
