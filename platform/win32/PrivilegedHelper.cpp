#include "platform/PrivilegedHelper.h"
#include "platform/HelperWatch.h"

#include "framework/Module.h"
#include "framework/win32/SystemFunction.h"
#include "framework/win32/Utf16.h"
#include "platform/ProcessStatus.h"

#include <shellapi.h>

#include <string>

// Windows has no helper to start: every process is read by the program run elevated
// (IsUserAnAdmin). Asking for it restarts the program so, through the shell's "runas" verb,
// as the system's own tools do: the system asks for consent (or an administrator's password),
// and the elevated window takes this one's place.

namespace {

// The windowed program: the console twin's window is kovalin.exe's, and elevating the twin
// would open a console with it.
std::wstring WindowedProgram() {
    std::wstring program = AfxWiden(AfxGetProgramPath());
    if (program.size() > 4) {
        std::wstring suffix = program.substr(program.size() - 4);
        for (wchar_t& c : suffix)
            c = static_cast<wchar_t>(towlower(c));
        if (suffix == L".com") {
            std::wstring windowed = program.substr(0, program.size() - 4) + L".exe";
            if (GetFileAttributesW(windowed.c_str()) != INVALID_FILE_ATTRIBUTES)
                return windowed;
        }
    }
    return program;
}

} // namespace

BOOL CanStartPrivilegedHelper() { return TRUE; }

HelperStart BeginPrivilegedHelperStart() {
    if (IsUserAnAdmin())
        return HelperStart::Started;
    auto* execute = AfxSystemFunction<decltype(ShellExecuteExW)>(L"shell32.dll", "ShellExecuteExW");
    const std::wstring program = WindowedProgram();
    if (!execute || program.empty())
        return HelperStart::Failed;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // Returns once the elevated program has started, or the prompt was answered no.
    info.fMask = SEE_MASK_NOASYNC;
    info.lpVerb = L"runas";
    info.lpFile = program.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (execute(&info))
        return HelperStart::Restarted;
    return GetLastError() == ERROR_CANCELLED ? HelperStart::Cancelled : HelperStart::Failed;
}

int GetPrivilegedHelperStartSocket() { return -1; }

HelperStart FinishPrivilegedHelperStart() {
    return IsUserAnAdmin() ? HelperStart::Started : HelperStart::Failed;
}

void CancelPrivilegedHelperStart() {}

HelperStart StartPrivilegedHelper() { return BeginPrivilegedHelperStart(); }

BOOL IsPrivilegedHelperRunning() { return FALSE; }

void StopPrivilegedHelper() {}

void WatchPrivilegedHelper(CWnd* /*pWnd*/, UINT /*nID*/) {}

void StopWatchingPrivilegedHelper() {}

void AwaitPrivilegedHelperStart(CWnd* /*pWnd*/, UINT /*nID*/) {}

void StopAwaitingPrivilegedHelperStart() {}
