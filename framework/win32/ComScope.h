// COM for the shell's dialogs, for as long as one is open: the program starts without it, as
// most of its runs never open one.
#pragma once

#include "framework/Types.h"

#include <objbase.h>

class CComScope {
public:
    CComScope() : m_bOwn(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~CComScope() {
        if (m_bOwn)
            CoUninitialize();
    }
    CComScope(const CComScope&) = delete;
    CComScope& operator=(const CComScope&) = delete;

private:
    bool m_bOwn; // this scope's initialisation, undone when it ends (S_FALSE counts too)
};
