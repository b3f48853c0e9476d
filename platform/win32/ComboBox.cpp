/*
 * Forwards each operation on the list to the native combo box as a window message, so entries,
 * item data and selection are read back from the control and no copy here can fall out of step.
 * Text is widened to UTF-16 on its way in and narrowed again on its way out. A CB_ERR answer (-1)
 * passes through the int results unchanged for the caller to test.
 */
#include "platform/ComboBox.h"

#include "framework/win32/Utf16.h"

#include <string>

// The control holds the entries and their values itself.
struct CComboBox::Impl {};

CComboBox::CComboBox() = default;
CComboBox::~CComboBox() = default;

void CComboBox::PreSubclassWindow() {}

void CComboBox::ResetContent() { SendMessageW(m_hWnd, CB_RESETCONTENT, 0, 0); }

int CComboBox::InsertString(int nIndex, const char* lpszString) {
    // A null string is inserted as an empty entry.
    const std::wstring text = AfxWiden(std::string_view(lpszString ? lpszString : ""));
    return static_cast<int>(
        SendMessageW(m_hWnd, CB_INSERTSTRING, nIndex, reinterpret_cast<LPARAM>(text.c_str())));
}

int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return static_cast<int>(
        SendMessageW(m_hWnd, CB_SETITEMDATA, nIndex, static_cast<LPARAM>(dwItemData)));
}

DWORD_PTR CComboBox::GetItemData(int nIndex) const {
    return static_cast<DWORD_PTR>(SendMessageW(m_hWnd, CB_GETITEMDATA, nIndex, 0));
}

int CComboBox::GetCount() const {
    return static_cast<int>(SendMessageW(m_hWnd, CB_GETCOUNT, 0, 0));
}

int CComboBox::GetCurSel() const {
    return static_cast<int>(SendMessageW(m_hWnd, CB_GETCURSEL, 0, 0));
}

int CComboBox::SetCurSel(int nSelect) {
    return static_cast<int>(SendMessageW(m_hWnd, CB_SETCURSEL, nSelect, 0));
}

void CComboBox::GetLBText(int nIndex, CString& rString) const {
    // CB_GETLBTEXT is given no buffer size, so the length is asked first and one more character is
    // reserved for the terminating NUL.
    const LRESULT length = SendMessageW(m_hWnd, CB_GETLBTEXTLEN, nIndex, 0);
    if (length == CB_ERR) {
        rString.Empty();
        return;
    }
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT n =
        SendMessageW(m_hWnd, CB_GETLBTEXT, nIndex, reinterpret_cast<LPARAM>(text.data()));
    text.resize(n == CB_ERR ? 0 : static_cast<std::size_t>(n));
    rString = AfxNarrow(text);
}
