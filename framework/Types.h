// The basic scalar types the program's code is written in (DWORD, BOOL, LPARAM, RGB, ...). On
// Windows they are the SDK's own; on Linux this layer's. The build puts the platform's folder
// on the include path, framework/linux/ or framework/win32/, and with it its SystemTypes.h.
#pragma once

#include "SystemTypes.h"
