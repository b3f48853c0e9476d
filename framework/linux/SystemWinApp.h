// The application object, message boxes, and the program's entry, over wxWidgets (the
// contract: framework/WinApp.h).
#pragma once

#include "framework/Wnd.h"

#include <map>
#include <memory>

class CWinApp : public CCmdTarget {
public:
    CWinApp();
    ~CWinApp() override;

    virtual BOOL InitInstance();

    HICON LoadIcon(UINT nIDResource);

    CWnd* m_pMainWnd = nullptr;

private:
    // Loaded icons, released when the program ends, while the toolkit is still up.
    std::map<UINT, std::unique_ptr<CIcon>> m_icons;
    friend int AfxWinMain(int argc, char** argv, const ResourceTable* pResources);
};

// The display, the image handlers the icons load through, and the resource tables.
class CToolkit {
public:
    CToolkit(int& argc, char** argv, const ResourceTable* pResources);
    ~CToolkit();
    CToolkit(const CToolkit&) = delete;
    CToolkit& operator=(const CToolkit&) = delete;

    // FALSE without a display.
    BOOL IsStarted() const { return m_bStarted; }

private:
    bool m_bEntered = false;
    BOOL m_bStarted = FALSE;
};

CWinApp* AfxGetApp();
CString AfxGetAppTitle();

// AFX_EXIT_NO_DISPLAY when the windowing system cannot start.
int AfxWinMain(int argc, char** argv, const ResourceTable* pResources);

// A wxMessageDialog, its buttons' texts from the string table.
int AfxMessageBox(const char* lpszText, UINT nType = MB_OK);
