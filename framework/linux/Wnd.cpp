/*
 * Window calls made on a wrapper are carried out on the wxWindow its m_pWnd points to.
 * SubclassDlgItem attaches a wrapper to a control and enters it in the parent's m_children; Detach
 * and the destructor take it out again, and neither destroys the native window. A message sent
 * with SendMessage goes to the message map first and, if no handler takes it, to DefWindowProc,
 * which passes system commands and painting on to OnSysCommand and OnPaint. Top-level windows keep
 * their text as a title, other windows as a label, so the text methods test the window's type
 * first.
 */
#include "framework/Wnd.h"

#include "framework/linux/WxBridge.h"

#include <wx/dataview.h>
#include <wx/dcclient.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include <gtk/gtk.h>

#include <utility>

namespace {

// A label the program rewrites while the user is in its window (the count, after 刷新) is read
// out once. A screen reader reads no label it is not on, but it reads a new description of
// what it is on: the control with the focus is given the text as its description, which is
// then put back as it was without a word.
void ReadOut(wxWindow* label, const wxString& text) {
    auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(label));
    wxWindow* focus = wxWindow::FindFocus();
    if (!top || !top->IsActive() || !focus || wxGetTopLevelParent(focus) != top || text.empty())
        return;
    // For a list view the description goes on the tree view inside it, not on the outer scrolled
    // window.
    auto* list = dynamic_cast<wxDataViewCtrl*>(focus);
    AtkObject* on = gtk_widget_get_accessible(list ? list->GtkGetTreeView() : focus->GetHandle());
    // (ATK tells of a new description only when there was one before.)
    gchar* before = std::exchange(on->description, g_strdup(""));
    // ATK frees the description it replaces, which is the empty string just put in, so `before`
    // survives the call.
    atk_object_set_description(on, text.utf8_str());
    // Writing the field directly emits no signal, so putting the old text back is not announced;
    // what is freed is ATK's own copy of `text`.
    g_free(std::exchange(on->description, before));
}

} // namespace

// ---- Drawing --------------------------------------------------------------------------------

void CDC::DrawIcon(int x, int y, HICON hIcon) {
    if (m_pDC && hIcon)
        m_pDC->DrawIcon(hIcon->Bundle().GetIcon(GetSystemMetrics(SM_CXICON)), x, y);
}

// The base class only holds the pointer; this class owns the wxPaintDC and deletes it. pWnd must
// have its native window by now.
CPaintDC::CPaintDC(CWnd* pWnd) { m_pDC = new wxPaintDC(pWnd->GetWxWindow()); }
CPaintDC::~CPaintDC() { delete m_pDC; }

int GetSystemMetrics(int nIndex) {
    switch (nIndex) {
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    default:
        return 0;
    }
}

// ---- Menus ----------------------------------------------------------------------------------

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, const char* lpszNewItem) {
    // A separator's text is dropped, whatever the caller passed.
    m_entries.push_back({nFlags, static_cast<UINT>(nIDNewItem),
                         (nFlags & MF_SEPARATOR) ? CString() : CString(lpszNewItem)});
    return TRUE;
}

// ---- Windows --------------------------------------------------------------------------------

CWnd::~CWnd() {
    // The parent's list holds plain pointers, so a wrapper that stayed in it would be left
    // dangling.
    if (m_pParent)
        std::erase(m_pParent->m_children, this);
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    if (!pParent || !pParent->m_pWnd)
        return FALSE;
    // The search goes through nested windows too, so the control need not be a direct child.
    wxWindow* child = pParent->m_pWnd->FindWindow(static_cast<long>(nID));
    if (!child)
        return FALSE;
    m_pWnd = child;
    m_pParent = pParent;
    m_nID = static_cast<int>(nID);
    pParent->m_children.push_back(this);
    // Comes last, so that an override finds the window, the parent and the ID already set.
    PreSubclassWindow();
    return TRUE;
}

void CWnd::Detach() {
    if (m_pParent)
        std::erase(m_pParent->m_children, this);
    m_pWnd = nullptr;
    m_pParent = nullptr;
}

void CWnd::SetWindowText(const char* lpszString) {
    if (!m_pWnd)
        return;
    const wxString text = ToWx(std::string_view(lpszString ? lpszString : ""));
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(m_pWnd))
        top->SetTitle(text);
    else if (auto* label = dynamic_cast<wxStaticText*>(m_pWnd)) {
        // SetLabelText shows an '&' as it stands, where SetLabel would take it as a mnemonic mark.
        label->SetLabelText(text);
        ReadOut(label, text);
    } else
        m_pWnd->SetLabel(text);
}

void CWnd::GetWindowText(CString& rString) const {
    if (!m_pWnd) {
        rString.Empty();
    } else if (auto* top = dynamic_cast<wxTopLevelWindow*>(m_pWnd)) {
        rString = FromWx(top->GetTitle());
    } else {
        rString = FromWx(m_pWnd->GetLabel());
    }
}

