#include "ui/AboutDialog.h"

// Its button and Escape end it through CDialog.
// clang-format off
BEGIN_MESSAGE_MAP(CAboutDialog, CDialog)
END_MESSAGE_MAP()
// clang-format on

void AppendAboutEntry(CWnd& wnd) {
    CMenu* pSysMenu = wnd.GetSystemMenu(FALSE);
    if (!pSysMenu)
        return;
    CString strAboutMenu;
    strAboutMenu.LoadString(IDS_ABOUTBOX);
    if (!strAboutMenu.IsEmpty()) {
        pSysMenu->AppendMenu(MF_SEPARATOR);
        pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
    }
}
