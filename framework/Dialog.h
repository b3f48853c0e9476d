// Modal dialogs built from the templates of ui/resources/: CDialog, DDX_Control. The same classes
// on every platform, declared for this one by its SystemDialog.h: framework/linux/ over wxWidgets,
// framework/win32/ over Win32 (the build puts one on the include path).
#pragma once

#include "SystemDialog.h"
