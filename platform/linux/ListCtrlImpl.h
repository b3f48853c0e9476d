// What the list view's own files share: the list's state, and the toolkit's side of it. The
// jobs are one file each: the rows and the model the view reads them through (ListRows.cpp),
// the colour arithmetic (ListContrast.cpp), the tweaks only GTK offers (ListView.cpp), what a
// screen reader reads (ListAccessibility.cpp); ListCtrl.cpp is the list's own operations.
#pragma once

#include "platform/ListCtrl.h"
#include "platform/linux/ListCtrlView.h"
#include "platform/linux/ListRows.h"

#include <wx/dataview.h>

#include <gtk/gtk.h>

#include <vector>

// A colour the program has not set: the theme's.
constexpr COLORREF kThemeColour = 0xFFFFFFFF;

inline wxColour WxColourOf(COLORREF cr) {
    return wxColour(cr & 0xFF, (cr >> 8) & 0xFF, (cr >> 16) & 0xFF);
}

struct CListCtrl::Impl {
    explicit Impl(CListCtrl& owner) : list(owner) {}

    wxDataViewCtrl* View() const { return ListViewOf(list); }
    GtkTreeView* Tree() const { return GTK_TREE_VIEW(View()->GtkGetTreeView()); }
    // Sends the dialog a list notification (NM_DBLCLK, LVN_COLUMNCLICK).
    void Notify(int code);

    struct Column {
        CString heading;
        int width;
    };

    CListCtrl& list;
    DWORD exStyle = 0;
    std::vector<Column> columns;
    CListRows rows;
    COLORREF textBkColor = kThemeColour;
    COLORREF textColor = 0;      // reads on textBkColor; chosen with it
    CListModel* model = nullptr; // owned by the view; null once the list has let go of it
    COLORREF hintColor = 0;
    bool hintColorValid = false; // until the theme changes
};

// ---- The tweaks only GTK offers (ListView.cpp) --------------------------------------------

// A double click anywhere in the list, typing to find a row by the program's column 0, the
// search box out of the buttons' way, tool tips for cut texts and hints, the list's font.
void ListViewAttach(CListCtrl::Impl& impl);
void ListViewDetach(CListCtrl::Impl& impl);
void ListViewSetGridLines(CListCtrl::Impl& impl, bool bGridLines);
void ListViewAddCheckColumn(CListCtrl::Impl& impl);
void ListViewAddTextColumn(CListCtrl::Impl& impl, int nCol);
// The whole list, empty space included, in that colour, with text that reads on it.
void ListViewSetBackground(CListCtrl::Impl& impl, COLORREF cr);
// GTK's tree view selects the cursor row when it gets the focus and has no cursor yet: this
// gives it a cursor on the first row and selects nothing.
void ListViewResetCursorWithoutSelecting(CListCtrl::Impl& impl);
// The theme's colour for errors, made to read on the rows' background.
COLORREF ListViewHintColour(const CListCtrl::Impl& impl);

// ---- What a screen reader reads (ListAccessibility.cpp) ------------------------------------

// Each cell's accessible description is its row's hint, looked up when a screen reader asks.
void ListAccessibilityAttach(CListCtrl::Impl& impl);
void ListAccessibilityDetach(CListCtrl::Impl& impl);
