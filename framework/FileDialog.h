// The file-open dialog, CFileDialog: declared once here, carried out by each platform's code
// (framework/linux/Pickers.cpp over wxWidgets, framework/win32/FileDialog.cpp over the common
// file dialog).
#pragma once

#include "framework/TestResponder.h"
#include "framework/Wnd.h"

// The system's file dialog, modal over its parent or else over the main window.
class CFileDialog {
public:
    // lpszFilter: "label|patterns|label|patterns||", patterns separated by ';', in Windows
    // terms (*.DLL, *.*): on Linux the dialog shows them in Linux terms (AfxPlatformFilter,
    // framework/linux/PlatformFilter.h). lpszDefExt is the extension Windows adds to a name
    // typed without one; Linux names a file's type by no extension and adds none.
    // OFN_FILEMUSTEXIST: only an existing file is taken.
    CFileDialog(BOOL bOpenFileDialog, const char* lpszDefExt = nullptr,
                const char* lpszFileName = nullptr, DWORD dwFlags = OFN_HIDEREADONLY,
                const char* lpszFilter = nullptr, CWnd* pParentWnd = nullptr);

    // IDOK with a chosen file, or IDCANCEL.
    int DoModal();
    // The chosen file's full path, a link chosen followed to its target: on Linux with every
    // symbolic link in the path resolved (the test responder's path too), on Windows a
    // shortcut followed by the dialog (the test responder's path kept as it is).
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
