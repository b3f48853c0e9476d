#include "framework/FileDialog.h"

#include "framework/WinApp.h"
#include "framework/WxBridge.h"

#include <wx/filedlg.h>

#include <filesystem>
#include <system_error>

namespace {
CFileDialog::Responder& TestResponder() {
    static CFileDialog::Responder responder;
    return responder;
}

// The chosen file with every link in its path resolved, as a shortcut chosen in a file dialog
// is followed to its target; a path that does not resolve stays as it was.
CString ResolvedPath(const CString& path) {
    std::error_code error;
    const std::filesystem::path resolved =
        std::filesystem::canonical(std::filesystem::path(std::string(path.View())), error);
    return error ? path : CString(resolved.native());
}
} // namespace

CFileDialog::CFileDialog(BOOL bOpenFileDialog, const char* /*lpszDefExt*/, const char* lpszFileName,
                         DWORD dwFlags, const char* lpszFilter, CWnd* pParentWnd)
    : m_bOpenFileDialog(bOpenFileDialog), m_dwFlags(dwFlags), m_strFilter(lpszFilter),
      m_strPathName(lpszFileName), m_pParentWnd(pParentWnd) {}

void CFileDialog::SetTestResponder(Responder responder) { TestResponder() = std::move(responder); }

int CFileDialog::DoModal() {
    if (TestResponder()) {
        CString path;
        const int result = TestResponder()(*this, path);
        if (result == static_cast<int>(IDOK))
            m_strPathName = ResolvedPath(path);
        return result;
    }
    // The filter's "||" end is the toolkit's end of string.
    std::string_view filter = m_strFilter.View();
    while (filter.ends_with('|'))
        filter.remove_suffix(1);
    long style = m_bOpenFileDialog ? wxFD_OPEN : wxFD_SAVE;
    if (m_dwFlags & OFN_FILEMUSTEXIST)
        style |= wxFD_FILE_MUST_EXIST;
    CWnd* owner = m_pParentWnd ? m_pParentWnd : (AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr);
    wxFileDialog dialog(owner ? owner->GetWxWindow() : nullptr,
                        wxString::FromUTF8(m_bOpenFileDialog ? "打开" : "另存为"), wxString(),
                        ToWx(m_strPathName), ToWx(filter), style);
    if (dialog.ShowModal() != wxID_OK)
        return IDCANCEL;
    m_strPathName = ResolvedPath(CString(static_cast<const char*>(dialog.GetPath().fn_str())));
    return IDOK;
}
