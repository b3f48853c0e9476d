/*
 * Runs the system's open or save dialog and reports IDOK with a path, or IDCANCEL. The constructor
 * only stores the settings; DoModal widens them to UTF-16, shows the dialog and narrows the chosen
 * path into m_strPathName, which holds the suggested name until then. A responder set through
 * TestResponder, shared by all instances, takes the dialog's place.
 */
#include "framework/FileDialog.h"

#include "framework/WinApp.h"
#include "framework/win32/ComScope.h"
#include "framework/win32/SystemFunction.h"
#include "framework/win32/Utf16.h"

#include <algorithm>
#include <string>

CFileDialog::CFileDialog(BOOL bOpenFileDialog, const char* lpszDefExt, const char* lpszFileName,
                         DWORD dwFlags, const char* lpszFilter, CWnd* pParentWnd)
    : m_bOpenFileDialog(bOpenFileDialog), m_dwFlags(dwFlags), m_strDefExt(lpszDefExt),
      m_strFilter(lpszFilter), m_strPathName(lpszFileName), m_pParentWnd(pParentWnd) {}

CTestResponder<int(const CFileDialog&, CString&)>& CFileDialog::TestResponder() {
    static CTestResponder<int(const CFileDialog&, CString&)> responder;
    return responder;
}

int CFileDialog::DoModal() {
    if (const auto& respond = TestResponder()) {
        CString path;
        const int result = respond(*this, path);
        if (result == static_cast<int>(IDOK))
            m_strPathName = path;
        return result;
    }
    // The filter's fields are separated by NULs, and it ends with two.
    std::wstring filter = AfxWiden(m_strFilter);
    // "Text|*.txt||" becomes Text, NUL, *.txt, NUL, NUL.
    std::ranges::replace(filter, L'|', L'\0');
    const std::wstring defExt = AfxWiden(m_strDefExt);
    std::wstring file = AfxWiden(m_strPathName);
    // The buffer carries the suggested name in and the chosen path out: the name stays at its
    // front, NULs fill the rest.
    file.resize(32768, L'\0'); // a path at any length
    CWnd* pOwner = m_pParentWnd ? m_pParentWnd : (AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr);

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    // A popup already open over the owner becomes the owner instead, so the dialog appears above
    // it.
    ofn.hwndOwner = pOwner && pOwner->m_hWnd ? GetLastActivePopup(pOwner->m_hWnd) : nullptr;
    ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrDefExt = defExt.empty() ? nullptr : defExt.c_str();
    ofn.Flags = m_dwFlags | OFN_EXPLORER | OFN_ENABLESIZING;
    CComScope com; // the dialog shows the shell's folders
    const auto show = AfxSystemFunction<decltype(GetOpenFileNameW)>(
        L"comdlg32.dll", m_bOpenFileDialog ? "GetOpenFileNameW" : "GetSaveFileNameW");
    // Failing to load or show the dialog ends like a cancel: m_strPathName keeps its earlier
    // value.
    if (!show || !show(&ofn))
        return static_cast<int>(IDCANCEL);
    file.resize(file.find(L'\0'));
    m_strPathName = AfxNarrow(file);
    return static_cast<int>(IDOK);
}