BOOL CWnd::ShowWindow(int nCmdShow) {
    if (!m_pWnd)
        return FALSE;
    const BOOL bWasVisible = m_pWnd->IsShown();
    m_pWnd->Show(nCmdShow != SW_HIDE);
    // A hidden control gives up its room in a sizer and a shown one needs it back, so the parent
    // is laid out again.
    if (m_pWnd->GetParent())
        m_pWnd->GetParent()->Layout();
    return bWasVisible;
}

BOOL CWnd::IsWindowVisible() const { return m_pWnd && m_pWnd->IsShown(); }

BOOL CWnd::EnableWindow(BOOL bEnable) {
    if (!m_pWnd)
        return FALSE;
    // Read before the change: the result tells whether the window was disabled, not whether the
    // call succeeded.
    const BOOL bWasDisabled = !m_pWnd->IsEnabled();
    m_pWnd->Enable(bEnable != FALSE);
    return bWasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return m_pWnd && m_pWnd->IsEnabled(); }

void CWnd::SetFocus() {
    if (m_pWnd)
        m_pWnd->SetFocus();
}

// GTK draws a window's changes together at its next frame already.
void CWnd::SetRedraw(BOOL /*bRedraw*/) {}

// GTK takes a widget's tool tip as its accessible description when it has no other.
BOOL CToolTipCtrl::Create(CWnd* pParentWnd) { return pParentWnd != nullptr; }

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, const char* lpszText) {
    if (!pWnd || !pWnd->GetWxWindow())
        return FALSE;
    UpdateTipText(lpszText, pWnd);
    return TRUE;
}

void CToolTipCtrl::UpdateTipText(const char* lpszText, CWnd* pWnd) {
    if (pWnd && pWnd->GetWxWindow())
        pWnd->GetWxWindow()->SetToolTip(ToWx(std::string_view(lpszText ? lpszText : "")));
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    AfxMessage msg{message, wParam, lParam, 0};
    if (OnWndMsg(msg))
        return msg.lResult;
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SYSCOMMAND:
        OnSysCommand(static_cast<UINT>(wParam), lParam);
        break;
    case WM_PAINT:
        OnPaint();
        break;
    case WM_ICONERASEBKGND:
        // For this message wParam carries the wxDC to clear; a null one is skipped.
        if (HDC dc = reinterpret_cast<HDC>(wParam)) {
            dc->SetBackground(m_pWnd->GetBackgroundColour());
            dc->Clear();
        }
        break;
    default:
        break;
    }
    return 0;
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) {
    if (!(m_dwStyle & WS_SYSMENU))
        return nullptr;
    // Reverting replaces the menu, so entries the program appended are lost and pointers returned
    // earlier become invalid.
    if (!m_pSysMenu || bRevert) {
        m_pSysMenu = std::make_unique<CMenu>();
        if (m_dwStyle & WS_MINIMIZEBOX)
            m_pSysMenu->AppendMenu(MF_STRING, SC_MINIMIZE, AfxLoadString(AFX_IDS_MINIMIZE));
        m_pSysMenu->AppendMenu(MF_STRING, SC_CLOSE, AfxLoadString(AFX_IDS_CLOSE));
    }
    return m_pSysMenu.get();
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
    HICON& slot = bBigIcon ? m_hIconBig : m_hIconSmall;
    const HICON previous = slot;
    // The slot keeps a plain pointer, so the icon must outlive its use here. A null icon empties
    // the slot but leaves the window's icons as they are.
    slot = hIcon;
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(m_pWnd); top && hIcon)
        top->SetIcons(hIcon->Bundle()); // every size, so the desktop picks what it needs
    return previous;
}

BOOL CWnd::IsIconic() const {
    auto* top = dynamic_cast<wxTopLevelWindow*>(m_pWnd);
    return top && top->IsIconized();
}

void CWnd::GetClientRect(CRect* lpRect) const {
    const wxSize size = m_pWnd ? m_pWnd->GetClientSize() : wxSize(0, 0);
    *lpRect = CRect{0, 0, size.x, size.y};
}

void CWnd::OnSysCommand(UINT nID, LPARAM /*lParam*/) {
    auto* top = dynamic_cast<wxTopLevelWindow*>(m_pWnd);
    // The low four bits are not part of the command: 0xF023 and 0xF020 both give 0xF020.
    switch (nID & 0xFFF0) {
    case SC_MINIMIZE:
        if (top)
            top->Iconize(true);
        break;
    case SC_RESTORE:
        if (top)
            top->Iconize(false);
        break;
    case SC_CLOSE:
        OnClose();
        break;
    default:
        break;
    }
}

void CWnd::OnPaint() {
    CPaintDC dc(this); // a paint handler must paint, even when it draws nothing
}

void CWnd::OnClose() {
    // wxWidgets puts off deleting a top-level window until pending events are handled, so a
    // handler of that window that led here can still return.
    if (m_pWnd)
        m_pWnd->Destroy();
}
