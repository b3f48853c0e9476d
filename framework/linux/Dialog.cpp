#include "framework/Dialog.h"

#include "framework/DialogLayout.h"
#include "framework/WinApp.h"
#include "framework/linux/WxBridge.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/fontenum.h>
#include <wx/math.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <gtk/gtk.h>

// The native window of a CDialog: it turns the toolkit's events into the dialog's messages.
class AfxDialogWindow : public wxDialog {
public:
    AfxDialogWindow(CDialog* owner, wxWindow* parent, const DialogTemplate& t);

    CDialog* m_owner;

private:
    void Send(UINT message, WPARAM wParam = 0) { m_owner->SendMessage(message, wParam, 0); }
};

namespace {

// The template's face where fontconfig has it, else the installed Song face, else the
// desktop's own.
wxFont DialogFont(const char* face, int points) {
    // Asking fontconfig lists every family: once per face is enough.
    static std::map<std::string, wxString> chosenFor;
    const std::string wanted(face ? face : "");
    auto it = chosenFor.find(wanted);
    if (it == chosenFor.end()) {
        wxString chosen;
        for (const wxString& candidate : {ToWx(wanted), wxString::FromUTF8("AR PL UMing CN")}) {
            if (!candidate.empty() && wxFontEnumerator::IsValidFacename(candidate)) {
                chosen = candidate;
                break;
            }
        }
        it = chosenFor.emplace(wanted, chosen).first;
    }
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    if (!it->second.empty()) {
        font.SetFaceName(it->second);
        font.SetPointSize(points);
    }
    return font;
}

// Dialog units in pixels, from the dialog font's metrics measured once: the toolkit measures a
// text again for every conversion of its own.
class DialogUnits {
public:
    explicit DialogUnits(const wxWindow& window)
        : m_base(window.ConvertDialogToPixels(wxSize(4, 8))) {}
    // As the toolkit converts.
    wxPoint Point(int x, int y) const {
        return {wxMulDivInt32(x, m_base.x, 4), wxMulDivInt32(y, m_base.y, 8)};
    }
    wxSize Size(int cx, int cy) const {
        return {wxMulDivInt32(cx, m_base.x, 4), wxMulDivInt32(cy, m_base.y, 8)};
    }

private:
    wxSize m_base; // 4 units across, 8 down
};

long DialogStyle(DWORD style) {
    long wxStyle = wxCAPTION;
    if (style & WS_SYSMENU)
        wxStyle |= wxSYSTEM_MENU | wxCLOSE_BOX;
    if (style & WS_MINIMIZEBOX)
        wxStyle |= wxMINIMIZE_BOX;
    return wxStyle;
}

// A label of a template: it names the control its template says (DescribeForScreenReader), not,
// as the toolkit would make it, the next control that takes the focus.
class AfxLabel : public wxStaticText {
public:
    using wxStaticText::wxStaticText;

protected:
    bool GTKWidgetNeedsMnemonic() const override { return false; }
};

wxWindow* CreateControl(wxWindow* parent, const DialogItemTemplate& item, wxPoint pos,
                        wxSize size) {
    const wxWindowID id = item.nID < 0 ? wxID_ANY : item.nID;
    const wxString text = ToWx(AfxLoadString(item.nIDText));
    const std::string_view cls(item.pszClass);
    if (cls == WC_BUTTON) {
        auto* button = new wxButton(parent, id, text, pos, size);
        if (item.nID == static_cast<int>(IDOK))
            button->SetDefault(); // Enter presses it, as the dialog's default button
        return button;
    }
    if (cls == WC_STATIC) {
        if ((item.dwStyle & 0x1F) == SS_ICON) {
            const IconResource* icon = AfxFindIcon(item.nIcon);
            const wxIcon image = icon ? CIcon(*icon).Bundle().GetIcon(32) : wxIcon();
            return new wxStaticBitmap(parent, id, image, pos, wxDefaultSize);
        }
        auto* label = new AfxLabel(parent, id, wxString(), pos, size);
        if (item.dwStyle & SS_NOPREFIX)
            label->SetLabelText(text);
        else
            label->SetLabel(text);
        return label;
    }
    if (cls == WC_COMBOBOX) // the template's height includes the drop-down part
        return new wxChoice(parent, id, pos, wxSize(size.x, -1));
    if (cls == WC_LISTVIEW) {
        long style = (item.dwStyle & LVS_SINGLESEL) ? wxDV_SINGLE : wxDV_MULTIPLE;
        style |= (item.dwStyle & WS_BORDER) ? wxBORDER_THEME : wxBORDER_NONE;
        auto* list = new wxDataViewCtrl(parent, id, pos, size, style);
        if (!text.empty()) // a list shows no text of its own: a screen reader calls it so
            AfxSetAccessibleName(list, text);
        return list;
    }
    return nullptr;
}

bool IsText(wxWindow* window) {
    return dynamic_cast<wxButton*>(window) || dynamic_cast<wxStaticText*>(window);
}

// The width a control needs for its text: a label's is the text's, a button's has `padding`
// on either side. (GTK's own idea of a button's width has so much padding that the template's
// buttons would all grow.)
int TextWidth(wxWindow* window, int padding) {
    const auto* control = static_cast<wxControl*>(window);
    const int text = control->GetTextExtent(control->GetLabelText()).x;
    return dynamic_cast<wxButton*>(window) ? text + 2 * padding : text;
}

// The widget a screen reader reads a control through: a list view's table is the tree view
// inside its scrolled window.
GtkWidget* AccessibleWidget(wxWindow* control) {
    auto* list = dynamic_cast<wxDataViewCtrl*>(control);
    return list ? list->GtkGetTreeView() : control->GetHandle();
}

// What a screen reader is told of the dialog beyond its controls. Each label names the control
// its template says, or none. A dialog of texts and buttons alone (the About box) is
// described by its texts, read as it opens, as a message box's are. Every window but the
// program's own (the one on the taskbar) is a dialog.
void DescribeForScreenReader(wxDialog& dialog, const DialogTemplate& t,
                             const std::vector<wxWindow*>& created) {
    wxString texts;
    bool onlyTexts = true;
    for (std::size_t i = 0; i < created.size(); ++i) {
        const DialogItemTemplate& item = t.pItems[i];
        auto* label = dynamic_cast<wxStaticText*>(created[i]);
        if (!label) {
            onlyTexts = onlyTexts && (dynamic_cast<wxButton*>(created[i]) ||
                                      dynamic_cast<wxStaticBitmap*>(created[i]));
            continue;
        }
        wxWindow* named = item.nIDLabelFor ? dialog.FindWindow(item.nIDLabelFor) : nullptr;
        gtk_label_set_mnemonic_widget(GTK_LABEL(label->GetHandle()),
                                      named ? AccessibleWidget(named) : nullptr);
        if (!label->GetLabelText().empty())
            texts += (texts.empty() ? "" : " ") + label->GetLabelText();
    }
    if (t.dwExStyle & WS_EX_APPWINDOW)
        return;
    AtkObject* accessible = gtk_widget_get_accessible(dialog.GetHandle());
    atk_object_set_role(accessible, ATK_ROLE_DIALOG);
    if (onlyTexts)
        atk_object_set_description(accessible, texts.utf8_str());
}

} // namespace

