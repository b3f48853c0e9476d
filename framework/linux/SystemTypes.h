// The basic scalar types the program's code is written in, as the Windows SDK names them; on
// Linux this layer defines them (framework/win32/ takes the SDK's own).
#pragma once

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using ULONGLONG = std::uint64_t;
using UINT = unsigned int;
using BOOL = int;
using LONG = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using COLORREF = DWORD;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// 0x00BBGGRR, as the colours are written in the dialogs.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return DWORD(r) | (DWORD(g) << 8) | (DWORD(b) << 16);
}

// What separates the folders of a path.
constexpr char AFX_PATH_SEPARATOR = '/';
// Whether a path may hold a tab, a newline or another control character: a name of Linux may
// hold any byte but '/' and NUL, so output that writes a tab as \t writes a backslash as \\.
constexpr bool AFX_PATH_HOLDS_CONTROLS = true;
