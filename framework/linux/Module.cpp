#include "framework/Module.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include <dlfcn.h>
#include <unistd.h>

namespace {

// The displays the toolkit tries, as the environment names them: Wayland's, then X's.
CString DisplaysNamed() {
    CString strNames;
    for (const char* pszName : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* pszValue = std::getenv(pszName);
        if (!pszValue || !*pszValue)
            continue;
        if (!strNames.IsEmpty())
            strNames += ", ";
        strNames += CString(pszName) + "=" + pszValue;
    }
    return strNames;
}

} // namespace

void AfxRestrictLibrarySearch() {}

// From the kernel, not from argv[0], which the caller chooses.
CString AfxGetProgramPath() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
        return {};
    path.resize(static_cast<std::size_t>(n));
    return CString(path);
}

CString AfxGetProgramFolder() {
    const std::string path(AfxGetProgramPath().View());
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return CString(slash == 0 ? "/" : path.substr(0, slash));
}

int AfxRunModule(const char* lpszModule, const char* lpszSearchPath, int argc, char** argv,
                 CString& strError) {
    // The folders are searched here rather than left to the loader's run path: a sanitizer
    // that intercepts dlopen hides the program's run path from it.
    const std::string origin(AfxGetProgramFolder().View());
    std::string_view rest = lpszSearchPath ? lpszSearchPath : "";
    void* module = nullptr;
    strError = CString(lpszModule) + ": not found in " + CString(rest);
    while (!module && !rest.empty()) {
        const std::size_t colon = rest.find(':');
        std::string folder(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (folder.starts_with("$ORIGIN")) {
            // An unknown folder is not guessed: "." would load code from wherever the user is.
            if (origin.empty())
                continue;
            folder.replace(0, 7, origin);
        }
        const std::string path = folder + "/" + lpszModule;
        if (access(path.c_str(), F_OK) != 0)
            continue;
        // The module stays loaded until the program ends: a toolkit cannot be unloaded.
        module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module)
            strError = dlerror();
    }
    if (!module)
        return -1;
    auto entry = reinterpret_cast<AFX_MODULE_MAIN>(dlsym(module, "AfxModuleMain"));
    if (!entry) {
        strError = dlerror();
        return -1;
    }
    const int nStatus = entry(argc, argv, AfxGetResources());
    strError = nStatus == AFX_EXIT_NO_DISPLAY ? DisplaysNamed() : CString();
    return nStatus;
}
