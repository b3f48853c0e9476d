#include "framework/WinApp.h"

#include "framework/Module.h"
#include "framework/win32/SystemFunction.h"
#include "framework/win32/Utf16.h"

namespace {
CWinApp* g_pApp = nullptr;
} // namespace

CWinApp::CWinApp() { g_pApp = this; }

CWinApp::~CWinApp() {
    // A later object may have taken over the registration, which this one must then leave alone.
    if (g_pApp == this)
        g_pApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

HICON CWinApp::LoadIcon(UINT nIDResource) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(nIDResource),
                                         IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

CWinApp* AfxGetApp() { return g_pApp; }

CToolkit::CToolkit(int& /*argc*/, char** /*argv*/, const ResourceTable* pResources) {
    AfxSetResources(pResources);
    const INITCOMMONCONTROLSEX controls{
        sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_WIN95_CLASSES};
    // Not imported: comctl32 is no KnownDLL, and the loader would look for an import beside
    // the program before main restricts where libraries come from. The manifest's version 6
    // is what this load finds.
    auto* init =
        AfxSystemFunction<decltype(InitCommonControlsEx)>(L"comctl32.dll", "InitCommonControlsEx");
    m_bStarted = init && init(&controls);
}

int AfxWinMain(int argc, char** argv, const ResourceTable* pResources) {
    CToolkit toolkit(argc, argv, pResources);
    if (!toolkit.IsStarted())
        return 1;
    if (CWinApp* app = AfxGetApp())
        app->InitInstance(); // returns when the main dialog has ended
    return 0;
}

int AfxMessageBox(const char* lpszText, UINT nType) {
    // MB_YESNO alone has no icon bits and gains the exclamation mark; MB_YESNO | MB_ICONERROR
    // stays as it is.
    if ((nType & MB_ICONMASK) == 0)
        nType |= MB_ICONEXCLAMATION;
    CWnd* pMain = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
    // Owning the box by the active pop-up keeps it in front of an open dialog; without a main
    // window it has no owner.
    HWND hOwner = pMain && pMain->m_hWnd ? GetLastActivePopup(pMain->m_hWnd) : nullptr;
    return MessageBoxW(hOwner, AfxWiden(std::string_view(lpszText ? lpszText : "")).c_str(),
                       AfxWiden(AfxGetAppTitle()).c_str(), nType);
}
