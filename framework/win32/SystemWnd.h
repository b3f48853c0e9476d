// Windows as the program's code sees them, over Win32: a CWnd wraps one window (HWND), and the
// messages a window of the framework receives reach its handlers through its message map
// (framework/MessageMap.h); what no handler takes goes to the window's own procedure.
#pragma once

#include "framework/Afx.h"
#include "framework/MessageMap.h"

#include <memory>
#include <vector>

// ---- Geometry and drawing -------------------------------------------------------------------

class CWnd;

struct CRect : RECT {
    CRect() : RECT{0, 0, 0, 0} {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

class CDC {
public:
    HDC GetSafeHdc() const { return m_hDC; }
    void DrawIcon(int x, int y, HICON hIcon) { ::DrawIcon(m_hDC, x, y, hIcon); }

protected:
    HDC m_hDC = nullptr;
};

// Paints the window inside its paint handler (BeginPaint to EndPaint).
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

private:
    HWND m_hWnd;
    PAINTSTRUCT m_ps;
};

// ---- Menus ----------------------------------------------------------------------------------

// A menu the window owns (its system menu): the wrapper does not destroy it.
class CMenu {
public:
    explicit CMenu(HMENU hMenu) : m_hMenu(hMenu) {}
    // lpszNewItem is UTF-8.
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, const char* lpszNewItem = nullptr);
    int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }

    HMENU m_hMenu;
};

// ---- Windows --------------------------------------------------------------------------------

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }
    // The framework's window wrapping hWnd (a dialog's, or a control bound with DDX_Control),
    // or null.
    static CWnd* FromHandlePermanent(HWND hWnd);

    // Attaches this wrapper to the control `nID` that the parent's template created.
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    CWnd* GetParent() const { return m_pParent; }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

    // The window's text, UTF-8 on the program's side.
    void SetWindowText(const char* lpszString);
    void GetWindowText(CString& rString) const;

    // Through the window's procedure: its message map first, then the window's own handling.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // SW_SHOW or SW_HIDE; whether the window was visible before.
    BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    // Whether it takes clicks and keys; whether it was disabled before.
    BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    // The keys go to it from now on.
    void SetFocus() { ::SetFocus(m_hWnd); }
    // Off while many changes are made, then on: the window is drawn once, with all of them.
    void SetRedraw(BOOL bRedraw = TRUE);

    // The window's system menu, or null when it has none. bRevert restores the standard one.
    CMenu* GetSystemMenu(BOOL bRevert);
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    void GetClientRect(CRect* lpRect) const { ::GetClientRect(m_hWnd, lpRect); }

    // The window's own handling of these messages, for the handlers that pass them on.
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();

    HWND m_hWnd = nullptr;

protected:
    // What happens to a message no handler takes: the window's own procedure.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Called once the wrapper is attached to its window.
    virtual void PreSubclassWindow() {}
    // A notification from a child control, offered to the control's wrapper before the
    // parent's message map sees it (a list colouring its rows); TRUE when it was answered.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // The window is about to go: forget it.
    virtual void Detach();

    // Routes the window's messages through the message map (the window's procedure is
    // replaced; m_pfnSuper is the one it had).
    void SubclassWindow(HWND hWnd);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    CWnd* m_pParent = nullptr;
    std::vector<CWnd*> m_children; // wrappers attached to this window's controls
    std::unique_ptr<CMenu> m_pSysMenu;
    WNDPROC m_pfnSuper = nullptr;
};

// Tool tips of a window's controls (the common controls' tool tip window).
class CToolTipCtrl {
public:
    CToolTipCtrl() = default;
    CToolTipCtrl(const CToolTipCtrl&) = delete;
    CToolTipCtrl& operator=(const CToolTipCtrl&) = delete;
    ~CToolTipCtrl();

    BOOL Create(CWnd* pParentWnd);
    // lpszText is UTF-8; a tool added again gets the new text.
    BOOL AddTool(CWnd* pWnd, const char* lpszText);
    void UpdateTipText(const char* lpszText, CWnd* pWnd);

private:
    HWND m_hWnd = nullptr;
    HWND m_hParent = nullptr;
};
