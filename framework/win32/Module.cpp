// The program's own file on Windows.
#include "framework/Module.h"

#include "framework/win32/Utf16.h"

#include <string>

void AfxRestrictLibrarySearch() {
    // What the loader resolved before this line is the import table's, all of it KnownDLLs,
    // which come from the system's folder whatever lies beside the program.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

CString AfxGetProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) { // a path that fills the buffer may have been cut
            path.resize(n);
            return AfxNarrow(path);
        }
        path.resize(path.size() * 2);
    }
}

CString AfxGetProgramFolder() {
    const CString path = AfxGetProgramPath();
    const int slash = path.ReverseFind('\\');
    if (slash < 0)
        return {};
    // A drive's root keeps its backslash: "C:" alone names a folder of the drive's own choosing.
    const bool bRoot = slash > 0 && path.GetString()[slash - 1] == ':';
    return CString(path.GetString(), bRoot ? slash + 1 : slash);
}
