// The system's names that the program's code and the resource tables use (messages, styles,
// notifications, control classes): on Windows, the SDK's own, the common controls' and the
// common file dialog's included.
#pragma once

#include "framework/Types.h"

#include <commctrl.h>
#include <commdlg.h>
