#include "platform/ComboBox.h"

#include "framework/linux/WxBridge.h"
#include "platform/linux/ComboAccessibility.h"

#include <wx/choice.h>

#include <gtk/gtk.h>

#include <vector>

// GTK's combo box holds texts only: the entries and their values live here, the texts also in
// the native control.
struct CComboBox::Impl {
    std::vector<DWORD_PTR> data;
    std::vector<CString> texts;
};

namespace {

wxChoice* ChoiceOf(wxWindow* pWnd) { return dynamic_cast<wxChoice*>(pWnd); }

} // namespace

CComboBox::CComboBox() : m_pImpl(std::make_unique<Impl>()) {}
CComboBox::~CComboBox() = default;

// The chooser holds one entry per process, a thousand on a busy machine: as a scrolled list
// it opens at once, where GTK's default menu builds an item for every entry first.
void CComboBox::PreSubclassWindow() {
    wxChoice* choice = ChoiceOf(m_pWnd);
    if (!choice)
        return;
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "* { -GtkComboBox-appears-as-list: 1; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(choice->GetHandle()),
                                   GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    ComboAccessibilityAttach(choice->GetHandle());
}

void CComboBox::ResetContent() {
    m_pImpl->data.clear();
    m_pImpl->texts.clear();
    if (wxChoice* choice = ChoiceOf(m_pWnd))
        choice->Clear();
}

int CComboBox::InsertString(int nIndex, const char* lpszString) {
    const int count = GetCount();
    const int at = (nIndex < 0 || nIndex > count) ? count : nIndex;
    m_pImpl->texts.insert(m_pImpl->texts.begin() + at, CString(lpszString));
    m_pImpl->data.insert(m_pImpl->data.begin() + at, 0);
    if (wxChoice* choice = ChoiceOf(m_pWnd))
        choice->Insert(ToWx(m_pImpl->texts[at]), static_cast<unsigned>(at));
    return at;
}

int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    if (nIndex < 0 || nIndex >= GetCount())
        return -1;
    m_pImpl->data[nIndex] = dwItemData;
    return 0;
}

DWORD_PTR CComboBox::GetItemData(int nIndex) const {
    return (nIndex >= 0 && nIndex < GetCount()) ? m_pImpl->data[nIndex]
                                                : static_cast<DWORD_PTR>(-1);
}

int CComboBox::GetCount() const { return static_cast<int>(m_pImpl->texts.size()); }

int CComboBox::GetCurSel() const {
    const wxChoice* choice = ChoiceOf(m_pWnd);
    const int selection = choice ? choice->GetSelection() : wxNOT_FOUND;
    return selection == wxNOT_FOUND ? -1 : selection;
}

int CComboBox::SetCurSel(int nSelect) {
    wxChoice* choice = ChoiceOf(m_pWnd);
    if (!choice)
        return -1;
    if (nSelect < 0 || nSelect >= GetCount()) {
        choice->SetSelection(wxNOT_FOUND);
        return -1;
    }
    choice->SetSelection(nSelect);
    return nSelect;
}

void CComboBox::GetLBText(int nIndex, CString& rString) const {
    rString = (nIndex >= 0 && nIndex < GetCount()) ? m_pImpl->texts[nIndex] : CString();
}
