// The folder picker.
#pragma once

#include "framework/Wnd.h"

#include <functional>

// Lets the user choose an existing folder; FALSE when cancelled. The picker is owned by
// pOwner and titled lpszTitle.
BOOL ShellBrowseForFolder(CWnd* pOwner, const char* lpszTitle, CString& strFolder);

// Tests answer the picker instead of a person: the responder fills the folder and returns
// whether one was chosen. A null responder shows the real picker again.
using FolderPickerResponder = std::function<BOOL(const char* lpszTitle, CString& strFolder)>;
void SetFolderPickerTestResponder(FolderPickerResponder responder);
