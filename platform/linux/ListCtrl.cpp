// The list's own operations, over its rows (ListRows.cpp) and its view (ListView.cpp).
#include "platform/ListCtrl.h"

#include "framework/linux/WxBridge.h"
#include "platform/linux/ListContrast.h"
#include "platform/linux/ListCtrlImpl.h"

void CListCtrl::Impl::Notify(int code) {
    // A list without a parent has nobody to tell. The header lives on the stack, so it is good
    // only while the message is being handled.
    if (!list.m_pParent)
        return;
    NMHDR header{&list, static_cast<UINT_PTR>(list.m_nID), code};
    list.m_pParent->SendMessage(WM_NOTIFY, static_cast<WPARAM>(list.m_nID),
                                reinterpret_cast<LPARAM>(&header));
}

CListCtrl::CListCtrl() : m_pImpl(std::make_unique<Impl>(*this)) {}

// The model may outlive the list with its view, so Detach has to clear the model's pointer to the
// Impl before the Impl is destroyed.
CListCtrl::~CListCtrl() { Detach(); }

// Null as well when the bound window is of another kind. Callers take null to mean that only the
// list's own state can be used.
wxDataViewCtrl* ListViewOf(const CListCtrl& list) {
    return dynamic_cast<wxDataViewCtrl*>(list.GetWxWindow());
}

DWORD CListCtrl::GetExtendedStyle() const { return m_pImpl->exStyle; }

void CListCtrl::PreSubclassWindow() {
    wxDataViewCtrl* view = ListViewOf(*this);
    if (!view)
        return;
    Impl& impl = *m_pImpl;
    impl.model = new CListModel(&impl);
    view->AssociateModel(impl.model);
    impl.model->DecRef(); // the view holds it now
    // Comes after the model is set: ListViewAttach copies impl.model into its header click
    // handler, which reads through it later.
    ListViewAttach(impl);
    ListAccessibilityAttach(impl);
}

void CListCtrl::Detach() {
    // The signal handlers and the accessibility key are reached through the view, so they are
    // removed while the list is still bound to it.
    if (ListViewOf(*this)) {
        ListViewDetach(*m_pImpl);
        ListAccessibilityDetach(*m_pImpl);
    }
    // Calls queued with CallAfter may still run after this; they check m_impl and do nothing once
    // it is null.
    if (m_pImpl->model)
        m_pImpl->model->m_impl = nullptr;
    m_pImpl->model = nullptr;
    CWnd::Detach();
}

// The view's signals reach the list directly (ListView.cpp): the dialog passes it nothing.
BOOL CListCtrl::OnChildNotify(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/,
                              LRESULT* /*pResult*/) {
    return FALSE;
}

DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle) {
    const DWORD old = m_pImpl->exStyle;
    m_pImpl->exStyle = dwNewStyle;
    if (!ListViewOf(*this))
        return old;
    ListViewSetGridLines(*m_pImpl, (dwNewStyle & LVS_EX_GRIDLINES) != 0);
    // The column is added only when the flag goes from off to on, so setting the same style again
    // does not add a second one.
    if ((dwNewStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
        ListViewAddCheckColumn(*m_pImpl);
    return old;
}

int CListCtrl::InsertColumn(int nCol, const char* lpszColumnHeading, int /*nFormat*/, int nWidth) {
    // Columns are added at the end, which is all the program does.
    m_pImpl->columns.push_back({lpszColumnHeading, nWidth < 0 ? 100 : nWidth});
    // The place in `columns`, which is also the index into a row's texts. The third column has
    // index 2 and is model column 3, after the check column.
    const int index = static_cast<int>(m_pImpl->columns.size()) - 1;
    if (ListViewOf(*this))
        ListViewAddTextColumn(*m_pImpl, index);
    return nCol < index ? nCol : index;
}

BOOL CListCtrl::SetBkColor(COLORREF cr) {
    // This colour goes into the widget's style and is not kept in the Impl, so without a view
    // there is nowhere to put it.
    if (!ListViewOf(*this))
        return FALSE;
    ListViewSetBackground(*m_pImpl, cr);
    return TRUE;
}

BOOL CListCtrl::SetTextBkColor(COLORREF cr) {
    // Both colours are read by GetAttrByRow when the view asks for a cell's attributes. A light
    // yellow such as 0x00E1FFFF gets black text.
    m_pImpl->textBkColor = cr;
    m_pImpl->textColor = TextColourOn(cr);
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
    // The rows go before the model is told, so that a view reading during the reset finds the same
    // count the model reports.
    m_pImpl->rows.Clear();
    if (m_pImpl->model)
        m_pImpl->model->Reset(0);
    if (wxDataViewCtrl* view = ListViewOf(*this))
        view->UnselectAll();
    return TRUE;
}

int CListCtrl::GetItemCount() const { return m_pImpl->rows.Count(); }

int CListCtrl::InsertItem(int nItem, const char* lpszItem) {
    // Taken before the insertion: afterwards, a position equal to it means the row went to the
    // end. With 3 rows, nItem 3 or -1 gives 3 and is reported as appended; nItem 1 is reported as
    // inserted at 1.
    const int count = GetItemCount();
    const int at = m_pImpl->rows.Insert(nItem, lpszItem, m_pImpl->columns.size());
    if (m_pImpl->model) {
        if (at == count)
            m_pImpl->model->RowAppended();
        else
            m_pImpl->model->RowInserted(static_cast<unsigned>(at));
        // Only the first row of an empty list needs this, as until then there was no row to put a
        // cursor on.
        if (count == 0)
            ListViewResetCursorWithoutSelecting(*m_pImpl);
    }
    return at;
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, const char* lpszText) {
    if (!m_pImpl->rows.Has(nItem) || nSubItem < 0)
        return FALSE;
    std::vector<CString>& texts = m_pImpl->rows[nItem].texts;
    // A row has as many texts as there were columns when it was inserted, and grows here. Setting
    // text 3 of a row with one text makes it four, with 1 and 2 empty.
    if (static_cast<std::size_t>(nSubItem) >= texts.size())
        texts.resize(static_cast<std::size_t>(nSubItem) + 1);
    texts[static_cast<std::size_t>(nSubItem)] = lpszText;
    if (m_pImpl->model)
        m_pImpl->model->RowChanged(static_cast<unsigned>(nItem));
    return TRUE;
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
    if (!m_pImpl->rows.Has(nItem))
        return FALSE;
    // Goes through SetData instead of writing the field, so that the index Find uses is dropped.
    m_pImpl->rows.SetData(nItem, dwData);
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const {
    // A missing row gives 0, the same as a row whose data is 0.
    return m_pImpl->rows.Has(nItem) ? m_pImpl->rows[nItem].data : 0;
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
    if (!m_pImpl->rows.Has(nItem) || nSubItem < 0)
        return {};
    const std::vector<CString>& texts = m_pImpl->rows[nItem].texts;
    return static_cast<std::size_t>(nSubItem) < texts.size()
               ? texts[static_cast<std::size_t>(nSubItem)]
               : CString();
}

int CListCtrl::GetNextItem(int nItem, int nFlags) const {
    const wxDataViewCtrl* view = ListViewOf(*this);
    if (!(nFlags & LVNI_SELECTED) || !view || !m_pImpl->model)
        return -1;
    wxDataViewItemArray selected;
    view->GetSelections(selected);
    // The smallest selected row after nItem, whatever order the view lists them in. With rows 5
    // and 2 selected, -1 gives 2, 2 gives 5 and 5 gives -1.
    int first = -1;
    for (const wxDataViewItem& item : selected) {
        const int row = static_cast<int>(m_pImpl->model->GetRow(item));
        if (row > nItem && row < GetItemCount() && (first < 0 || row < first))
            first = row;
    }
    return first;
}

BOOL CListCtrl::SetCheck(int nItem, BOOL fCheck) {
    if (!m_pImpl->rows.Has(nItem))
        return FALSE;
    m_pImpl->rows[nItem].checked = fCheck != FALSE;
    if (m_pImpl->model) // also tells the accessibility layer
        m_pImpl->model->RowChanged(static_cast<unsigned>(nItem));
    return TRUE;
}

BOOL CListCtrl::GetCheck(int nItem) const {
    return m_pImpl->rows.Has(nItem) && m_pImpl->rows[nItem].checked;
}

BOOL CListCtrl::SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
    // The selection is read before the rows move, since the view knows it by position. Just the
    // first selected row is followed.
    const int selected = m_pImpl->rows.Sort(pfnCompare, dwData, GetNextItem(-1, LVNI_SELECTED));
    if (CListModel* model = m_pImpl->model) {
        model->Reset(static_cast<unsigned>(GetItemCount()));
        // Has to come before Select, as it clears the whole selection.
        ListViewResetCursorWithoutSelecting(*m_pImpl);
        if (selected >= 0)
            ListViewOf(*this)->Select(model->GetItem(static_cast<unsigned>(selected)));
    }
    return TRUE;
}

int CListCtrl::FindItem(const LVFINDINFO* pFindInfo, int nStart) const {
    // Searching by item data is the one kind supported; other searches find nothing.
    if (!pFindInfo || !(pFindInfo->flags & LVFI_PARAM))
        return -1;
    return m_pImpl->rows.Find(static_cast<DWORD_PTR>(pFindInfo->lParam), nStart);
}

BOOL CListCtrl::SetItemHint(int nItem, const char* lpszHint) {
    if (!m_pImpl->rows.Has(nItem))
        return FALSE;
    ListRow& row = m_pImpl->rows[nItem];
    row.hint = lpszHint;
    // Bytes that are not UTF-8 reach a screen reader as their replacement character.
    row.spokenHint = std::string(FromWx(ToWx(row.hint)).View());
    // GetAttrByRow picks the text colour by whether there is a hint, so the row's drawing changes
    // too.
    if (m_pImpl->model)
        m_pImpl->model->RowChanged(static_cast<unsigned>(nItem));
    return TRUE;
}

CString CListCtrl::GetItemHint(int nItem) const {
    return m_pImpl->rows.Has(nItem) ? m_pImpl->rows[nItem].hint : CString();
}

COLORREF CListCtrl::GetHintColor() const {
    Impl& impl = *m_pImpl;
    // Kept because GetAttrByRow asks for it for each cell of a hinted row; OnStyleUpdated clears
    // the flag when the theme changes.
    if (!impl.hintColorValid) {
        impl.hintColor = ListViewHintColour(impl);
        // Without a view the colour comes from fallback values, so it is worked out again until
        // the theme can be asked.
        impl.hintColorValid = ListViewOf(*this) != nullptr;
    }
    return impl.hintColor;
}
