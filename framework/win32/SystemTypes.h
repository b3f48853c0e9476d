// The basic scalar types the program's code is written in: on Windows, the SDK's own.
#pragma once

#include <windows.h>

// The SDK names many calls through a macro that picks the A or the W function (SendMessage is
// SendMessageA or SendMessageW). The framework's classes have members of these names, which
// the macros would rename, and this layer always calls the W function by its full name: the
// macros go.
#undef AppendMenu
#undef CopyFile
#undef DefWindowProc
#undef FormatMessage
#undef GetWindowText
#undef LoadIcon
#undef LoadString
#undef PostMessage
#undef SendMessage
#undef SetWindowText

// What separates the folders of a path.
constexpr char AFX_PATH_SEPARATOR = '\\';
// Whether a path may hold a tab, a newline or another control character: no Windows name holds
// one (characters 1 to 31 are not allowed), so a backslash in output needs no escape.
constexpr bool AFX_PATH_HOLDS_CONTROLS = false;
