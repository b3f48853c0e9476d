// The application object, message boxes, and the program's entry, over Win32 (the contract:
// framework/WinApp.h).
#pragma once

#include "framework/Wnd.h"

class CWinApp : public CCmdTarget {
public:
    CWinApp();
    ~CWinApp() override;

    virtual BOOL InitInstance();

    // From the program's file, in the size of a window's icon, shared (LR_SHARED).
    HICON LoadIcon(UINT nIDResource);

    CWnd* m_pMainWnd = nullptr;
};

// The common controls and the resource tables.
class CToolkit {
public:
    CToolkit(int& argc, char** argv, const ResourceTable* pResources);
    ~CToolkit() = default;
    CToolkit(const CToolkit&) = delete;
    CToolkit& operator=(const CToolkit&) = delete;

    BOOL IsStarted() const { return m_bStarted; }

private:
    BOOL m_bStarted = FALSE;
};

CWinApp* AfxGetApp();
CString AfxGetAppTitle();

int AfxWinMain(int argc, char** argv, const ResourceTable* pResources);

// MessageBoxW.
int AfxMessageBox(const char* lpszText, UINT nType = MB_OK);
