// A function of a system DLL that only an occasional command needs (the shell's folder browser,
// the common file dialog, COM): the DLL is loaded at the first call, not with the program.
// Under Wine, loading the shell, COM and the common dialogs with the program cost about as much
// as the whole bare dialog's start, for pickers most runs never open.
#pragma once

#include <windows.h>

// The function `name` of the system DLL `dll` (looked for in the system folder only, never
// beside the program), with the type its SDK declaration has: AfxSystemFunction<decltype(X)>.
// Null when the system lacks it. The DLL stays loaded for the rest of the run.
template <class Function> Function* AfxSystemFunction(const wchar_t* dll, const char* name) {
    HMODULE module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module
               ? reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)))
               : nullptr;
}
