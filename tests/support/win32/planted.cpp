// A DLL planted beside a program under a system library's name, as a download folder may hold
// one: loaded, it leaves a mark beside itself (its own path and ".loaded").
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE hSelf, DWORD dwReason, LPVOID /*lpReserved*/) {
    if (dwReason != DLL_PROCESS_ATTACH)
        return TRUE;
    wchar_t path[MAX_PATH + 8];
    const DWORD n = GetModuleFileNameW(hSelf, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return TRUE;
    lstrcpyW(path + n, L".loaded");
    const HANDLE mark = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (mark != INVALID_HANDLE_VALUE)
        CloseHandle(mark);
    return TRUE;
}
