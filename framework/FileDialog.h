// The file-open dialog, CFileDialog. The same classes on every platform, declared for this one by
// its SystemFileDialog.h: framework/linux/ over wxWidgets, framework/win32/ over Win32 (the build
// puts one on the include path).
#pragma once

#include "SystemFileDialog.h"
