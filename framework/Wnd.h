// Windows as the program's code sees them: CWnd, CPaintDC, CMenu. The same classes on every
// platform, declared for this one by its SystemWnd.h: framework/linux/ over wxWidgets,
// framework/win32/ over Win32 (the build puts one on the include path).
#pragma once

#include "SystemWnd.h"
