// The application object, message boxes, and the program's entry, over Win32.
#pragma once

#include "framework/Wnd.h"

class CWinApp : public CCmdTarget {
public:
    CWinApp();
    ~CWinApp() override;

    // The program runs in here; when it returns, the program ends.
    virtual BOOL InitInstance();

    // Icon resource nID of the program's file, in the size of a window's icon; shared, so it
    // lives as long as the program.
    HICON LoadIcon(UINT nIDResource);

    CWnd* m_pMainWnd = nullptr;
};

// The windowing system, ready for the life of this object: the common controls and the
// program's resource tables. The program, the window tests and the
// benchmarks all start it this way.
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
// The executable's file name without its extension, the caption of message boxes.
CString AfxGetAppTitle();

// Starts the windowing system with the program's resources, runs the application object's
// InitInstance and ends. Exits with 0 unless the windowing system cannot start.
int AfxWinMain(int argc, char** argv, const ResourceTable* pResources);

// Shows a message box owned by the main window's last active pop-up, captioned with the
// application's title, with the exclamation icon unless nType names one; IDOK, IDYES or IDNO.
int AfxMessageBox(const char* lpszText, UINT nType = MB_OK);
