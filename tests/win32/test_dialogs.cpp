// Dialogs on the Win32 framework, built by the dialog manager from the same templates as on
// Linux: their controls, the messages that reach the handlers of a message map, the system
// menu, message boxes.
#include "framework/WinApp.h"
#include "framework/win32/Utf16.h"
#include "platform/Static.h"
#include "tests/support/win32/GuiTest.h"
#include "ui/resources/Resource.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The process list's template, bound and mapped as the program's main window binds and maps it.
class MainDialog : public CDialog {
public:
    MainDialog() : CDialog(IDD_PROCESSLIST_DIALOG) {}
    void DoDataExchange(CDataExchange* pDX) override {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_STATIC_COUNT, m_staticCount);
        DDX_Control(pDX, IDC_LIST_ITEMS, m_list);
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, AfxLoadString(IDS_ABOUTBOX));
        }
        m_list.InsertColumn(0, "0", LVCFMT_LEFT, 120);
        return TRUE;
    }
    void OnSysCommand(UINT nID, LPARAM lParam) {
        m_sysCommands.push_back(nID);
        if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
            CDialog about(IDD_ABOUTBOX);
            m_nAboutResult = about.DoModal();
        } else {
            CDialog::OnSysCommand(nID, lParam);
        }
    }
    void OnRefresh() { ++m_nRefreshes; }
    void OnColumnClick(NMHDR* pNotify, LRESULT* pResult) {
        m_columnClicks.push_back(pNotify->idFrom);
        *pResult = 0;
    }
    void OnDblclk(NMHDR* /*pNotify*/, LRESULT* pResult) {
        ++m_nDoubleClicks;
        *pResult = 0;
    }

    CStatic m_staticCount;
    CListCtrl m_list;
    std::vector<UINT> m_sysCommands;
    int m_nAboutResult = 0;
    int m_nRefreshes = 0;
    std::vector<UINT_PTR> m_columnClicks;
    int m_nDoubleClicks = 0;

    DECLARE_MESSAGE_MAP()
};

// clang-format off
BEGIN_MESSAGE_MAP(MainDialog, CDialog)
    ON_WM_SYSCOMMAND()
    ON_BN_CLICKED(IDC_REFRESH, OnRefresh)
    ON_NOTIFY(LVN_COLUMNCLICK, IDC_LIST_ITEMS, OnColumnClick)
    ON_NOTIFY(NM_DBLCLK, IDC_LIST_ITEMS, OnDblclk)
END_MESSAGE_MAP()
// clang-format on

