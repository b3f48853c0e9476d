// The file-open dialog.
#pragma once

#include "framework/Wnd.h"

#include <functional>

constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_LONGNAMES = 0x00200000;

class CFileDialog {
public:
    // lpszFilter: "label|patterns|label|patterns||", patterns separated by ';'.
    CFileDialog(BOOL bOpenFileDialog, const char* lpszDefExt = nullptr,
                const char* lpszFileName = nullptr, DWORD dwFlags = OFN_HIDEREADONLY,
                const char* lpszFilter = nullptr, CWnd* pParentWnd = nullptr);

    // IDOK with a chosen file, or IDCANCEL.
    int DoModal();
    // The chosen file's full path with its links resolved (a link is followed to its file).
    CString GetPathName() const { return m_strPathName; }

    const CString& GetFilter() const { return m_strFilter; }
    DWORD GetFlags() const { return m_dwFlags; }

    // Tests answer the dialog instead of a person: the responder sets the path and returns
    // IDOK or IDCANCEL. A null responder shows the real dialog again.
    using Responder = std::function<int(const CFileDialog& dialog, CString& strPath)>;
    static void SetTestResponder(Responder responder);

private:
    BOOL m_bOpenFileDialog;
    DWORD m_dwFlags;
    CString m_strFilter;
    CString m_strPathName;
    CWnd* m_pParentWnd;
};
