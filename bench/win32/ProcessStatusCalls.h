// The process-status calls a snapshot makes, in a loop that keeps nothing: every process
// opened, its start time read, its modules listed, each module's path read (the name of the
// file mapped at its address, as the snapshot reads it: the loader's name would cost a walk of
// the process's loader list for every module). The yardstick of both Windows benchmarks.
#pragma once

#include <windows.h>

#include <psapi.h>

#include <algorithm>

inline void ProcessStatusCalls() {
    DWORD ids[4096];
    DWORD bytes = 0;
    EnumProcesses(ids, sizeof ids, &bytes);
    for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i]);
        if (!process)
            continue;
        HMODULE modules[1024];
        DWORD needed = 0;
        if (EnumProcessModulesEx(process, modules, sizeof modules, &needed, LIST_MODULES_ALL)) {
            FILETIME times[4];
            GetProcessTimes(process, &times[0], &times[1], &times[2], &times[3]);
            for (DWORD m = 0; m < std::min<DWORD>(needed / sizeof(HMODULE), 1024); ++m) {
                wchar_t path[MAX_PATH];
                GetMappedFileNameW(process, modules[m], path, MAX_PATH);
            }
        }
        CloseHandle(process);
    }
}
