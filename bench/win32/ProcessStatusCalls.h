// The process-status calls a snapshot makes, in a loop that keeps nothing: every process
// opened, its modules listed, each module's path read, and with bIdentity each module's file
// opened for its identity too. The yardstick of both Windows benchmarks.
#pragma once

#include <windows.h>

#include <psapi.h>

#include <algorithm>

// What the loop reads of one module: its path, and its file's identity when asked.
inline void ReadModule(HANDLE process, HMODULE module, bool bIdentity) {
    wchar_t path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameExW(process, module, path, MAX_PATH * 4);
    if (!bIdentity || n == 0)
        return;
    HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION info;
    GetFileInformationByHandle(file, &info);
    CloseHandle(file);
}

inline void ProcessStatusCalls(bool bIdentity) {
    DWORD ids[4096];
    DWORD bytes = 0;
    EnumProcesses(ids, sizeof ids, &bytes);
    for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i]);
        if (!process)
            continue;
        HMODULE modules[1024];
        DWORD needed = 0;
        if (EnumProcessModulesEx(process, modules, sizeof modules, &needed, LIST_MODULES_ALL))
            for (DWORD m = 0; m < std::min<DWORD>(needed / sizeof(HMODULE), 1024); ++m)
                ReadModule(process, modules[m], bIdentity);
        CloseHandle(process);
    }
}
