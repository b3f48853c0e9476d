#include "framework/ShellDialogs.h"

#include "framework/win32/ComScope.h"
#include "framework/win32/SystemFunction.h"
#include "framework/win32/Utf16.h"

#include <shlobj.h>

#include <string>

namespace {

// The folder chosen last in this run.
std::wstring& LastFolder() {
    static std::wstring folder;
    return folder;
}

int CALLBACK OpenAtLastFolder(HWND hWnd, UINT message, LPARAM /*lParam*/, LPARAM /*lpData*/) {
    if (message == BFFM_INITIALIZED && !LastFolder().empty())
        SendMessageW(hWnd, BFFM_SETSELECTIONW, TRUE,
                     reinterpret_cast<LPARAM>(LastFolder().c_str()));
    return 0;
}

} // namespace

CTestResponder<BOOL(const char*, CString&)>& FolderPickerTestResponder() {
    static CTestResponder<BOOL(const char*, CString&)> responder;
    return responder;
}

BOOL ShellBrowseForFolder(CWnd* pOwner, const char* lpszTitle, CString& strFolder) {
    if (const auto& respond = FolderPickerTestResponder())
        return respond(lpszTitle, strFolder);
    const std::wstring title = AfxWiden(std::string_view(lpszTitle ? lpszTitle : ""));
    wchar_t displayName[MAX_PATH] = {};
    BROWSEINFOW browse{};
    browse.hwndOwner = pOwner ? pOwner->m_hWnd : nullptr;
    browse.pszDisplayName = displayName;
    browse.lpszTitle = title.c_str();
    // Only folders of the file system: a shell item without a path (the Control Panel, a
    // printer) is nowhere a file can be copied to.
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    browse.lpfn = &OpenAtLastFolder;
    CComScope com; // the folder browser is a COM object of the single-threaded kind
    const auto browseForFolder =
        AfxSystemFunction<decltype(SHBrowseForFolderW)>(L"shell32.dll", "SHBrowseForFolderW");
    const auto getPath =
        AfxSystemFunction<decltype(SHGetPathFromIDListEx)>(L"shell32.dll", "SHGetPathFromIDListEx");
    const auto freeMemory = CComScope::Com<decltype(CoTaskMemFree)>("CoTaskMemFree");
    if (!browseForFolder || !getPath || !freeMemory)
        return FALSE;
    PIDLIST_ABSOLUTE chosen = browseForFolder(&browse);
    if (!chosen)
        return FALSE;
    std::wstring path(32768, L'\0');
    const BOOL bPath =
        getPath(chosen, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT);
    freeMemory(chosen);
    if (!bPath)
        return FALSE;
    path.resize(path.find(L'\0'));
    LastFolder() = path;
    strFolder = AfxNarrow(path);
    return TRUE;
}
