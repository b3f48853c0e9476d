// Modal dialogs built from the templates of ui/resources/: CDialog, CDataExchange, DDX_Control.
// They wrap each platform's native dialogs, so each platform declares them, in its
// SystemDialog.h (framework/linux/ over wxWidgets, framework/win32/ over the system's dialog
// manager; the build puts one on the include path). What they promise on every platform is
// written here, once; the platforms' headers say only how.
//
// A CDialog is one template, IDD, built into a window with its controls, its texts from the
// string table in the user's language, each longer text given room as AfxFitTexts says
// (framework/DialogLayout.h).
//  - DoModal builds the window, runs OnInitDialog (which calls DoDataExchange) and the modal
//    loop, and returns the result EndDialog gave. OnOK and OnCancel end it with IDOK and
//    IDCANCEL; closing it from its system menu is a cancel.
//  - Create builds the window and runs OnInitDialog without a modal loop, the window hidden:
//    for tests, which then drive the handlers themselves. DestroyWindow destroys it, and the
//    wrappers bound to its controls let go of them.
//  - GetModalResult: the result EndDialog last gave, or -1 while the dialog has not ended.
//  - FromWindow: the CDialog whose native window that is, if any.
//
// DDX_Control(pDX, nIDC, control), in DoDataExchange, binds a wrapper member to the control
// with that id that the template created.
#pragma once

#include "SystemDialog.h"