AfxDialogWindow::AfxDialogWindow(CDialog* owner, wxWindow* parent, const DialogTemplate& t)
    : wxDialog(parent, wxID_ANY, ToWx(AfxLoadString(t.nIDCaption)), wxDefaultPosition,
               wxDefaultSize, DialogStyle(t.dwStyle)),
      m_owner(owner) {
    SetFont(DialogFont(t.pszFontFace, t.nPointSize));
    const DialogUnits units(*this);
    const wxSize client = units.Size(t.cx, t.cy);
    // A text keeps this much from what follows it on its row; a button's, on either side.
    const int spacing = units.Size(4, 0).x;
    std::vector<wxWindow*> laid;
    std::vector<AfxLaidControl> controls;
    std::vector<wxWindow*> created; // one per template item, null where none was made
    for (std::size_t i = 0; i < t.nItems; ++i) {
        const DialogItemTemplate& item = t.pItems[i];
        const wxPoint position = units.Point(item.x, item.y);
        const wxSize size = units.Size(item.cx, item.cy);
        wxWindow* control = CreateControl(this, item, position, size);
        created.push_back(control);
        if (control) {
            // A control the template hides is laid out all the same: shown later, it fits.
            if (!(item.dwStyle & WS_VISIBLE))
                control->Hide();
            // (a combo box's template height includes its drop-down part)
            const AfxLayoutRect rect{position.x, position.y, size.x, control->GetSize().y};
            laid.push_back(control);
            controls.push_back({rect, IsText(control) ? TextWidth(control, spacing) : -1, rect});
        }
    }
    const int width = AfxFitTexts(controls, spacing, client.x);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const AfxLayoutRect& f = controls[i].fitted;
        if (f != controls[i].rect)
            laid[i]->SetSize(f.x, f.y, f.width, f.height);
    }
    SetClientSize(width, client.y);
    Centre();
    // Without a caption a screen reader would announce an unnamed window.
    if (t.nIDAccessibleName)
        AfxSetAccessibleName(this, ToWx(AfxLoadString(t.nIDAccessibleName)));
    DescribeForScreenReader(*this, t, created);

    // A button's command runs once the click is done with, as the list's double click does.
    // A screen reader presses a button through an accessibility action, which GTK answers
    // by clicking the button inside that request: a message box or dialog opened there would
    // leave the program answering no accessibility request until it closed.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        const WPARAM command = MAKEWPARAM(static_cast<WORD>(e.GetId()), BN_CLICKED);
        CallAfter([this, command] { Send(WM_COMMAND, command); });
    });
    Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) {
        Send(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(e.GetId()), CBN_SELCHANGE));
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        if (e.CanVeto()) {
            e.Veto(); // the dialog decides, through its system command
            Send(WM_SYSCOMMAND, SC_CLOSE);
        } else {
            m_owner->EndDialog(IDCANCEL);
        }
    });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        const int key = e.GetKeyCode();
        const int mods = e.GetModifiers();
        if (key == WXK_ESCAPE && mods == wxMOD_NONE) {
            Send(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
        } else if ((key == WXK_SPACE && mods == wxMOD_ALT) ||
                   (key == WXK_F10 && mods == wxMOD_SHIFT) ||
                   (key == WXK_WINDOWS_MENU && mods == wxMOD_NONE)) {
            if (m_owner->GetSystemMenu(FALSE))
                m_owner->ShowSystemMenu();
            else
                e.Skip();
        } else {
            e.Skip();
        }
    });
    Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& e) {
        if (e.GetEventObject() == this && m_owner->GetSystemMenu(FALSE))
            m_owner->ShowSystemMenu();
        else
            e.Skip();
    });
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { Send(WM_PAINT); });
}

