// The entry of a module that runs the application object; built into the module itself.
#include "framework/Module.h"
#include "framework/WinApp.h"

extern "C" __attribute__((visibility("default"))) int
AfxModuleMain(int argc, char** argv, const ResourceTable* pResources) {
    // The module has tables of its own, empty: it reads the program's.
    return AfxWinMain(argc, argv, pResources);
}
