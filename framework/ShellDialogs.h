// The shell's folder picker. The same classes on every platform, declared for this one by its
// SystemShellDialogs.h: framework/linux/ over wxWidgets, framework/win32/ over Win32 (the build
// puts one on the include path).
#pragma once

#include "SystemShellDialogs.h"
