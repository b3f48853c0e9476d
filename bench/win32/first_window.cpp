// The first populated window: starts each program, times how long until it shows a dialog
// whose list has rows, closes it, and says the best of many runs of each, taking turns (what
// else runs on the machine slows all of them alike).
//   first_window RUNS COMMAND...  ->  one line a command: "<best ms> <median ms> COMMAND"
// (exit status 1 when a start failed or its program ended with another status than 0)
// (a command: the program's path, quoted if need be, and its arguments)
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Found {
    DWORD pid;
    HWND dialog;
};

BOOL CALLBACK FindDialog(HWND hWnd, LPARAM lParam) {
    auto* found = reinterpret_cast<Found*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    wchar_t cls[16] = {};
    GetClassNameW(hWnd, cls, 16);
    if (pid != found->pid || !IsWindowVisible(hWnd) || lstrcmpW(cls, L"#32770") != 0)
        return TRUE;
    HWND list = GetDlgItem(hWnd, 1001);
    if (!list || SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 0)
        return TRUE;
    found->dialog = hWnd;
    return FALSE;
}

// Milliseconds from the start to the populated window; negative when it never came. A start
// that shows no such window, or whose program then ends with another status than 0 (a crash as
// its window closes, say), is counted in `failed`: a time says nothing of a program that fails.
double Once(std::wstring line, int& failed) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const auto start = std::chrono::steady_clock::now();
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        ++failed;
        return -1;
    }
    Found found{process.dwProcessId, nullptr};
    while (!found.dialog && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        EnumWindows(&FindDialog, reinterpret_cast<LPARAM>(&found));
        if (!found.dialog)
            Sleep(0);
    }
    const auto shown = std::chrono::steady_clock::now();
    if (found.dialog)
        PostMessageW(found.dialog, WM_CLOSE, 0, 0);
    DWORD status = 1;
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    else
        GetExitCodeProcess(process.hProcess, &status);
    if (!found.dialog)
        std::fprintf(stderr, "first_window: %ls showed no populated window\n", line.c_str());
    else if (status != 0)
        std::fprintf(stderr, "first_window: %ls ended with status 0x%lx\n", line.c_str(), status);
    if (!found.dialog || status != 0)
        ++failed;
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return found.dialog ? std::chrono::duration<double, std::milli>(shown - start).count() : -1;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: first_window RUNS PROGRAM...\n");
        return 2;
    }
    const int runs = _wtoi(argv[1]);
    std::vector<std::vector<double>> times(static_cast<std::size_t>(argc - 2));
    int failed = 0;
    for (int run = 0; run < runs; ++run)
        for (int p = 2; p < argc; ++p)
            times[static_cast<std::size_t>(p - 2)].push_back(Once(argv[p], failed));
    for (int p = 2; p < argc; ++p) {
        std::vector<double>& t = times[static_cast<std::size_t>(p - 2)];
        std::ranges::sort(t);
        std::printf("%.1f %.1f %ls\n", t.front(), t[t.size() / 2], argv[p]);
    }
    return failed == 0 ? 0 : 1;
}
