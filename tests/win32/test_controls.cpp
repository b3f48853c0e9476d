// The list view and combo box as the dialogs rely on them, on the system's own controls.
#include "framework/win32/Utf16.h"
#include "tests/support/win32/GuiTest.h"
#include "ui/resources/Resource.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A dialog with one list and one combo box, bound as the program binds them.
class ControlsDialog : public CDialog {
public:
    ControlsDialog() : CDialog(IDD_LOADEDFILES_DIALOG) {}
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, IDC_LIST_ITEMS, m_list);
        DDX_Control(pDX, IDC_COMBO_PROCESS, m_combo);
    }
    void OnSelChange() { ++m_selChanges; }

    CListCtrl m_list;
    CComboBox m_combo;
    int m_selChanges = 0;

    DECLARE_MESSAGE_MAP()
};

// clang-format off
BEGIN_MESSAGE_MAP(ControlsDialog, CDialog)
    ON_CBN_SELCHANGE(IDC_COMBO_PROCESS, OnSelChange)
END_MESSAGE_MAP()
// clang-format on

class Controls : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dialog.Create());
        list().SetExtendedStyle(list().GetExtendedStyle() | LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES |
                                LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
        for (int c = 0; c < 3; ++c)
            list().InsertColumn(c, "列", LVCFMT_LEFT, 120);
    }
    void Fill(const std::vector<std::string>& names) {
        list().DeleteAllItems();
        for (const std::string& name : names) {
            const int r = list().InsertItem(list().GetItemCount(), name.c_str());
            list().SetItemText(r, 1, ("id" + std::to_string(r)).c_str());
            list().SetItemData(r, static_cast<DWORD_PTR>(r));
        }
    }
    CListCtrl& list() { return dialog.m_list; }

    ControlsDialog dialog;
};

TEST_F(Controls, ColumnsAndColours) {
    EXPECT_EQ(SendMessageW(list().m_hWnd, LVM_GETCOLUMNWIDTH, 0, 0),
              MulDiv(120, static_cast<int>(GetDpiForWindow(list().m_hWnd)), 96));
    EXPECT_EQ(list().GetExtendedStyle() & LVS_EX_CHECKBOXES, static_cast<DWORD>(LVS_EX_CHECKBOXES));
    // The text reads on the background the program sets: dark on the pale yellow, light on a
    // dark one; hinted rows too.
    const struct {
        COLORREF background, text;
    } cases[] = {{RGB(255, 255, 225), RGB(0, 0, 0)}, {RGB(20, 20, 40), RGB(255, 255, 255)}};
    for (const auto& c : cases) {
        list().SetBkColor(c.background);
        list().SetTextBkColor(c.background);
        EXPECT_EQ(static_cast<COLORREF>(SendMessageW(list().m_hWnd, LVM_GETBKCOLOR, 0, 0)),
                  c.background);
        EXPECT_EQ(static_cast<COLORREF>(SendMessageW(list().m_hWnd, LVM_GETTEXTCOLOR, 0, 0)),
                  c.text);
        EXPECT_NE(list().GetHintColor(), c.background);
        EXPECT_NE(list().GetHintColor(), c.text);
    }
}

// Texts come back as they went in: Chinese, empty, long, and a name the file system may hold
// that is not Unicode (a surrogate alone).
TEST_F(Controls, TextsComeBackAsTheyWentIn) {
    const std::vector<std::string> texts = {"plain", "进程管理", "", std::string(5000, 'x') + "尾",
                                            "\xed\xa0\x80x"};
    Fill(texts);
    for (std::size_t r = 0; r < texts.size(); ++r)
        EXPECT_EQ(std::string(list().GetItemText(static_cast<int>(r), 0)), texts[r]) << r;
    EXPECT_EQ(list().GetItemText(1, 1), "id1");
    EXPECT_EQ(list().GetItemText(9, 0), ""); // no such row
}

