// COM for the shell's dialogs, for as long as one is open: the program starts without it, as
// most of its runs never open one.
#pragma once

#include "framework/Types.h"
#include "framework/win32/SystemFunction.h"

#include <objbase.h>

class CComScope {
public:
    CComScope() {
        const auto initialize = Com<decltype(CoInitializeEx)>("CoInitializeEx");
        m_bOwn = initialize && SUCCEEDED(initialize(nullptr, COINIT_APARTMENTTHREADED));
    }
    ~CComScope() {
        if (m_bOwn)
            Com<decltype(CoUninitialize)>("CoUninitialize")();
    }
    // COM's function `name`, from ole32, loaded when a dialog first needs it.
    template <class Function> static Function* Com(const char* name) {
        return AfxSystemFunction<Function>(L"ole32.dll", name);
    }
    CComScope(const CComScope&) = delete;
    CComScope& operator=(const CComScope&) = delete;

private:
    bool m_bOwn = false; // this scope's initialisation, undone when it ends (S_FALSE counts too)
};
