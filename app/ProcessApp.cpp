#include "app/ProcessApp.h"

#include "ui/ProcessListDialog.h"

BOOL CProcessApp::InitInstance() {
    // Control containment and three-dimensional controls have no meaning on GTK.
    CProcessListDialog dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr; // the dialog, and with it its snapshot, goes now
    return FALSE;
}

// The one application object, constructed when the windows' module is loaded.
static CProcessApp theApp;
