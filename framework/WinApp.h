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
    friend int AfxWinMain(int argc, char** argv);
};

CWinApp* AfxGetApp();
// The executable's file name without its extension, the caption of message boxes.
CString AfxGetAppTitle();

// Starts the windowing system, runs the application object's InitInstance and ends. Exits
// with 0 unless the windowing system cannot start.
int AfxWinMain(int argc, char** argv);

// Shows a message owned by the main window; IDOK, IDYES or IDNO.
int AfxMessageBox(const char* lpszText, UINT nType = MB_OK);
