/*
 * Asks the user for a folder through a modal wxWidgets dialog, or asks the test responder when one
 * is set.
 */
#include "platform/ShellDialogs.h"

#include "framework/WxBridge.h"

#include <wx/dirdlg.h>

namespace {
// The folder chosen last in this run, as the toolkit named it.
wxString& LastFolder() {
    static wxString folder;
    return folder;
}
} // namespace

CTestResponder<BOOL(const char*, CString&)>& FolderPickerTestResponder() {
    static CTestResponder<BOOL(const char*, CString&)> responder;
    return responder;
}

BOOL ShellBrowseForFolder(CWnd* pOwner, const char* lpszTitle, CString& strFolder) {
    // Returns before LastFolder() is touched, so a test's answer never becomes the folder
    // remembered for the next picker.
    if (const auto& respond = FolderPickerTestResponder())
        return respond(lpszTitle, strFolder);
    wxDirDialog picker(pOwner ? pOwner->GetWxWindow() : nullptr,
                       ToWx(std::string_view(lpszTitle ? lpszTitle : "")),
                       PickerStartFolder(LastFolder()), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    // Cancelling leaves both strFolder and the remembered folder as they were.
    if (picker.ShowModal() != wxID_OK)
        return FALSE;
    LastFolder() = picker.GetPath();
    strFolder = CString(static_cast<const char*>(picker.GetPath().fn_str()));
    return TRUE;
}