// The program's comparison asks the list for each row's first text by its item data while the
// list sorts, as the design's row ordering does.
int ByUpperName(LPARAM a, LPARAM b, LPARAM listControl) {
    const auto& list = *reinterpret_cast<const CListCtrl*>(listControl);
    LVFINDINFO find{};
    find.flags = LVFI_PARAM;
    find.lParam = a;
    CString first = list.GetItemText(list.FindItem(&find), 0);
    find.lParam = b;
    CString second = list.GetItemText(list.FindItem(&find), 0);
    const auto order = first.MakeUpper() <=> second.MakeUpper();
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

TEST_F(Controls, SortingMovesWholeRowsAndKeepsTheSelection) {
    Fill({"notepad.exe", "_tool.exe", "B.exe", "a.exe", "9.exe"});
    list().SetCheck(1, TRUE);
    SelectRow(list(), 2);
    list().SetItemHint(3, "已删除或替换的文件: 1");
    const auto before = Rows(list());
    ASSERT_TRUE(list().SortItems(ByUpperName, reinterpret_cast<DWORD_PTR>(&list())));
    // Digits before letters, an underscore after them; each row whole.
    const auto after = Rows(list());
    ASSERT_EQ(after.size(), before.size());
    const std::size_t order[] = {4, 3, 2, 0, 1};
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i], before[order[i]]) << i;
    EXPECT_EQ(list().GetNextItem(-1, LVNI_SELECTED), 2);       // "B.exe" stays at 2
    EXPECT_TRUE(list().GetCheck(4));                           // "_tool.exe" moved to the end
    EXPECT_EQ(list().GetItemHint(1), "已删除或替换的文件: 1"); // "a.exe" moved to 1
    EXPECT_EQ(list().GetItemHint(0), "");
    LVFINDINFO find{};
    find.flags = LVFI_PARAM;
    find.lParam = 1;
    EXPECT_EQ(list().FindItem(&find), 4);
}

TEST_F(Controls, SelectionAndChecksAfterRefill) {
    Fill({"a", "b", "c"});
    EXPECT_EQ(list().GetNextItem(-1, LVNI_SELECTED), -1);
    SelectRow(list(), 1);
    EXPECT_EQ(list().GetNextItem(-1, LVNI_SELECTED), 1);
    list().SetCheck(0, TRUE);
    list().SetCheck(2, TRUE);
    list().SetCheck(2, FALSE);
    EXPECT_TRUE(list().GetCheck(0));
    EXPECT_FALSE(list().GetCheck(2));
    list().SetItemHint(0, "hint");
    Fill({"x", "y"});
    EXPECT_EQ(list().GetNextItem(-1, LVNI_SELECTED), -1);
    EXPECT_FALSE(list().GetCheck(0));
    EXPECT_EQ(list().GetItemHint(0), "");
}

// A hinted row's tool tip carries the hint, as the list view asks for it.
TEST_F(Controls, AHintedRowsToolTip) {
    Fill({"a", "b"});
    list().SetItemHint(1, "已删除或替换的文件: 2");
    for (int row : {0, 1}) {
        wchar_t text[256] = L"b";
        NMLVGETINFOTIPW tip{};
        tip.hdr = {list().m_hWnd, IDC_LIST_ITEMS, static_cast<UINT>(LVN_GETINFOTIPW)};
        tip.pszText = text;
        tip.cchTextMax = 256;
        tip.iItem = row;
        SendMessageW(dialog.m_hWnd, WM_NOTIFY, IDC_LIST_ITEMS, reinterpret_cast<LPARAM>(&tip));
        EXPECT_EQ(AfxNarrow(text), row == 1 ? "b\n已删除或替换的文件: 2" : "b") << row;
    }
}

TEST_F(Controls, ComboBoxKeepsInsertionOrderAndNotifiesOnlyForTheUser) {
    CComboBox& combo = dialog.m_combo;
    EXPECT_EQ(combo.GetCurSel(), -1);
    // Inserted at the end, at the front and in the middle, in a box with the sorted style.
    const struct {
        int at;
        const char* text;
        DWORD_PTR data;
    } inserts[] = {{0, "20 - b", 7}, {1, "10 - z", 3}, {0, "30 - a", 9}, {1, "5 - 进程", 1}};
    for (const auto& insert : inserts)
        combo.SetItemData(combo.InsertString(insert.at, insert.text), insert.data);
    const char* expected[] = {"30 - a", "5 - 进程", "20 - b", "10 - z"};
    const DWORD_PTR expectedData[] = {9, 1, 7, 3};
    ASSERT_EQ(combo.GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        CString text;
        combo.GetLBText(i, text);
        EXPECT_EQ(text, expected[i]);
        EXPECT_EQ(combo.GetItemData(i), expectedData[i]);
    }
    EXPECT_EQ(combo.SetCurSel(2), 2);
    EXPECT_EQ(combo.GetCurSel(), 2);
    EXPECT_EQ(dialog.m_selChanges, 0);
    // A person's key press chooses the next entry, and the dialog hears of it.
    SendMessageW(combo.m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(combo.GetCurSel(), 3);
    EXPECT_EQ(dialog.m_selChanges, 1);
    combo.ResetContent();
    EXPECT_EQ(combo.GetCount(), 0);
    EXPECT_EQ(combo.GetCurSel(), -1);
}

} // namespace
