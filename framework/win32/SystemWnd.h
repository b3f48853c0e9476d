// Windows as the program's code sees them, over Win32 (the contract: framework/Wnd.h): a CWnd
// wraps one HWND, whose window procedure it replaces with one that goes through the message
// map and then to the procedure the window had.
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

    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    CWnd* GetParent() const { return m_pParent; }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

    // Through UTF-16.
    void SetWindowText(const char* lpszString);
    void GetWindowText(CString& rString) const;

    // Through the window's procedure.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    void SetFocus() { ::SetFocus(m_hWnd); }
    // WM_SETREDRAW, then the window invalidated.
    void SetRedraw(BOOL bRedraw = TRUE);

    CMenu* GetSystemMenu(BOOL bRevert);
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    void GetClientRect(CRect* lpRect) const { ::GetClientRect(m_hWnd, lpRect); }

    // DefWindowProc's.
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();

    HWND m_hWnd = nullptr;

protected:
    // The procedure the window had.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void PreSubclassWindow() {}
    // WM_NOTIFY from a child whose window has a wrapper.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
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

// The common controls' tool tip window.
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
