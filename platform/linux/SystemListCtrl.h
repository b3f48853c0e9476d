// The list view the dialogs bind with DDX_Control, over a native GTK tree view.
#pragma once

#include "framework/Wnd.h"

#include <memory>

class wxDataViewCtrl;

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
    int GetItemCount() const;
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

    // The rows and what the view and GTK's signals reach them through, shared by the list
    // view's own files (platform/linux/ListCtrlImpl.h).
    struct Impl;

protected:
    void PreSubclassWindow() override;
    void Detach() override;

private:
    DWORD m_dwExStyle = 0;
    std::unique_ptr<Impl> m_pImpl;
};
