/*
 * Binds wrapper objects to Win32 windows through a window property, so that a message arriving for
 * a bare handle finds its object again. Once a window's procedure is replaced, a message goes from
 * the static procedure to the wrapper, then to the child a notification came from, then to the
 * message map, and last to the procedure the window had before. Parent and control wrappers point
 * at each other, and detaching undoes both links, the property and the procedure. Text crosses
 * between UTF-8 and UTF-16 on the way in and out.
 */
#include "framework/Wnd.h"

#include "framework/win32/Utf16.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

namespace {
// The window property that names a window's wrapper.
constexpr wchar_t kWrapper[] = L"Kovalin.CWnd";
} // namespace

// ---- Drawing and menus ----------------------------------------------------------------------

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd->m_hWnd), m_ps{} { m_hDC = BeginPaint(m_hWnd, &m_ps); }

CPaintDC::~CPaintDC() { EndPaint(m_hWnd, &m_ps); }

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, const char* lpszNewItem) {
    // A separator has no text, so the conversion is skipped; a null text for any other item
    // becomes an empty label.
    if (nFlags & MF_SEPARATOR)
        return AppendMenuW(m_hMenu, nFlags, nIDNewItem, nullptr);
    const std::wstring text = AfxWiden(std::string_view(lpszNewItem ? lpszNewItem : ""));
    return AppendMenuW(m_hMenu, nFlags, nIDNewItem, text.c_str());
}

// ---- Windows --------------------------------------------------------------------------------

CWnd::~CWnd() { Detach(); }

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    return hWnd ? static_cast<CWnd*>(GetPropW(hWnd, kWrapper)) : nullptr;
}

// Binds a control of a dialog that already has its window; without a parent window or a control of
// that id nothing is changed. The control's procedure is not replaced here: its notifications
// reach the wrapper through the parent's WindowProc.
BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    if (!pParent || !pParent->m_hWnd)
        return FALSE;
    HWND hChild = GetDlgItem(pParent->m_hWnd, static_cast<int>(nID));
    if (!hChild)
        return FALSE;
    m_hWnd = hChild;
    m_pParent = pParent;
    pParent->m_children.push_back(this);
    SetPropW(hChild, kWrapper, this);
    // Called last, so that an override already finds the handle, the parent and the property in
    // place.
    PreSubclassWindow();
    return TRUE;
}

void CWnd::SubclassWindow(HWND hWnd) {
    m_hWnd = hWnd;
    // The property goes on before the procedure is swapped: AfxWndProc finds the wrapper by it,
    // and without it would bypass the window's former procedure.
    SetPropW(hWnd, kWrapper, this);
    m_pfnSuper = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::AfxWndProc)));
}

void CWnd::Detach() {
    // A control lets go of its dialog; a dialog keeps its owner for its next run.
    if (m_pParent && std::erase(m_pParent->m_children, this) > 0)
        m_pParent = nullptr;
    // Walks a copy, because each child's Detach erases that child from m_children.
    for (CWnd* child : std::vector<CWnd*>(m_children))
        child->Detach();
    // With the handle cleared below, a second call, such as the destructor's after WM_NCDESTROY,
    // skips this block.
    if (m_hWnd) {
        RemovePropW(m_hWnd, kWrapper);
        if (m_pfnSuper)
            SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    }
    m_pSysMenu.reset();
    m_pfnSuper = nullptr;
    m_hWnd = nullptr;
}

