// The windows on Windows are linked into the program: "loading their module" is running them.
// Apart from Module.cpp, so that a program without windows links without them.
#include "framework/Module.h"
#include "framework/WinApp.h"

int AfxRunModule(const char* /*lpszModule*/, const char* /*lpszSearchPath*/, int argc, char** argv,
                 CString& /*strError*/) {
    return AfxWinMain(argc, argv, AfxGetResources());
}
