// The list view, CListCtrl. The same classes on every platform, declared for this one by its
// SystemListCtrl.h: platform/linux/ over wxWidgets and GTK, platform/win32/ over the common
// controls (the build puts one on the include path).
#pragma once

#include "SystemListCtrl.h"