LRESULT CALLBACK CWnd::AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* pWnd = FromHandlePermanent(hWnd);
    if (!pWnd)
        return DefWindowProcW(hWnd, message, wParam, lParam);
    const LRESULT lResult = pWnd->WindowProc(message, wParam, lParam);
    // Detach waits until WindowProc has returned, since the former procedure must still get this
    // message and Detach clears m_pfnSuper. The wrapper therefore has to outlive the handling of
    // its own messages.
    if (message == WM_NCDESTROY) // the window is gone once this returns
        pWnd->Detach();
    return lResult;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        CWnd* pChild = FromHandlePermanent(header->hwndFrom);
        LRESULT lResult = 0;
        // Only a control bound to this very window is asked first; if it declines, the
        // notification goes on to this window's own message map.
        if (pChild && pChild->m_pParent == this &&
            pChild->OnChildNotify(message, wParam, lParam, &lResult))
            return lResult;
    }
    AfxMessage msg{message, wParam, lParam, 0};
    if (OnWndMsg(msg))
        return msg.lResult;
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper)
        return CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return DefWindowProcW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::OnChildNotify(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/,
                         LRESULT* /*pResult*/) {
    return FALSE;
}

void CWnd::SetWindowText(const char* lpszString) {
    SetWindowTextW(m_hWnd, AfxWiden(std::string_view(lpszString ? lpszString : "")).c_str());
}

void CWnd::GetWindowText(CString& rString) const {
    // One more than the length, for the terminating NUL: a text of 5 units gets a buffer of 6, and
    // the 5 returned then cuts the NUL off. The reported length may exceed the real one, so the
    // count copied decides.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(m_hWnd)) + 1, L'\0');
    const int n = GetWindowTextW(m_hWnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(n, 0)));
    rString = AfxNarrow(text);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(m_hWnd, message, wParam, lParam);
}

void CWnd::SetRedraw(BOOL bRedraw) {
    SendMessageW(m_hWnd, WM_SETREDRAW, bRedraw, 0);
    // Changes made while drawing was off were not painted, so the whole window, its frame and its
    // children are marked for repainting.
    if (bRedraw)
        RedrawWindow(m_hWnd, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) {
    HMENU hMenu = ::GetSystemMenu(m_hWnd, bRevert);
    // Reverting yields no handle, and the old wrapper goes with the menu it named. The pointer
    // returned otherwise belongs to this window and must not be deleted by the caller.
    if (!hMenu) {
        m_pSysMenu.reset();
        return nullptr;
    }
    if (!m_pSysMenu || m_pSysMenu->m_hMenu != hMenu)
        m_pSysMenu = std::make_unique<CMenu>(hMenu);
    return m_pSysMenu.get();
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
    return reinterpret_cast<HICON>(SendMessageW(
        m_hWnd, WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

// Goes straight to the default handling, not through SendMessage, which would enter the message
// map again and call the same handler without end.
void CWnd::OnSysCommand(UINT nID, LPARAM lParam) { DefWindowProc(WM_SYSCOMMAND, nID, lParam); }

void CWnd::OnPaint() { DefWindowProc(WM_PAINT, 0, 0); }

CToolTipCtrl::~CToolTipCtrl() {
    if (m_hWnd)
        DestroyWindow(m_hWnd);
}

// The tool tip's window is made with its first tool: a dialog that never shows a tip (the
// main window, on most starts) does not pay for one while it opens.
BOOL CToolTipCtrl::Create(CWnd* pParentWnd) {
    m_hParent = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
    return m_hParent != nullptr;
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, const char* lpszText) {
    if (!m_hParent || !pWnd)
        return FALSE;
    if (!m_hWnd)
        m_hWnd = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                 m_hParent, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!m_hWnd)
        return FALSE;
    std::wstring text = AfxWiden(std::string_view(lpszText ? lpszText : ""));
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = m_hParent;
    tool.uId = reinterpret_cast<UINT_PTR>(pWnd->GetSafeHwnd());
    tool.lpszText = text.data();
    // A tool is identified by its owner window and uId, here the control's handle. Removing it
    // first lets a repeated call replace the text; for a new tool the removal finds nothing.
    SendMessageW(m_hWnd, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    return SendMessageW(m_hWnd, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)) != 0;
}

void CToolTipCtrl::UpdateTipText(const char* lpszText, CWnd* pWnd) { AddTool(pWnd, lpszText); }
