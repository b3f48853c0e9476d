// The list view and combo box as the dialogs rely on them, on real GTK widgets.
#include "tests/support/GuiTest.h"
#include "ui/resources/Resource.h"

#include <gtest/gtest.h>

#include <wx/dataview.h>

#include <gtk/gtk.h>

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
    void OnColumnClick(NMHDR* pNotify, LRESULT* pResult) {
        m_clickedFrom = pNotify->idFrom;
        *pResult = 0;
    }

    CListCtrl m_list;
    CComboBox m_combo;
    int m_selChanges = 0;
    UINT_PTR m_clickedFrom = 0;

    DECLARE_MESSAGE_MAP()
};

// clang-format off
BEGIN_MESSAGE_MAP(ControlsDialog, CDialog)
    ON_CBN_SELCHANGE(IDC_COMBO_PROCESS, OnSelChange)
    ON_NOTIFY(LVN_COLUMNCLICK, IDC_LIST_ITEMS, OnColumnClick)
END_MESSAGE_MAP()
// clang-format on

class ListLayer : public testing::Test {
protected:
    void SetUp() override {
        dialog.Create();
        list().SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES);
        for (int c = 0; c < 3; ++c)
            list().InsertColumn(c, "c", LVCFMT_LEFT, 80);
    }
    void Fill(const std::vector<const char*>& names) {
        list().DeleteAllItems();
        for (const char* name : names) {
            const int r = list().InsertItem(list().GetItemCount(), name);
            list().SetItemText(r, 1, (std::string("id") + std::to_string(r)).c_str());
            list().SetItemData(r, static_cast<DWORD_PTR>(r));
        }
    }
    CListCtrl& list() { return dialog.m_list; }

    ControlsDialog dialog;
};

TEST_F(ListLayer, TextsComeBackByteExactAndShowWithoutLoss) {
    // Each byte that is not UTF-8 shows as U+FFFD: overlong forms and surrogates too.
    const char* texts[] = {"plain", "进程管理",   "bad\xff\xfe",  "\xe8\xbf",
                           "",      "\xc0\xaf进", "\xed\xa0\x80x"};
    Fill({texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6]});
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(list().GetItemText(r, 0), texts[r]) << r;
    const wxString bad = wxString::FromUTF8("\xef\xbf\xbd");
    EXPECT_EQ(ShownText(list(), 1, 0), wxString::FromUTF8("进程管理"));
    EXPECT_EQ(ShownText(list(), 2, 0), "bad" + bad + bad);
    EXPECT_EQ(ShownText(list(), 3, 0), bad + bad);
    EXPECT_EQ(ShownText(list(), 5, 0), bad + bad + wxString::FromUTF8("进"));
    EXPECT_EQ(ShownText(list(), 6, 0), bad + bad + bad + "x");
    EXPECT_EQ(list().GetItemText(9, 0), ""); // no such row
}

// A comparison over item data, the way the dialogs order rows.
int ByDataDescending(LPARAM a, LPARAM b, LPARAM) { return a > b ? -1 : (a < b ? 1 : 0); }

TEST_F(ListLayer, SortingMovesWholeRowsAndKeepsTheSelection) {
    Fill({"a", "b", "c", "d"});
    list().SetCheck(1, TRUE);
    SelectRow(list(), 2);
    const auto before = Rows(list());
    ASSERT_TRUE(list().SortItems(ByDataDescending, 0));
    const auto after = Rows(list());
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i], before[before.size() - 1 - i]) << i;
    EXPECT_EQ(list().GetNextItem(-1, LVNI_SELECTED), 1); // "c" moved from 2 to 1
    const LVFINDINFO find{LVFI_PARAM, 1};
    EXPECT_EQ(list().FindItem(&find), 2);
    EXPECT_TRUE(list().GetCheck(2));
}

TEST_F(ListLayer, SelectionAndChecksAfterRefill) {
    Fill({"a", "b", "c"});
    EXPECT_EQ(list().GetNextItem(-1, LVNI_SELECTED), -1);
    SelectRow(list(), 1);
    EXPECT_EQ(list().GetNextItem(-1, LVNI_SELECTED), 1);
    list().SetCheck(0, TRUE);
    list().SetCheck(2, TRUE);
    list().SetCheck(2, FALSE);
    EXPECT_TRUE(list().GetCheck(0));
    EXPECT_FALSE(list().GetCheck(2));
    Fill({"x", "y"});
    EXPECT_EQ(list().GetNextItem(-1, LVNI_SELECTED), -1);
    EXPECT_FALSE(list().GetCheck(0));
    // Focusing the view must not select its first row by itself.
    ListViewOf(list())->SetFocus();
    wxYield();
    EXPECT_EQ(list().GetNextItem(-1, LVNI_SELECTED), -1);
}

