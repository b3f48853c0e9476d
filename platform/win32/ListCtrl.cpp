#include "platform/ListCtrl.h"

#include "framework/win32/Utf16.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Whether dark text reads on cr: its lightness in the system's HLS (0 to 240, the brightest and
// darkest channel's mean, rounded) is above half, which is a sum of those channels above 256.
bool IsLight(COLORREF cr) {
    const int red = GetRValue(cr), green = GetGValue(cr), blue = GetBValue(cr);
    // Grey 128 sums to 256 and counts as dark, grey 129 to 258 and counts as light.
    return std::max({red, green, blue}) + std::min({red, green, blue}) > 256;
}

LVITEMW Item(int nItem, int nSubItem, UINT mask) {
    LVITEMW item{};
    item.mask = mask;
    item.iItem = nItem;
    item.iSubItem = nSubItem;
    return item;
}

} // namespace

// What the list view does not keep itself: the rows as a sort began, and the hints.
struct CListCtrl::Impl {
    // The rows as the sort began: the row of each item data, and each row's column 0 text.
    std::map<LPARAM, int> sortRows;
    std::vector<CString> sortTexts;
    bool bSorting = false;
    std::map<LPARAM, CString> hints; // by item data
    COLORREF crBackground = CLR_DEFAULT;
};

CListCtrl::CListCtrl() : m_pImpl(std::make_unique<Impl>()) {}

CListCtrl::~CListCtrl() = default;

void CListCtrl::PreSubclassWindow() {}

void CListCtrl::Detach() { CWnd::Detach(); }

