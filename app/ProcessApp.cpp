#include "app/ProcessApp.h"

#include "framework/StartupTask.h"
#include "snapshot/ProcessTools.h"
#include "ui/ProcessListDialog.h"

#include <utility>

BOOL CProcessApp::InitInstance() {
    // Control containment and three-dimensional controls have no meaning on GTK.

    // The first snapshot is begun before the window is made, on a thread of its own; the list
    // waits for it only where it is filled. Nothing else reads processes until then.
    ProcessSnapshot first;
    CStartupTask snapshot([&first] {
        CProcessTools tools;
        tools.BuildProcessList(first);
    });
    CProcessListDialog dlg;
    dlg.m_takeFirstSnapshot = [&](ProcessSnapshot& shown) {
        snapshot.Join();
        shown = std::move(first);
    };
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr; // the dialog, and with it its snapshot, goes now
    return FALSE;
}

// The one application object, constructed when the windows' module is loaded.
static CProcessApp theApp;
