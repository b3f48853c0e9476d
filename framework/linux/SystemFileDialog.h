// The file-open dialog (framework/Pickers.cpp, with the folder picker).
#pragma once

#include "framework/TestResponder.h"
#include "framework/Wnd.h"

#include <string_view>

constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_LONGNAMES = 0x00200000;

// A filter string ("label|patterns|...||") in Linux terms, as the file-open dialog shows it.
// Windows names a file's type by its extension; here the module patterns *.DLL and *.OCX
// become shared objects, *.so;*.so.* (versioned names included), and *.* and *.EXE become *,
// since most Linux files, executables among them, have no dot and a pattern *.* hides them.
// Other patterns stay as they are; a label naming its patterns in parentheses at its end
// names the new ones.
CString AfxPlatformFilter(std::string_view filter);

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
    // IDOK or IDCANCEL.
    static CTestResponder<int(const CFileDialog& dialog, CString& strPath)>& TestResponder();

private:
    BOOL m_bOpenFileDialog;
    DWORD m_dwFlags;
    CString m_strFilter;
    CString m_strPathName;
    CWnd* m_pParentWnd;
};
