// The folder picker: declared once here, carried out by each platform's code
// (framework/linux/Pickers.cpp over wxWidgets, framework/win32/ShellDialogs.cpp over the shell's
// folder browser).
#pragma once

#include "framework/TestResponder.h"
#include "framework/Wnd.h"

// Lets the user choose an existing folder of the file system; FALSE when cancelled. The picker
// is owned by pOwner, titled lpszTitle, and opens at the folder chosen last in this run.
BOOL ShellBrowseForFolder(CWnd* pOwner, const char* lpszTitle, CString& strFolder);

// Tests answer the picker instead of a person: the responder fills the folder and returns
// whether one was chosen.
CTestResponder<BOOL(const char* lpszTitle, CString& strFolder)>& FolderPickerTestResponder();
