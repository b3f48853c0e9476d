#include "platform/ShellDialogs.h"

#include "framework/WxBridge.h"

#include <wx/dirdlg.h>

namespace {
FolderPickerResponder& TestResponder() {
    static FolderPickerResponder responder;
    return responder;
}

// The folder chosen last in this run, as the toolkit named it.
wxString& LastFolder() {
    static wxString folder;
    return folder;
}
} // namespace

void SetFolderPickerTestResponder(FolderPickerResponder responder) {
    TestResponder() = std::move(responder);
}

BOOL ShellBrowseForFolder(CWnd* pOwner, const char* lpszTitle, CString& strFolder) {
    if (TestResponder())
        return TestResponder()(lpszTitle, strFolder);
    wxDirDialog picker(pOwner ? pOwner->GetWxWindow() : nullptr,
                       ToWx(std::string_view(lpszTitle ? lpszTitle : "")),
                       PickerStartFolder(LastFolder()), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (picker.ShowModal() != wxID_OK)
        return FALSE;
    LastFolder() = picker.GetPath();
    strFolder = CString(static_cast<const char*>(picker.GetPath().fn_str()));
    return TRUE;
}
