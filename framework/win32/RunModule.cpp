// The windows on Windows: linked into the program, so "loading their module" is running them.
// Apart from Module.cpp so that a program without windows (the tests of the command line)
// links without them.
#include "framework/Module.h"

int AfxRunModule(const char* /*lpszModule*/, const char* /*lpszSearchPath*/, int argc, char** argv,
                 CString& /*strError*/) {
    return AfxModuleMain(argc, argv, AfxGetResources());
}