// A screen reader reads a row's hint as each of its cells' description, whenever it asks: the
// cells hold no copy of it.
TEST_F(ListLayer, EachCellOfAHintedRowIsDescribedByTheHint) {
    Fill({"a", "b", "c"});
    const int columns = static_cast<int>(ListViewOf(list())->GetColumnCount()); // the checks too
    const auto described = [&](int row) {
        std::vector<std::string> texts;
        texts.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c)
            texts.push_back(Description(list(), row, c));
        return texts;
    };
    const std::vector<std::string> none(static_cast<std::size_t>(columns), "");
    EXPECT_EQ(described(1), none);
    list().SetItemHint(1, "bad\xff hint");
    // As shown: each byte that is not UTF-8 as U+FFFD.
    EXPECT_EQ(described(1), std::vector<std::string>(columns, "bad\xef\xbf\xbd hint"));
    EXPECT_EQ(described(0), none);
    EXPECT_EQ(described(2), none);
    ASSERT_TRUE(list().SortItems([](LPARAM a, LPARAM b, LPARAM) { return a > b ? -1 : 1; }, 0));
    EXPECT_EQ(described(1), std::vector<std::string>(columns, "bad\xef\xbf\xbd hint"));
    EXPECT_EQ(Description(list(), 0, 1), "");
    list().SetItemHint(1, "");
    EXPECT_EQ(described(1), none);
    // The first row too, to its first cell, which GTK says has no position.
    list().SetItemHint(0, "first");
    EXPECT_EQ(described(0), std::vector<std::string>(columns, "first"));

    // Other tree views (a file chooser's) keep their cells' own descriptions.
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    gtk_list_store_insert_with_values(store, nullptr, -1, 0, "x", -1);
    GtkWidget* other = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_ref_sink(other);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(other), -1, "x",
                                                gtk_cell_renderer_text_new(), "text", 0, nullptr);
    AtkObject* cell = atk_table_ref_at(ATK_TABLE(gtk_widget_get_accessible(other)), 0, 0);
    ASSERT_NE(cell, nullptr);
    atk_object_set_description(cell, "its own");
    EXPECT_STREQ(atk_object_get_description(cell), "its own");
    g_object_unref(cell);
    gtk_widget_destroy(other);
    g_object_unref(other);
    g_object_unref(store);
}

// The face each part of a text is drawn in, as Pango lays it out in the list: (text, family),
// neighbouring parts of one face together.
std::vector<std::pair<std::string, std::string>> FacesOf(CListCtrl& list, const char* text) {
    PangoLayout* layout = gtk_widget_create_pango_layout(ListViewOf(list)->GtkGetTreeView(), text);
    std::vector<std::pair<std::string, std::string>> faces;
    for (GSList* run = pango_layout_get_line_readonly(layout, 0)->runs; run; run = run->next) {
        const PangoItem* item = static_cast<PangoGlyphItem*>(run->data)->item;
        PangoFontDescription* font = pango_font_describe(item->analysis.font);
        const std::string family = pango_font_description_get_family(font);
        pango_font_description_free(font);
        const std::string part(text + item->offset, static_cast<std::size_t>(item->length));
        if (!faces.empty() && faces.back().second == family)
            faces.back().first += part;
        else
            faces.emplace_back(part, family);
    }
    g_object_unref(layout);
    return faces;
}

// The Song face's Latin letters make l look like 1 ("/usr/1ib"): the list takes Latin letters
// and digits from a face in which they differ, and Chinese from the dialog's face.
TEST_F(ListLayer, LatinLettersComeFromAFaceThatTellsLAndOneApart) {
    const wxFont dialogFont = dialog.GetWxWindow()->GetFont();
    const std::string chinese = dialogFont.GetFaceName().utf8_string();
    ASSERT_EQ(chinese, "AR PL UMing CN") << "the machine has no Song face (fonts-arphic-uming)";
    const PangoFontDescription* asked = pango_context_get_font_description(
        gtk_widget_get_pango_context(ListViewOf(list())->GtkGetTreeView()));
    EXPECT_EQ(std::string(pango_font_description_get_family(asked)), "DejaVu Sans Mono," + chinese);
    EXPECT_EQ(pango_font_description_get_size(asked), dialogFont.GetPointSize() * PANGO_SCALE);
    using Faces = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(FacesOf(list(), "/usr/lib/x86_64-linux-gnu Il1 进程管理 0O"),
              (Faces{{"/usr/lib/x86_64-linux-gnu Il1 ", "DejaVu Sans Mono"},
                     {"进程管理", chinese},
                     {" 0O", "DejaVu Sans Mono"}}));
}

TEST_F(ListLayer, AHeaderClickReachesTheDialog) {
    Fill({"a"});
    for (int column : {0, 1, 3}) { // the check column, the first and the last text column
        dialog.m_clickedFrom = 0;
        ClickHeader(list(), column);
        EXPECT_EQ(dialog.m_clickedFrom, static_cast<UINT_PTR>(IDC_LIST_ITEMS)) << column;
    }
}

TEST_F(ListLayer, ComboBoxKeepsInsertionOrderAndNotifiesOnlyForTheUser) {
    CComboBox& combo = dialog.m_combo;
    EXPECT_EQ(combo.GetCurSel(), -1);
    // Inserted at the end, at the front and in the middle.
    const struct {
        int at;
        const char* text;
        DWORD_PTR data;
    } inserts[] = {{0, "20 - b", 7}, {1, "10 - z", 3}, {0, "30 - a", 9}, {1, "5 - m", 1}};
    for (const auto& insert : inserts)
        combo.SetItemData(combo.InsertString(insert.at, insert.text), insert.data);
    const char* expected[] = {"30 - a", "5 - m", "20 - b", "10 - z"};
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
    ChooseEntry(combo, 3);
    EXPECT_EQ(dialog.m_selChanges, 1);
    EXPECT_EQ(combo.GetCurSel(), 3);
    combo.ResetContent();
    EXPECT_EQ(combo.GetCount(), 0);
    EXPECT_EQ(combo.GetCurSel(), -1);
}

} // namespace
