// The application object (CWinApp), the windowing system's start (CToolkit) and the calls
// about the program as a whole: AfxGetApp, AfxGetAppTitle, AfxWinMain, AfxMessageBox. Each
// platform declares them, in its SystemWinApp.h (framework/linux/ over wxWidgets,
// framework/win32/ over Win32; the build puts one on the include path). What they promise on
// every platform is written here, once; the platforms' headers say only how.
//
//  - CWinApp::InitInstance: the program runs in here; when it returns, the program ends.
//    LoadIcon(nID): the icon resource nID, which lives as long as the program. m_pMainWnd is
//    the main window, the owner of message boxes and pickers.
//  - CToolkit starts the windowing system for the life of the object, with the program's
//    resource tables, without a main loop of its own (the dialogs run theirs); IsStarted is
//    FALSE when it could not start. The program, the window tests and the benchmarks all start
//    it this way.
//  - AfxGetAppTitle: the executable's file name without its extension, the caption of message
//    boxes.
//  - AfxWinMain starts the windowing system, runs the application object's InitInstance and
//    ends: 0, unless the windowing system cannot start.
//  - AfxMessageBox(text, MB_OK or MB_YESNO, MB_DEFBUTTON2 for No as the default) shows the
//    text with the exclamation icon (on Windows, unless nType names another), captioned with
//    AfxGetAppTitle, owned by the main window (on Windows by its last active pop-up, a dialog
//    open over it); IDOK, IDYES or IDNO. On Linux a yes/no box can be closed: that is a No.
#pragma once

#include "SystemWinApp.h"
