/*
 * Stores the list's rows and answers the tree view's questions about them. CListRows owns the rows
 * and an index from item data to position, which changes to the rows' data or order invalidate and
 * Find rebuilds. CListModel copies nothing: it looks each row up through its list, and gives empty
 * values once the list has let go of it. The rows do not notify the model, so whoever changes them
 * must do that afterwards.
 */
#include "platform/linux/ListRows.h"

#include "framework/linux/WxBridge.h"
#include "platform/linux/ListCtrlImpl.h"

#include <algorithm>
#include <numeric>

namespace {
// As many text columns as the view may be given: the model's column count is fixed.
constexpr unsigned kMaxTextColumns = 16;
} // namespace

// ---- The rows ------------------------------------------------------------------------------

int CListRows::Insert(int nItem, const char* lpszText, std::size_t nColumns) {
    // With 3 rows, -1, 3 and 9 all give 3, the end.
    const int at = (nItem < 0 || nItem > Count()) ? Count() : nItem;
    ListRow row;
    // At least one text, so that texts[0] exists even before a column has been added.
    row.texts.resize(std::max<std::size_t>(nColumns, 1));
    row.texts[0] = lpszText;
    m_rows.insert(m_rows.begin() + at, std::move(row));
    m_rowOfDataValid = false;
    return at;
}

void CListRows::Clear() {
    m_rows.clear();
    m_rowOfDataValid = false;
}

void CListRows::SetData(int nItem, DWORD_PTR dwData) {
    (*this)[nItem].data = dwData;
    m_rowOfDataValid = false;
}

int CListRows::Sort(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData, int nFollow) {
    // Sorts positions, not rows. With data 30, 10, 20 and an ascending comparison, order becomes
    // 1, 2, 0, and a row followed from 0 ends up at 2.
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return pfnCompare(static_cast<LPARAM>((*this)[a].data),
                          static_cast<LPARAM>((*this)[b].data), static_cast<LPARAM>(dwData)) < 0;
    });
    std::vector<ListRow> sorted;
    sorted.reserve(m_rows.size());
    int followed = -1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == nFollow)
            followed = static_cast<int>(i);
        sorted.push_back(std::move(m_rows[static_cast<std::size_t>(order[i])]));
    }
    m_rows = std::move(sorted);
    m_rowOfDataValid = false;
    return followed;
}

int CListRows::Find(DWORD_PTR dwData, int nStart) const {
    if (!m_rowOfDataValid) {
        m_rowOfData.clear();
        for (int i = Count() - 1; i >= 0; --i) // the first row wins
            m_rowOfData[(*this)[i].data] = i;
        m_rowOfDataValid = true;
    }
    const auto it = m_rowOfData.find(dwData);
    if (it == m_rowOfData.end())
        return -1;
    // The index holds the first row with this data, so if that lies after nStart it is the answer.
    // With the data in rows 1 and 4, nStart 1 falls through to the scan, which starts at 2 and
    // finds 4.
    if (it->second > nStart)
        return it->second;
    for (int i = nStart + 1; i < Count(); ++i) // rare: a later duplicate
        if ((*this)[i].data == dwData)
            return i;
    return -1;
}

// ---- The model the view reads them through -------------------------------------------------

unsigned CListModel::GetColumnCount() const { return 1 + kMaxTextColumns; }

// These names have to match the variant types the columns' renderers are created with in
// ListView.cpp.
wxString CListModel::GetColumnType(unsigned col) const {
    return col == kCheckColumn ? "bool" : "string";
}

// Null once the list has let go of the model, or for a row past the end; callers must check.
ListRow* CListModel::RowAt(unsigned row) const {
    return (m_impl && row < static_cast<unsigned>(m_impl->rows.Count()))
               ? &m_impl->rows[static_cast<int>(row)]
               : nullptr;
}

void CListModel::GetValueByRow(wxVariant& value, unsigned row, unsigned col) const {
    const ListRow* r = RowAt(row);
    if (col == kCheckColumn) {
        value = r && r->checked;
    } else {
        // Model column 1 is text 0. A row with fewer texts than the view has columns shows empty
        // cells there.
        const unsigned k = col - 1;
        value = (r && k < r->texts.size()) ? ToWx(r->texts[k]) : wxString();
    }
}

bool CListModel::SetValueByRow(const wxVariant& value, unsigned row, unsigned col) {
    ListRow* r = RowAt(row);
    if (!r || col != kCheckColumn)
        return false;
    r->checked = value.GetBool();
    RowChanged(row); // the row's accessible state follows, not only its drawing
    return true;
}

bool CListModel::GetAttrByRow(unsigned row, unsigned col, wxDataViewItemAttr& attr) const {
    const ListRow* r = RowAt(row);
    if (!r || col == kCheckColumn)
        return false;
    const bool hinted = !r->hint.IsEmpty();
    // False leaves the cell to the theme's own colours.
    if (m_impl->textBkColor == kThemeColour && !hinted)
        return false;
    // GTK keeps these colours off selected rows, which show the theme's selection.
    if (m_impl->textBkColor != kThemeColour) {
        attr.SetBackgroundColour(WxColourOf(m_impl->textBkColor));
        attr.SetColour(WxColourOf(m_impl->textColor));
    }
    // Set after the program's text colour so that it replaces it, while the background stays.
    if (hinted)
        attr.SetColour(WxColourOf(m_impl->list.GetHintColor()));
    return true;
}
