// The application object (CWinApp) and the calls about the program as a whole: AfxMessageBox,
// AfxGetApp, AfxGetMainWnd. The same classes on every platform, declared for this one by its
// SystemWinApp.h: framework/linux/ over wxWidgets, framework/win32/ over Win32 (the build puts one
// on the include path).
#pragma once

#include "SystemWinApp.h"