// ---- CDialog --------------------------------------------------------------------------------

// clang-format off
BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()
// clang-format on

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    if (!rControl.GetWxWindow())
        rControl.SubclassDlgItem(static_cast<UINT>(nIDC), pDX->m_pDlgWnd);
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate) {
    m_pParent = pParentWnd;
}

CDialog::~CDialog() { DestroyWindow(); }

void CDialog::DestroyWindow() {
    const std::vector<CWnd*> children = std::move(m_children);
    m_children.clear();
    for (CWnd* child : children)
        child->Detach();
    m_pSysMenu.reset();
    delete m_pDialog;
    m_pDialog = nullptr;
    m_pWnd = nullptr;
}

CDialog* CDialog::FromWindow(wxWindow* pWnd) {
    auto* window = dynamic_cast<AfxDialogWindow*>(pWnd);
    return window ? window->m_owner : nullptr;
}

void CDialog::BuildFromTemplate() {
    const DialogTemplate* t = AfxFindDialogTemplate(m_nIDTemplate);
    if (!t)
        throw std::runtime_error("no dialog template " + std::to_string(m_nIDTemplate));
    // Like any dialog without a parent of its own, it belongs to the main window.
    CWnd* owner = m_pParent;
    if (!owner && AfxGetApp() && AfxGetApp()->m_pMainWnd != this)
        owner = AfxGetApp()->m_pMainWnd;
    m_dwStyle = t->dwStyle;
    m_pDialog = new AfxDialogWindow(this, owner ? owner->GetWxWindow() : nullptr, *t);
    m_pWnd = m_pDialog;
    m_nModalResult = -1;
}

BOOL CDialog::Create() {
    if (m_pDialog)
        return FALSE;
    BuildFromTemplate();
    OnInitDialog();
    return TRUE;
}

int CDialog::DoModal() {
    Create();
    // A handler may already have ended the dialog in OnInitDialog.
    const int result = m_nModalResult != -1 ? m_nModalResult : m_pDialog->ShowModal();
    DestroyWindow();
    return result;
}

void CDialog::EndDialog(int nResult) {
    m_nModalResult = nResult;
    if (m_pDialog && m_pDialog->IsModal())
        m_pDialog->EndModal(nResult);
}

BOOL CDialog::OnInitDialog() {
    CDataExchange dx(this);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange* /*pDX*/) {}
void CDialog::OnOK() { EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }
void CDialog::OnClose() { SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED)); }

void CDialog::ShowSystemMenu() {
    CMenu* menu = GetSystemMenu(FALSE);
    if (!menu || !m_pDialog)
        return;
    // System command ids lie outside the toolkit's range of menu ids: entries are numbered
    // by position and the chosen one's command is sent once the menu has closed.
    wxMenu popup;
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        const CMenu::Entry& entry = menu->GetEntry(i);
        if (entry.nFlags & MF_SEPARATOR)
            popup.AppendSeparator();
        else
            popup.Append(wxID_HIGHEST + 1 + i, ToWx(entry.strText));
    }
    const int chosen = m_pDialog->GetPopupMenuSelectionFromUser(popup);
    if (chosen != wxID_NONE)
        SendMessage(WM_SYSCOMMAND, menu->GetEntry(chosen - wxID_HIGHEST - 1).nID, 0);
}
