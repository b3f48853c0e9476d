// The drop-down-list combo box, CComboBox. The same classes on every platform, declared for this
// one by its SystemComboBox.h: platform/linux/ over wxWidgets and GTK, platform/win32/ over the
// common controls (the build puts one on the include path).
#pragma once

#include "SystemComboBox.h"
