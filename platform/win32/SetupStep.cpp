// kovalin-setup.exe: the installer's steps that NSIS cannot take soundly (MachineSetup.h). The
// installer and the uninstaller carry it and run it from their own temporary folder; it is not
// installed.
//   kovalin-setup secure FOLDER        the rights of Program Files
//   kovalin-setup path-add FOLDER      FOLDER after the machine's PATH
//   kovalin-setup path-remove FOLDER   FOLDER out of the machine's PATH
// Exit status: 0 done, 1 nothing to change (path-add: already on PATH; path-remove: not on it),
// 2 usage, 3 the system refused.
#include "platform/win32/MachineSetup.h"

#include <windows.h>

#include <shellapi.h>

#include <string_view>

int main() {
    // Run from the installer's temporary folder: what loads later comes from the system's.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 3)
        return 2;
    const std::wstring_view verb = argv[1], folder = argv[2];
    unsigned long status = 0;
    if (verb == L"secure")
        status = SecureInstallFolder(folder);
    else if (verb == L"path-add")
        status = AddToMachinePath(folder);
    else if (verb == L"path-remove")
        status = RemoveFromMachinePath(folder);
    else
        status = ERROR_BAD_ARGUMENTS;
    LocalFree(argv);
    if (status == ERROR_BAD_ARGUMENTS)
        return 2;
    return status == 0 ? 0 : status == SETUP_UNCHANGED ? 1 : 3;
}