RECT PlaceOf(HWND hDialog, HWND hControl) {
    RECT rect{};
    GetWindowRect(hControl, &rect);
    MapWindowPoints(nullptr, hDialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Every control of every template, where the template puts it (its dialog units converted by
// the dialog's font, as Windows does), of its class, with its text from the string table.
TEST(Dialogs, EveryTemplateBuildsItsControls) {
    const ResourceTable& table = *AfxGetResources();
    for (std::size_t d = 0; d < table.nDialogs; ++d) {
        const DialogTemplate& t = table.pDialogs[d];
        CDialog dialog(t.nID);
        ASSERT_TRUE(dialog.Create()) << t.nID;
        const HWND hDialog = dialog.m_hWnd;
        EXPECT_EQ(TextOf(hDialog), std::string(AfxLoadString(t.nIDCaption))) << t.nID;
        RECT client{0, 0, t.cx, t.cy}, shown{};
        MapDialogRect(hDialog, &client);
        GetClientRect(hDialog, &shown);
        EXPECT_GE(shown.right, client.right) << t.nID;
        EXPECT_EQ(shown.bottom, client.bottom) << t.nID;
        EXPECT_EQ(GetWindowLongW(hDialog, GWL_STYLE) & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
                  static_cast<LONG>(t.dwStyle & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX)));

        HWND hControl = GetWindow(hDialog, GW_CHILD);
        for (std::size_t i = 0; i < t.nItems; ++i, hControl = GetWindow(hControl, GW_HWNDNEXT)) {
            const DialogItemTemplate& item = t.pItems[i];
            ASSERT_NE(hControl, nullptr) << t.nID << " control " << i;
            EXPECT_EQ(ClassName(hControl), item.pszClass) << t.nID << " control " << i;
            if (item.nID >= 0) {
                EXPECT_EQ(GetDlgCtrlID(hControl), item.nID);
            }
            // A place and a size, each converted (as the dialog manager converts them). A text
            // that needs more room than that has it (DialogLayout tests that): its control may
            // be wider, and what follows it on its row further right.
            RECT expected{item.x, item.y, item.cx, item.cy};
            MapDialogRect(hDialog, &expected);
            const RECT placed = PlaceOf(hDialog, hControl);
            EXPECT_GE(placed.left, expected.left) << t.nID << " control " << i;
            EXPECT_EQ(placed.top, expected.top) << t.nID << " control " << i;
            // An icon is as large as the icon; a combo box's height holds its drop-down.
            if (!item.nIcon) {
                EXPECT_GE(placed.right - placed.left, expected.right) << t.nID << " control " << i;
            }
            if (!item.nIcon && std::string(item.pszClass) != WC_COMBOBOX) {
                EXPECT_EQ(placed.bottom - placed.top, expected.bottom) << t.nID << " control " << i;
            }
            if (item.nIcon) {
                EXPECT_NE(SendMessageW(hControl, STM_GETICON, 0, 0), 0) << "icon " << item.nIcon;
            } else if (item.nIDText) {
                EXPECT_EQ(TextOf(hControl), std::string(AfxLoadString(item.nIDText)));
            }
        }
        EXPECT_EQ(hControl, nullptr) << "controls the template does not have";
        dialog.DestroyWindow();
    }
}

class Main : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dialog.Create());
        AfxGetApp()->m_pMainWnd = &dialog;
    }
    void TearDown() override { AfxGetApp()->m_pMainWnd = nullptr; }

    MainDialog dialog;
};

TEST_F(Main, DataExchangeBindsTheTemplatesControls) {
    EXPECT_EQ(dialog.m_list.m_hWnd, GetDlgItem(dialog.m_hWnd, IDC_LIST_ITEMS));
    EXPECT_EQ(dialog.m_staticCount.m_hWnd, GetDlgItem(dialog.m_hWnd, IDC_STATIC_COUNT));
    EXPECT_EQ(CWnd::FromHandlePermanent(dialog.m_list.m_hWnd), &dialog.m_list);
    EXPECT_EQ(CDialog::FromWindow(dialog.m_hWnd), &dialog);
    dialog.m_staticCount.SetWindowText("57个");
    EXPECT_EQ(WindowText(dialog.m_staticCount), "57个");
    dialog.DestroyWindow();
    EXPECT_EQ(dialog.m_list.m_hWnd, nullptr);
}

// Clicks, a header click and a double click, as the controls report them to the dialog.
TEST_F(Main, ClicksReachTheirHandlers) {
    PostMessageW(GetDlgItem(dialog.m_hWnd, IDC_REFRESH), BM_CLICK, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return dialog.m_nRefreshes == 1; }));
    ClickHeader(dialog.m_list, 0);
    EXPECT_TRUE(PumpUntil([&] { return dialog.m_columnClicks.size() == 1; }));
    EXPECT_EQ(dialog.m_columnClicks.front(), static_cast<UINT_PTR>(IDC_LIST_ITEMS));
    PostMessageW(dialog.m_list.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(40, 60));
    EXPECT_TRUE(PumpUntil([&] { return dialog.m_nDoubleClicks == 1; }));
    // Escape and the close box cancel, through the dialog's own IDCANCEL.
    PostMessageW(dialog.m_hWnd, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(PumpUntil([&] { return dialog.GetModalResult() == static_cast<int>(IDCANCEL); }));
}

