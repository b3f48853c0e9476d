// The rows of a list view, kept by the list itself (one text per column, the item data, the
// check state, the hint) and read by the tree view through a model of their own: nothing is
// copied per row into the view. For the list view's own files (platform/linux/List*.cpp).
#pragma once

#include "platform/ListCtrl.h"

#include <wx/dataview.h>

#include <string>
#include <unordered_map>
#include <vector>

struct ListRow {
    std::vector<CString> texts;
    DWORD_PTR data = 0;
    bool checked = false;
    CString hint;           // empty: the row carries no hint
    std::string spokenHint; // the hint as a screen reader is given it: UTF-8
};

class CListRows {
public:
    int Count() const { return static_cast<int>(m_rows.size()); }
    bool Has(int nItem) const { return nItem >= 0 && nItem < Count(); }
    ListRow& operator[](int nItem) { return m_rows[static_cast<std::size_t>(nItem)]; }
    const ListRow& operator[](int nItem) const { return m_rows[static_cast<std::size_t>(nItem)]; }

    // A row at nItem (at the end when nItem is past it) with nColumns texts, the first one
    // given; returns where it went.
    int Insert(int nItem, const char* lpszText, std::size_t nColumns);
    void Clear();
    void SetData(int nItem, DWORD_PTR dwData);
    // Reorders by the comparison over item data, equal rows keeping their order, and returns
    // where the row at nFollow went (-1 for -1). The rows stay in place while the comparison
    // runs, so it can look them up.
    int Sort(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData, int nFollow);
    // The first row after nStart holding that item data, or -1.
    int Find(DWORD_PTR dwData, int nStart) const;

private:
    std::vector<ListRow> m_rows;
    // Filled on demand by Find, and forgotten whenever item data or positions change.
    mutable std::unordered_map<DWORD_PTR, int> m_rowOfData;
    mutable bool m_rowOfDataValid = false;
};

// The model column of the check state; the texts follow it, the program's column k being model
// column 1 + k.
constexpr unsigned kCheckColumn = 0;

// What the tree view reads the rows through, with the colours they are drawn in.
class CListModel : public wxDataViewVirtualListModel {
public:
    explicit CListModel(CListCtrl::Impl* impl) : wxDataViewVirtualListModel(0), m_impl(impl) {}

    unsigned GetColumnCount() const override;
    wxString GetColumnType(unsigned col) const override;
    void GetValueByRow(wxVariant& value, unsigned row, unsigned col) const override;
    // Only a click in the check column writes: the user's own check.
    bool SetValueByRow(const wxVariant& value, unsigned row, unsigned col) override;
    bool GetAttrByRow(unsigned row, unsigned col, wxDataViewItemAttr& attr) const override;

    // The list this model shows, or null once the list has let go of its view (the view owns
    // the model and may outlive the list).
    CListCtrl::Impl* m_impl;

private:
    ListRow* RowAt(unsigned row) const;
};
