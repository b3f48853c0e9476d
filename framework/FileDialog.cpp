#include "framework/FileDialog.h"

#include "framework/WinApp.h"
#include "framework/WxBridge.h"

#include <wx/filedlg.h>

namespace {
CFileDialog::Responder& TestResponder() {
    static CFileDialog::Responder responder;
    return responder;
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
            m_strPathName = path;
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
    m_strPathName = CString(static_cast<const char*>(dialog.GetPath().fn_str()));
    return IDOK;
}
