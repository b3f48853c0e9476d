// The list view the dialogs bind with DDX_Control, CListCtrl: declared once here, carried out
// by each platform's ListCtrl.cpp (platform/linux/ over a GTK tree view, its parts in
// ListCtrlImpl.h; platform/win32/ over the common controls' SysListView32, which keeps the rows,
// sorts them and draws their check boxes itself).
#pragma once

#include "framework/Wnd.h"

#include <memory>

// A report-style list: rows of one text per column, each with its item data and check state.
class CListCtrl : public CWnd {
public:
    CListCtrl();
    ~CListCtrl() override;

    DWORD GetExtendedStyle() const;
    DWORD SetExtendedStyle(DWORD dwNewStyle);
    // nWidth in pixels at 96 dots an inch, made as wide on a screen of any density; -1 for a
    // default width.
    int InsertColumn(int nCol, const char* lpszColumnHeading, int nFormat = LVCFMT_LEFT,
                     int nWidth = -1);
    // The whole list in that colour, its text in one that reads on it.
    BOOL SetBkColor(COLORREF cr);
    BOOL SetTextBkColor(COLORREF cr);

    BOOL DeleteAllItems();
    int GetItemCount() const;
    // Inserts a row at nItem (at the end when nItem is past it) with its column 0 text.
    int InsertItem(int nItem, const char* lpszItem);
    BOOL SetItemText(int nItem, int nSubItem, const char* lpszText);
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;
    // The text as it was set: on Linux byte for byte; on Windows through UTF-16, which the
    // control holds, so any valid UTF-8 text comes back as it went in.
    CString GetItemText(int nItem, int nSubItem) const;
    // LVNI_SELECTED from -1: the first selected row, or -1.
    int GetNextItem(int nItem, int nFlags) const;
    BOOL SetCheck(int nItem, BOOL fCheck = TRUE);
    BOOL GetCheck(int nItem) const;
    // Reorders the rows by the comparison over their item data; each row keeps its texts, item
    // data, check state and selection. While it sorts, the comparison may ask the list for a
    // row by its item data (FindItem) and for the row's column 0 text: it gets them as they
    // were when the sort began.
    BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData);
    // LVFI_PARAM: the row holding that item data, or -1.
    int FindItem(const LVFINDINFO* pFindInfo, int nStart = -1) const;

    // Marks a row with a hint: its texts are drawn in a colour for errors made to read on the
    // list's background (GetHintColor), and its tool tip shows the hint. An empty text takes
    // the mark away. The hint stays with its row when the rows are reordered. On Linux a screen
    // reader also reads it as the description of each of the row's cells; on Windows the
    // tool tip is all.
    BOOL SetItemHint(int nItem, const char* lpszHint);
    CString GetItemHint(int nItem) const;
    // The colour hinted rows are drawn in, as 0x00BBGGRR: on Linux the theme's colour for
    // errors, on Windows a red dark or light by the background.
    COLORREF GetHintColor() const;

    // The rows and the native view's side of them, each platform's own (on Linux shared by
    // the list view's own files, platform/linux/ListCtrlImpl.h).
    struct Impl;

protected:
    void PreSubclassWindow() override;
    void Detach() override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    std::unique_ptr<Impl> m_pImpl;
};
