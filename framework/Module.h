// Parts of the program built as modules of their own and loaded only when they are needed:
// the windows, whose toolkit (some ninety shared libraries) a run on the command line never
// loads.
#pragma once

#include "framework/Afx.h"

// Called first in main, before anything is loaded: every library loaded later, by the program
// or by a system library on its behalf, is looked for in the system's own folder only, never
// beside the program (where a download folder may hold a DLL of a system library's name). On
// Linux the loader looks only where the program's run path and the system say: nothing to do.
void AfxRestrictLibrarySearch();

// The running program's executable and its folder, as the kernel names them; empty when the
// kernel cannot (no /proc, a path longer than a page).
CString AfxGetProgramPath();
CString AfxGetProgramFolder();

// What a module's entry returns when its windows cannot open: no display could be opened.
constexpr int AFX_EXIT_NO_DISPLAY = 1;

// Loads lpszModule from the first folder of lpszSearchPath that holds it, and runs its
// AfxModuleMain in this process (the same process id and executable) with the program's
// resource tables. The search path is written as a run path: folders separated by ':', where
// $ORIGIN is the program's own folder ("$ORIGIN:$ORIGIN/../lib/kovalin": beside the program in
// a build tree, under lib/ once installed). Returns what AfxModuleMain returns; -1, with the
// loader's reason in strError, when the module cannot be loaded; AFX_EXIT_NO_DISPLAY, with the
// displays the environment names in strError ("DISPLAY=:0", empty when it names none), when
// the windows could not open one.
int AfxRunModule(const char* lpszModule, const char* lpszSearchPath, int argc, char** argv,
                 CString& strError);

// A module's entry: takes the program's resource tables, then runs the application object.
// Returns AFX_EXIT_NO_DISPLAY when the windowing system cannot start.
extern "C" int AfxModuleMain(int argc, char** argv, const ResourceTable* pResources);
using AFX_MODULE_MAIN = int (*)(int argc, char** argv, const ResourceTable* pResources);
