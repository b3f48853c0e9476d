// The folder picker (framework/Pickers.cpp, with the file-open dialog).
#pragma once

#include "framework/TestResponder.h"
#include "framework/Wnd.h"

// Lets the user choose an existing folder; FALSE when cancelled. The picker is owned by
// pOwner and titled lpszTitle.
BOOL ShellBrowseForFolder(CWnd* pOwner, const char* lpszTitle, CString& strFolder);

// Tests answer the picker instead of a person: the responder fills the folder and returns
// whether one was chosen.
CTestResponder<BOOL(const char* lpszTitle, CString& strFolder)>& FolderPickerTestResponder();
