// The file-open dialog: the system's common file dialog.
#pragma once

#include "framework/TestResponder.h"
#include "framework/Wnd.h"

#include <commdlg.h>

class CFileDialog {
public:
    // lpszFilter: "label|patterns|label|patterns||", patterns separated by ';'.
    CFileDialog(BOOL bOpenFileDialog, const char* lpszDefExt = nullptr,
                const char* lpszFileName = nullptr, DWORD dwFlags = OFN_HIDEREADONLY,
                const char* lpszFilter = nullptr, CWnd* pParentWnd = nullptr);

    // IDOK with a chosen file, or IDCANCEL. The dialog is Explorer's, resizable, owned by the
    // parent or else by the main window.
    int DoModal();
    // The chosen file's full path (a shortcut chosen is followed to its target).
    CString GetPathName() const { return m_strPathName; }

    const CString& GetFilter() const { return m_strFilter; }
    DWORD GetFlags() const { return m_dwFlags; }

    // Tests answer the dialog instead of a person: the responder sets the path and returns
    // IDOK or IDCANCEL.
    static CTestResponder<int(const CFileDialog& dialog, CString& strPath)>& TestResponder();

private:
    BOOL m_bOpenFileDialog;
    DWORD m_dwFlags;
    CString m_strDefExt;
    CString m_strFilter;
    CString m_strPathName;
    CWnd* m_pParentWnd;
};
