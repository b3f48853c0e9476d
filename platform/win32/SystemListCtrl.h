// The list view the dialogs bind with DDX_Control: the common controls' SysListView32, which
// keeps the rows, sorts them (LVM_SORTITEMS) and draws their check boxes itself.
#pragma once

#include "framework/Wnd.h"

#include <map>
#include <vector>

class CListCtrl : public CWnd {
public:
    DWORD GetExtendedStyle() const;
    DWORD SetExtendedStyle(DWORD dwNewStyle);
    // nWidth in pixels at 96 dots an inch, made as wide on a screen of any density.
    int InsertColumn(int nCol, const char* lpszColumnHeading, int nFormat = LVCFMT_LEFT,
                     int nWidth = -1);
    // Also the text colour: one that reads on cr.
    BOOL SetBkColor(COLORREF cr);
    BOOL SetTextBkColor(COLORREF cr);

    BOOL DeleteAllItems();
    int GetItemCount() const;
    // Inserts a row at nItem (at the end when nItem is past it) with its column 0 text.
    int InsertItem(int nItem, const char* lpszItem);
    BOOL SetItemText(int nItem, int nSubItem, const char* lpszText);
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;
    CString GetItemText(int nItem, int nSubItem) const;
    // LVNI_SELECTED from -1: the first selected row, or -1.
    int GetNextItem(int nItem, int nFlags) const;
    BOOL SetCheck(int nItem, BOOL fCheck = TRUE);
    BOOL GetCheck(int nItem) const;
    // Reorders the rows by the comparison over their item data (LVM_SORTITEMS); each row keeps
    // its texts, item data, check state and selection. While it sorts, the comparison may ask
    // the list for a row by its item data (FindItem) and for the row's column 0 text: it gets
    // them as they were when the sort began, without asking the list view mid-sort.
    BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData);
    // LVFI_PARAM: the row holding that item data, or -1.
    int FindItem(const LVFINDINFO* pFindInfo, int nStart = -1) const;

    // Marks a row with a hint: its texts are drawn in a colour of their own, and its tool tip
    // shows the hint. An empty text takes the mark away. The hint stays with its row (with the
    // row's item data) when the rows are reordered.
    BOOL SetItemHint(int nItem, const char* lpszHint);
    CString GetItemHint(int nItem) const;
    // The colour hinted rows are drawn in.
    COLORREF GetHintColor() const;

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    // The rows as the sort began: the row of each item data, and each row's column 0 text.
    std::map<LPARAM, int> m_sortRows;
    std::vector<CString> m_sortTexts;
    bool m_bSorting = false;
    std::map<LPARAM, CString> m_hints; // by item data
    COLORREF m_crBackground = CLR_DEFAULT;
};
