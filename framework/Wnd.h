// Windows as the program's code sees them: a CWnd wraps one native window, and commands and
// notifications reach handlers through static message maps keyed by message, notification
// code and control id.
#pragma once

#include "framework/Afx.h"

#include <memory>
#include <vector>

class wxWindow;
class wxDC;
class CIcon;
using HICON = const CIcon*;
using HCURSOR = HICON;
using HDC = wxDC*;

// ---- Message maps --------------------------------------------------------------------------

class CCmdTarget;

struct AfxMessage {
    UINT nMessage;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT lResult;
};

using AfxHandler = void (*)(CCmdTarget* pTarget, AfxMessage& msg);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    int nCode; // notification code for WM_COMMAND and WM_NOTIFY, else 0
    UINT nID;  // control id for WM_COMMAND and WM_NOTIFY, else 0
    AfxHandler pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// clang-format off
#define DECLARE_MESSAGE_MAP()                                                                  \
protected:                                                                                     \
    static const AFX_MSGMAP* GetThisMessageMap();                                              \
    const AFX_MSGMAP* GetMessageMap() const override;                                          \
                                                                                               \
public:                                                                                        \
    static const AFX_MSGMAP* GetThisMessageMapForBase() { return GetThisMessageMap(); }

// Each entry's handler is a small function that calls the member with its own signature.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                 \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }          \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                          \
        using ThisClass [[maybe_unused]] = theClass;                                           \
        using TheBaseClass = baseClass;                                                        \
        static const AFX_MSGMAP_ENTRY entries[] = {

#define END_MESSAGE_MAP()                                                                      \
    { 0, 0, 0, nullptr }                                                                       \
    }                                                                                          \
    ;                                                                                          \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMapForBase, entries};   \
    return &messageMap;                                                                        \
    }

#define AFX_THIS(t) (static_cast<ThisClass*>(t))

#define ON_COMMAND(id, memberFxn)                                                              \
    {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id),                                           \
     [](CCmdTarget* t, AfxMessage&) { AFX_THIS(t)->memberFxn(); }},
#define ON_BN_CLICKED(id, memberFxn) ON_COMMAND(id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn)                                                        \
    {WM_COMMAND, CBN_SELCHANGE, static_cast<UINT>(id),                                        \
     [](CCmdTarget* t, AfxMessage&) { AFX_THIS(t)->memberFxn(); }},
#define ON_NOTIFY(code, id, memberFxn)                                                         \
    {WM_NOTIFY, code, static_cast<UINT>(id), [](CCmdTarget* t, AfxMessage& m) {               \
         AFX_THIS(t)->memberFxn(reinterpret_cast<NMHDR*>(m.lParam), &m.lResult);               \
     }},
#define ON_WM_SYSCOMMAND()                                                                     \
    {WM_SYSCOMMAND, 0, 0, [](CCmdTarget* t, AfxMessage& m) {                                   \
         AFX_THIS(t)->OnSysCommand(static_cast<UINT>(m.wParam), m.lParam);                     \
     }},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, [](CCmdTarget* t, AfxMessage&) { AFX_THIS(t)->OnPaint(); }},
#define ON_WM_QUERYDRAGICON()                                                                  \
    {WM_QUERYDRAGICON, 0, 0, [](CCmdTarget* t, AfxMessage& m) {                                \
         m.lResult = reinterpret_cast<LRESULT>(AFX_THIS(t)->OnQueryDragIcon());                \
     }},

// clang-format on

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    // Calls the handler the message maps name for this message; false when none does.
    bool OnWndMsg(AfxMessage& msg);

    static const AFX_MSGMAP* GetThisMessageMapForBase();

protected:
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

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

// A window's own menu: its entries are kept here and shown as a pop-up on demand.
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

    // Attaches this wrapper to the control `nID` that the parent's template created.
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    CWnd* GetParent() const { return m_pParent; }
    int GetDlgCtrlID() const { return m_nID; }

    void SetWindowText(const char* lpszString);
    void GetWindowText(CString& rString) const;

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // The window's system menu, or null when it has none. bRevert restores the standard one.
    CMenu* GetSystemMenu(BOOL bRevert);
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    BOOL IsIconic() const;
    void GetClientRect(CRect* lpRect) const;

    // For the layers below the program (platform controls, tests): the native window.
    wxWindow* GetWxWindow() const { return m_pWnd; }

    // System commands: minimising, restoring and closing, as the window manager would.
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();

protected:
    // What happens to a message no handler takes.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Called once the wrapper is attached to its native window.
    virtual void PreSubclassWindow() {}
    // The native window is about to go: forget it.
    virtual void Detach();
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
