// The list view, combo box and static text the dialogs bind with DDX_Control, over native
// GTK widgets: the list is a GTK tree view, the combo box a GTK combo box.
#pragma once

#include "framework/Wnd.h"

#include <memory>
#include <unordered_map>
#include <vector>

class wxDataViewCtrl;
class wxChoice;
class ListRowsModel;

constexpr int LVCFMT_LEFT = 0;
constexpr int LVNI_SELECTED = 0x0002;
constexpr UINT LVFI_PARAM = 0x0001;

struct LVFINDINFO {
    UINT flags;
    LPARAM lParam;
};

using PFNLVCOMPARE = int (*)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

// A report-style list. The rows live here (one text per column, the item data, the check
// state); the tree view reads them through a model of its own.
class CListCtrl : public CWnd {
public:
    CListCtrl();
    ~CListCtrl() override;

    DWORD GetExtendedStyle() const { return m_dwExStyle; }
    DWORD SetExtendedStyle(DWORD dwNewStyle);
    int InsertColumn(int nCol, const char* lpszColumnHeading, int nFormat = LVCFMT_LEFT,
                     int nWidth = -1);
    BOOL SetBkColor(COLORREF cr);
    BOOL SetTextBkColor(COLORREF cr);

    BOOL DeleteAllItems();
    int GetItemCount() const { return static_cast<int>(m_rows.size()); }
    // Inserts a row at nItem (at the end when nItem is past it) with its column 0 text.
    int InsertItem(int nItem, const char* lpszItem);
    BOOL SetItemText(int nItem, int nSubItem, const char* lpszText);
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;
    // The text exactly as it was set, byte for byte.
    CString GetItemText(int nItem, int nSubItem) const;
    // LVNI_SELECTED from -1: the first selected row, or -1.
    int GetNextItem(int nItem, int nFlags) const;
    BOOL SetCheck(int nItem, BOOL fCheck = TRUE);
    BOOL GetCheck(int nItem) const;
    // Reorders the rows by the comparison over their item data; each row keeps its texts,
    // item data, check state and selection.
    BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData);
    // LVFI_PARAM: the row holding that item data, or -1.
    int FindItem(const LVFINDINFO* pFindInfo, int nStart = -1) const;

    // Marks a row with a hint: its texts are drawn in the theme's colour for errors (made to
    // read on the list's background), its tool tip shows the hint, and a screen reader reads
    // it as the description of each of its cells. An empty text takes the mark away. The hint
    // stays with its row when the rows are reordered.
    BOOL SetItemHint(int nItem, const char* lpszHint);
    CString GetItemHint(int nItem) const;
    // The colour hinted rows are drawn in, as 0x00BBGGRR.
    COLORREF GetHintColor() const;

    // For tests and the accessibility layer: the native view.
    wxDataViewCtrl* GetView() const;

    struct Row {
        std::vector<CString> texts;
        DWORD_PTR data = 0;
        bool checked = false;
        CString hint;
    };

protected:
    void PreSubclassWindow() override;
    void Detach() override;

private:
    void AddTextColumn(int nCol);
    void AddCheckColumn();
    void ResetCursorWithoutSelecting();
    void Notify(int code);
    void DescribeRow(int nItem);
    void DescribeHintedRows();

    DWORD m_dwExStyle = 0;
    struct Column {
        CString heading;
        int width;
    };
    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    COLORREF m_textBkColor = 0xFFFFFFFF;                    // 0xFFFFFFFF: the theme's
    ListRowsModel* m_pModel = nullptr;                      // reference held by the view and by us
    mutable std::unordered_map<DWORD_PTR, int> m_rowOfData; // filled on demand by FindItem
    mutable bool m_rowOfDataValid = false;
    mutable COLORREF m_hintColor = 0;
    mutable bool m_hintColorValid = false; // until the theme changes

    friend class ListRowsModel;
    friend struct ListGtk;
};

// A drop-down list: entries keep the order they are inserted in, each with a value.
class CComboBox : public CWnd {
public:
    void ResetContent();
    int InsertString(int nIndex, const char* lpszString);
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    DWORD_PTR GetItemData(int nIndex) const;
    int GetCount() const;
    int GetCurSel() const;
    // Selects without notifying the program; -1 clears the selection.
    int SetCurSel(int nSelect);
    void GetLBText(int nIndex, CString& rString) const;

protected:
    void PreSubclassWindow() override;

private:
    wxChoice* Choice() const;
    std::vector<DWORD_PTR> m_data;
    std::vector<CString> m_texts;
};

class CStatic : public CWnd {};
