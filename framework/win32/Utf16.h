// The system's edge: the program's texts are UTF-8 bytes (CString), Windows speaks UTF-16.
// Everything this layer hands to Windows or takes from it is converted here, and only here.
#pragma once

#include "framework/CString.h"

#include <string>
#include <string_view>

// The UTF-16 of UTF-8 bytes. A byte that is not part of UTF-8 becomes U+FFFD. A surrogate
// written on its own in three bytes (as AfxNarrow writes one) becomes that surrogate again.
std::wstring AfxWiden(std::string_view text);
inline std::wstring AfxWiden(const CString& text) { return AfxWiden(text.View()); }

// The UTF-8 of UTF-16. NTFS names may hold a surrogate without its pair, which UTF-8 cannot
// say: it is written in three bytes of its own (as WTF-8 does), so that AfxWiden gives the
// same name back and a path read from the system reaches the system again unchanged.
CString AfxNarrow(std::wstring_view text);
