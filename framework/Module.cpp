#include "framework/Module.h"

#include <dlfcn.h>

int AfxRunModule(const char* lpszModule, int argc, char** argv, CString& strError) {
    // The module stays loaded until the program ends: a toolkit cannot be unloaded.
    void* module = dlopen(lpszModule, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        strError = dlerror();
        return -1;
    }
    auto entry = reinterpret_cast<AFX_MODULE_MAIN>(dlsym(module, "AfxModuleMain"));
    if (!entry) {
        strError = dlerror();
        return -1;
    }
    return entry(argc, argv, AfxGetResources());
}
