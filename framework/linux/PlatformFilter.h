// The file-open dialog's filter in Linux terms (framework/linux/Pickers.cpp).
#pragma once

#include "framework/CString.h"

#include <string_view>

// A filter string ("label|patterns|...||") in Linux terms, as the file-open dialog shows it.
// Windows names a file's type by its extension; here the module patterns *.DLL and *.OCX
// become shared objects, *.so;*.so.* (versioned names included), and *.* and *.EXE become *,
// since most Linux files, executables among them, have no dot and a pattern *.* hides them.
// Other patterns stay as they are; a label naming its patterns in parentheses at its end
// names the new ones.
CString AfxPlatformFilter(std::string_view filter);
