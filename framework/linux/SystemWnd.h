// Windows as the program's code sees them, over wxWidgets (the contract: framework/Wnd.h). A
// CWnd holds its wxWindow; the dialog's window sends it what its controls' signals say.
#pragma once

#include "framework/Afx.h"
#include "framework/MessageMap.h"

#include <memory>
#include <vector>

class wxWindow;
class wxDC;
class CIcon;
using HICON = const CIcon*;
using HCURSOR = HICON;
using HDC = wxDC*;

// ---- Geometry and drawing -------------------------------------------------------------------

struct CRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

class CDC {
public:
    HDC GetSafeHdc() const { return m_pDC; }
    void DrawIcon(int x, int y, HICON hIcon);

protected:
    HDC m_pDC = nullptr;
};

// Paints the window inside its paint handler.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
};

int GetSystemMetrics(int nIndex);

// ---- Menus ----------------------------------------------------------------------------------

// The toolkit has no system menu: the entries are kept here and shown as a pop-up on demand.
class CMenu {
public:
    struct Entry {
        UINT nFlags;
        UINT nID;
        CString strText;
    };
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, const char* lpszNewItem = nullptr);
    int GetMenuItemCount() const { return static_cast<int>(m_entries.size()); }
    const Entry& GetEntry(int nPos) const { return m_entries.at(nPos); }

private:
    std::vector<Entry> m_entries;
};

// ---- Windows --------------------------------------------------------------------------------

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    CWnd* GetParent() const { return m_pParent; }
    int GetDlgCtrlID() const { return m_nID; }

    void SetWindowText(const char* lpszString);
    void GetWindowText(CString& rString) const;

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    void SetFocus();
    // Nothing to do: GTK draws a changed window once, as its loop next runs.
    void SetRedraw(BOOL bRedraw = TRUE);

    CMenu* GetSystemMenu(BOOL bRevert);
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    BOOL IsIconic() const;
    void GetClientRect(CRect* lpRect) const;

    // For the layers below the program (platform controls, tests): the native window.
    wxWindow* GetWxWindow() const { return m_pWnd; }

    // Minimising and restoring through the window manager; closing through OnClose.
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();

protected:
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void PreSubclassWindow() {}
    virtual void Detach();
    // Never called: GTK's signals reach a control's wrapper directly. It is here so that a
    // control is declared once for every platform.
    virtual BOOL OnChildNotify(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/,
                               LRESULT* /*pResult*/) {
        return FALSE;
    }
    // SC_CLOSE: a window is destroyed, a dialog cancelled.
    virtual void OnClose();

    wxWindow* m_pWnd = nullptr;
    CWnd* m_pParent = nullptr;
    int m_nID = -1;
    DWORD m_dwStyle = 0;
    std::vector<CWnd*> m_children; // wrappers attached to this window's controls
    std::unique_ptr<CMenu> m_pSysMenu;
    HICON m_hIconBig = nullptr;
    HICON m_hIconSmall = nullptr;

    friend class CDialog;
};

// Tool tips are the widgets' own, and each is also the widget's accessible description.
class CToolTipCtrl {
public:
    BOOL Create(CWnd* pParentWnd);
    BOOL AddTool(CWnd* pWnd, const char* lpszText);
    void UpdateTipText(const char* lpszText, CWnd* pWnd);
};
