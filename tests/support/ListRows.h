// Reading a list's rows and a window's text through the framework's own interface (CListCtrl,
// CWnd), the same on every platform: templates over the wrapper, whichever framework gives it.
#pragma once

#include "framework/CString.h"

#include <cstdint>
#include <string>
#include <vector>

struct RowView {
    std::vector<std::string> texts;
    std::uintptr_t data;
    bool checked;
    bool operator==(const RowView&) const = default;
};

// Every row: its first three texts, its item data and its check state.
template <class List> std::vector<RowView> Rows(const List& list) {
    std::vector<RowView> rows;
    for (int i = 0; i < list.GetItemCount(); ++i) {
        RowView row{{}, list.GetItemData(i), list.GetCheck(i) != 0};
        for (int c = 0; c < 3; ++c)
            row.texts.emplace_back(list.GetItemText(i, c));
        rows.push_back(row);
    }
    return rows;
}

// The rows with a check mark, in order.
template <class List> std::vector<int> CheckedRows(const List& list) {
    std::vector<int> rows;
    for (int i = 0; i < list.GetItemCount(); ++i)
        if (list.GetCheck(i))
            rows.push_back(i);
    return rows;
}

// The row whose id column shows `pid`, or -1.
template <class List> int RowOf(const List& list, long pid) {
    for (int i = 0; i < list.GetItemCount(); ++i)
        if (list.GetItemText(i, 1) == std::to_string(pid).c_str())
            return i;
    return -1;
}

template <class Wnd> std::string WindowText(const Wnd& wnd) {
    CString text;
    wnd.GetWindowText(text);
    return std::string(text);
}
