// Answering modal windows on Linux: wxWidgets' modal hook gets each one as its modal loop would
// start, and the answer is its result.
#include "tests/support/DialogAnswers.h"

#include "tests/support/GuiTest.h"

#include <wx/app.h>
#include <wx/testing.h>

#include <chrono>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Records a message box in the caller's SeenBox and answers it with a fixed button. It keeps a
// reference, so the SeenBox must outlive the run.
class ExpectBox : public wxModalExpectation {
public:
    ExpectBox(SeenBox& seen, int nButton) : m_seen(seen), m_nButton(nButton) {}
    int Invoke(wxDialog* dlg) const override {
        auto* box = dynamic_cast<wxMessageDialog*>(dlg);
        // wxID_NONE tells the hook that this window is not the expected one, which it reports as a
        // failure.
        if (!box)
            return wxID_NONE;
        const long style = box->GetMessageDialogStyle();
        m_seen.text = box->GetMessage().utf8_string();
        m_seen.caption = box->GetTitle().utf8_string();
        m_seen.bYesNo = (style & wxYES_NO) != 0;
        m_seen.bNoDefault = (style & wxNO_DEFAULT) != 0;
        m_seen.bIcon = (style & wxICON_EXCLAMATION) != 0;
        // Counted up rather than set, so a SeenBox shared by two boxes ends at 2 with the texts of
        // the later one.
        ++m_seen.nShown;
        return m_nButton == static_cast<int>(IDYES)  ? wxID_YES
               : m_nButton == static_cast<int>(IDNO) ? wxID_NO
                                                     : wxID_OK;
    }

protected:
    wxString GetDefaultDescription() const override { return "a message box"; }

private:
    SeenBox& m_seen;
    int m_nButton;
};

class ExpectOwnDialog : public wxModalExpectation {
public:
    explicit ExpectOwnDialog(std::function<int(CDialog&)> act) : m_act(std::move(act)) {}
    int Invoke(wxDialog* dlg) const override {
        CDialog* dialog = CDialog::FromWindow(dlg);
        // The callback's result becomes the dialog's modal result, so it should not be wxID_NONE,
        // which means no match.
        return dialog ? m_act(*dialog) : wxID_NONE;
    }

protected:
    wxString GetDefaultDescription() const override { return "a dialog of the program's"; }

private:
    std::function<int(CDialog&)> m_act;
};

} // namespace

struct CDialogAnswers::Impl {
    // Kept in the order they were added, which is the order the windows must appear in. The hook
    // stores only pointers to them, so they stay here until the code has run.
    std::vector<std::unique_ptr<wxModalExpectation>> expected;
};

CDialogAnswers::CDialogAnswers() : m_pImpl(std::make_unique<Impl>()) {}
CDialogAnswers::~CDialogAnswers() = default;

CDialogAnswers& CDialogAnswers::MessageBox(SeenBox& seen, int nButton) {
    m_pImpl->expected.push_back(std::make_unique<ExpectBox>(seen, nButton));
    return *this;
}

CDialogAnswers& CDialogAnswers::AnyDialog(std::function<int(CDialog&)> act) {
    m_pImpl->expected.push_back(std::make_unique<ExpectOwnDialog>(std::move(act)));
    return *this;
}

void CDialogAnswers::Run(const std::function<void()>& code) {
    wxTestingModalHook hook(__FILE__, __LINE__, __func__);
    for (const auto& expectation : m_pImpl->expected)
        hook.AddExpectation(*expectation);
    code();
    // An expected window that did not appear is a failure too. Clearing afterwards lets the same
    // object take new expectations for another Run.
    hook.CheckUnmetExpectations();
    m_pImpl->expected.clear();
}

void ClickColumnHeader(CListCtrl& list, int nCol) {
    // With check boxes the view has an extra column in front, so list column 0 is view column 1.
    ClickHeader(list, (list.GetExtendedStyle() & LVS_EX_CHECKBOXES) ? nCol + 1 : nCol);
}

long OwnProcessId() { return static_cast<long>(getpid()); }

bool EndedByTheProgram(int nStatus) { return WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == SIGKILL; }

bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The condition is tested before each yield and once more at the end, so done may be called
    // many times and must bear repeating.
    while (!done() && std::chrono::steady_clock::now() < end)
        wxTheApp->Yield(true);
    return done();
}

std::vector<MenuEntryView> SystemMenuEntries(CWnd& wnd) {
    std::vector<MenuEntryView> entries;
    // A window without a system menu gives an empty list. Separators are kept, so an index here is
    // also the position in the menu.
    if (CMenu* menu = wnd.GetSystemMenu(FALSE))
        for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
            const CMenu::Entry& entry = menu->GetEntry(i);
            entries.push_back(
                {entry.nID, (entry.nFlags & MF_SEPARATOR) != 0, std::string(entry.strText)});
        }
    return entries;
}
