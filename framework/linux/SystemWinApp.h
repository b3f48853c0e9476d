// The application object, message boxes, and the program's entry.
#pragma once

#include "framework/Wnd.h"

#include <map>
#include <memory>

class CWinApp : public CCmdTarget {
public:
    CWinApp();
    ~CWinApp() override;

    // The program runs in here; when it returns, the program ends.
    virtual BOOL InitInstance();

    // Icon resource nID; the application keeps it for the whole run.
    HICON LoadIcon(UINT nIDResource);

    CWnd* m_pMainWnd = nullptr;

private:
    // Loaded icons, released when the program ends, while the toolkit is still up.
    std::map<UINT, std::unique_ptr<CIcon>> m_icons;
    friend int AfxWinMain(int argc, char** argv, const ResourceTable* pResources);
};

// The windowing toolkit, started for the life of this object without a main loop of its own
// (the dialogs run theirs): the display, the image handlers the icons load through, and the
// program's resource tables. The program, the window tests and the benchmarks all start it
// this way.
class CToolkit {
public:
    CToolkit(int& argc, char** argv, const ResourceTable* pResources);
    ~CToolkit();
    CToolkit(const CToolkit&) = delete;
    CToolkit& operator=(const CToolkit&) = delete;

    // FALSE when the toolkit could not start, without a display.
    BOOL IsStarted() const { return m_bStarted; }

private:
    bool m_bEntered = false;
    BOOL m_bStarted = FALSE;
};

CWinApp* AfxGetApp();
// The executable's file name without its extension, the caption of message boxes.
CString AfxGetAppTitle();

// Starts the windowing system with the program's resources, runs the application object's
// InitInstance and ends. Exits with 0 unless the windowing system cannot start
// (AFX_EXIT_NO_DISPLAY).
int AfxWinMain(int argc, char** argv, const ResourceTable* pResources);

// Shows a message owned by the main window; IDOK, IDYES or IDNO.
int AfxMessageBox(const char* lpszText, UINT nType = MB_OK);