// The About entry stands at the end of the system menu, below a separator; choosing it runs
// the handler, which opens the About box; every other command is the window's own.
TEST_F(Main, TheSystemMenuEndsWithTheAboutEntry) {
    CMenu* pMenu = dialog.GetSystemMenu(FALSE);
    ASSERT_NE(pMenu, nullptr);
    const int n = pMenu->GetMenuItemCount();
    ASSERT_GE(n, 3);
    EXPECT_EQ(GetMenuItemID(pMenu->m_hMenu, n - 1), static_cast<UINT>(IDM_ABOUTBOX));
    EXPECT_EQ(GetMenuState(pMenu->m_hMenu, n - 2, MF_BYPOSITION) & MF_SEPARATOR,
              static_cast<UINT>(MF_SEPARATOR));
    wchar_t entry[64] = {};
    GetMenuStringW(pMenu->m_hMenu, n - 1, entry, 64, MF_BYPOSITION);
    EXPECT_EQ(AfxNarrow(entry), AfxLoadString(IDS_ABOUTBOX));

    std::string caption;
    bool bIcon = false;
    ModalAnswers answers;
    answers.Then([&](HWND hAbout) {
        caption = TextOf(hAbout);
        for (HWND c = GetWindow(hAbout, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            bIcon = bIcon || SendMessageW(c, STM_GETICON, 0, 0) != 0;
        PressButton(hAbout, IDOK);
    });
    PostMessageW(dialog.m_hWnd, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    EXPECT_TRUE(PumpUntil([&] { return dialog.m_nAboutResult != 0; }));
    EXPECT_EQ(dialog.m_nAboutResult, static_cast<int>(IDOK));
    EXPECT_EQ(caption, std::string(AfxLoadString(IDS_ABOUT_CAPTION)));
    EXPECT_TRUE(bIcon) << "the About box shows icon 128";

    ShowWindow(dialog.m_hWnd, SW_SHOW);
    PostMessageW(dialog.m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(PumpUntil([&] { return dialog.IsIconic() != FALSE; }));
    PostMessageW(dialog.m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(PumpUntil([&] { return dialog.GetModalResult() == static_cast<int>(IDCANCEL); }));
    EXPECT_EQ(dialog.m_sysCommands, (std::vector<UINT>{IDM_ABOUTBOX, SC_MINIMIZE, SC_CLOSE}));
}

// Captioned with the program's file name without its extension, the exclamation icon, owned
// by the main window, No the default where asked; the pressed button is the answer.
TEST_F(Main, MessageBoxes) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring title = self;
    title = title.substr(title.rfind(L'\\') + 1);
    title = title.substr(0, title.rfind(L'.'));

    std::vector<MessageBoxView> seen;
    ModalAnswers answers;
    answers
        .Then([&](HWND hBox) {
            seen.push_back(ReadMessageBox(hBox));
            PressButton(hBox, IDYES);
        })
        .Then([&](HWND hBox) {
            seen.push_back(ReadMessageBox(hBox));
            PressButton(hBox, IDNO);
        })
        .Then([&](HWND hBox) {
            seen.push_back(ReadMessageBox(hBox));
            PressButton(hBox, IDOK);
        });
    const char* question = "确定要结束进程1234 - x.exe吗?";
    EXPECT_EQ(AfxMessageBox(question, MB_YESNO | MB_DEFBUTTON2), static_cast<int>(IDYES));
    EXPECT_EQ(AfxMessageBox(question, MB_YESNO | MB_DEFBUTTON2), static_cast<int>(IDNO));
    EXPECT_EQ(AfxMessageBox("请先选中要查看的进程!", MB_OK), static_cast<int>(IDOK));
    ASSERT_EQ(seen.size(), 3u);
    for (const MessageBoxView& box : seen) {
        EXPECT_EQ(box.caption, std::string(AfxNarrow(title).View()));
        EXPECT_TRUE(box.hasIcon);
        EXPECT_EQ(box.owner, dialog.m_hWnd);
    }
    EXPECT_EQ(seen[0].text, question);
    EXPECT_EQ(seen[0].buttons, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(seen[0].defaultButton, static_cast<int>(IDNO));
    EXPECT_EQ(seen[2].buttons, (std::vector<int>{IDOK}));
}

} // namespace