DWORD CListCtrl::GetExtendedStyle() const {
    return static_cast<DWORD>(SendMessageW(m_hWnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
}

DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle) {
    // With a mask of 0 the whole set of styles is replaced, so bits absent from dwNewStyle are
    // switched off.
    return static_cast<DWORD>(
        SendMessageW(m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(dwNewStyle)));
}

int CListCtrl::InsertColumn(int nCol, const char* lpszColumnHeading, int nFormat, int nWidth) {
    std::wstring text = AfxWiden(std::string_view(lpszColumnHeading ? lpszColumnHeading : ""));
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = nFormat;
    column.pszText = text.data();
    column.iSubItem = nCol;
    // A negative width is left out of the mask, so the control decides. Other widths are given for
    // 96 DPI and scaled: 100 on a 144 DPI window becomes 150.
    if (nWidth >= 0) {
        column.mask |= LVCF_WIDTH;
        column.cx =
            MulDiv(nWidth, static_cast<int>(GetDpiForWindow(m_hWnd)), USER_DEFAULT_SCREEN_DPI);
    }
    return static_cast<int>(
        SendMessageW(m_hWnd, LVM_INSERTCOLUMNW, nCol, reinterpret_cast<LPARAM>(&column)));
}

BOOL CListCtrl::SetBkColor(COLORREF cr) {
    m_pImpl->crBackground = cr;
    // The system's text colour is chosen for the system's background: under a high-contrast
    // theme it would be white on the program's pale yellow.
    SendMessageW(m_hWnd, LVM_SETTEXTCOLOR, 0, IsLight(cr) ? RGB(0, 0, 0) : RGB(255, 255, 255));
    return static_cast<BOOL>(SendMessageW(m_hWnd, LVM_SETBKCOLOR, 0, cr));
}

BOOL CListCtrl::SetTextBkColor(COLORREF cr) {
    return static_cast<BOOL>(SendMessageW(m_hWnd, LVM_SETTEXTBKCOLOR, 0, cr));
}

BOOL CListCtrl::DeleteAllItems() {
    m_pImpl->hints.clear();
    return static_cast<BOOL>(SendMessageW(m_hWnd, LVM_DELETEALLITEMS, 0, 0));
}

int CListCtrl::GetItemCount() const {
    return static_cast<int>(SendMessageW(m_hWnd, LVM_GETITEMCOUNT, 0, 0));
}

int CListCtrl::InsertItem(int nItem, const char* lpszItem) {
    std::wstring text = AfxWiden(std::string_view(lpszItem ? lpszItem : ""));
    LVITEMW item = Item(nItem, 0, LVIF_TEXT);
    item.pszText = text.data();
    return static_cast<int>(
        SendMessageW(m_hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, const char* lpszText) {
    std::wstring text = AfxWiden(std::string_view(lpszText ? lpszText : ""));
    LVITEMW item = Item(nItem, nSubItem, LVIF_TEXT);
    item.pszText = text.data();
    return static_cast<BOOL>(
        SendMessageW(m_hWnd, LVM_SETITEMTEXTW, nItem, reinterpret_cast<LPARAM>(&item)));
}

// Hints are found by this value, so set it before SetItemHint: changing it afterwards detaches the
// row from its hint.
BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
    LVITEMW item = Item(nItem, 0, LVIF_PARAM);
    item.lParam = static_cast<LPARAM>(dwData);
    return static_cast<BOOL>(
        SendMessageW(m_hWnd, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const {
    LVITEMW item = Item(nItem, 0, LVIF_PARAM);
    if (!SendMessageW(m_hWnd, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
        return 0;
    return static_cast<DWORD_PTR>(item.lParam);
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
    if (m_pImpl->bSorting && nSubItem == 0 && nItem >= 0 &&
        static_cast<std::size_t>(nItem) < m_pImpl->sortTexts.size())
        return m_pImpl->sortTexts[static_cast<std::size_t>(nItem)];
    std::wstring text(256, L'\0');
    for (;;) {
        LVITEMW item = Item(nItem, nSubItem, LVIF_TEXT);
        item.pszText = text.data();
        item.cchTextMax = static_cast<int>(text.size());
        const auto n = static_cast<std::size_t>(
            SendMessageW(m_hWnd, LVM_GETITEMTEXTW, nItem, reinterpret_cast<LPARAM>(&item)));
        if (n + 1 < text.size()) { // a text that fills the buffer may have been cut
            text.resize(n);
            return AfxNarrow(text);
        }
        text.resize(text.size() * 2);
    }
}

int CListCtrl::GetNextItem(int nItem, int nFlags) const {
    return static_cast<int>(SendMessageW(m_hWnd, LVM_GETNEXTITEM, nItem, MAKELPARAM(nFlags, 0)));
}

BOOL CListCtrl::SetCheck(int nItem, BOOL fCheck) {
    LVITEMW item = Item(nItem, 0, LVIF_STATE);
    // State image 1 is the empty box and 2 the ticked one. The number is kept from bit 12 up, so a
    // tick is 0x2000 and GetCheck's shift by 12 gives 2.
    item.state = INDEXTOSTATEIMAGEMASK(fCheck ? 2 : 1);
    item.stateMask = LVIS_STATEIMAGEMASK;
    return static_cast<BOOL>(
        SendMessageW(m_hWnd, LVM_SETITEMSTATE, nItem, reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::GetCheck(int nItem) const {
    const auto state =
        static_cast<UINT>(SendMessageW(m_hWnd, LVM_GETITEMSTATE, nItem, LVIS_STATEIMAGEMASK));
    return (state >> 12) == 2;
}

BOOL CListCtrl::SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
    // The list view's rows are in motion while it sorts, and a message to it meanwhile has an
    // undefined answer: what the comparison asks for is taken beforehand.
    const int nCount = GetItemCount();
    m_pImpl->sortTexts.clear();
    m_pImpl->sortRows.clear();
    for (int i = 0; i < nCount; ++i) {
        m_pImpl->sortRows.emplace(static_cast<LPARAM>(GetItemData(i)), i);
        m_pImpl->sortTexts.push_back(GetItemText(i, 0));
    }
    m_pImpl->bSorting = true;
    const auto bSorted = static_cast<BOOL>(
        SendMessageW(m_hWnd, LVM_SORTITEMS, dwData, reinterpret_cast<LPARAM>(pfnCompare)));
    m_pImpl->bSorting = false;
    m_pImpl->sortTexts.clear();
    m_pImpl->sortRows.clear();
    return bSorted;
}

int CListCtrl::FindItem(const LVFINDINFO* pFindInfo, int nStart) const {
    if (m_pImpl->bSorting && pFindInfo->flags == LVFI_PARAM) {
        const auto it = m_pImpl->sortRows.find(pFindInfo->lParam);
        return it == m_pImpl->sortRows.end() ? -1 : it->second;
    }
    std::wstring text = AfxWiden(std::string_view(pFindInfo->psz ? pFindInfo->psz : ""));
    LVFINDINFOW find{};
    find.flags = pFindInfo->flags;
    find.psz = text.c_str();
    find.lParam = pFindInfo->lParam;
    return static_cast<int>(
        SendMessageW(m_hWnd, LVM_FINDITEMW, nStart, reinterpret_cast<LPARAM>(&find)));
}

BOOL CListCtrl::SetItemHint(int nItem, const char* lpszHint) {
    if (nItem < 0 || nItem >= GetItemCount())
        return FALSE;
    const auto key = static_cast<LPARAM>(GetItemData(nItem));
    if (lpszHint && *lpszHint)
        m_pImpl->hints[key] = lpszHint;
    else
        m_pImpl->hints.erase(key);
    SendMessageW(m_hWnd, LVM_REDRAWITEMS, nItem, nItem);
    return TRUE;
}

CString CListCtrl::GetItemHint(int nItem) const {
    const auto it = m_pImpl->hints.find(static_cast<LPARAM>(GetItemData(nItem)));
    return it == m_pImpl->hints.end() ? CString() : it->second;
}

COLORREF CListCtrl::GetHintColor() const {
    const COLORREF background =
        m_pImpl->crBackground == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : m_pImpl->crBackground;
    return IsLight(background) ? RGB(0xB0, 0x00, 0x00) : RGB(0xFF, 0x80, 0x80);
}

BOOL CListCtrl::OnChildNotify(UINT /*message*/, WPARAM /*wParam*/, LPARAM lParam,
                              LRESULT* pResult) {
    if (m_pImpl->hints.empty())
        return FALSE;
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->code == NM_CUSTOMDRAW) {
        auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
            *pResult = CDRF_NOTIFYITEMDRAW;
            return TRUE;
        }
        if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
            if (m_pImpl->hints.count(draw->nmcd.lItemlParam))
                draw->clrText = GetHintColor();
            *pResult = CDRF_DODEFAULT;
            return TRUE;
        }
        return FALSE;
    }
    if (header->code == LVN_GETINFOTIPW) {
        auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(lParam);
        const auto it = m_pImpl->hints.find(static_cast<LPARAM>(GetItemData(tip->iItem)));
        if (it == m_pImpl->hints.end() || tip->cchTextMax <= 0)
            return FALSE;
        // A text cut in its column is shown first, as the list view would show it alone.
        std::wstring text = tip->pszText;
        text += (text.empty() ? L"" : L"\n") + AfxWiden(it->second);
        text.resize(std::min<std::size_t>(text.size(), tip->cchTextMax - 1));
        text.copy(tip->pszText, text.size());
        tip->pszText[text.size()] = L'\0';
        *pResult = 0;
        return TRUE;
    }
    return FALSE;
}
