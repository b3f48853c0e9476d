// Helpers for the window tests: answering modal dialogs in place of a person, and acting on
// the controls the way a person's clicks would.
#pragma once

#include "framework/Dialog.h"
#include "platform/ComboBox.h"
#include "platform/ListCtrl.h"
#include "platform/linux/ListCtrlView.h"
#include "tests/support/DialogAnswers.h"
#include "tests/support/ListRows.h"

#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

// Expects one of the program's own dialogs (a CDialog subclass T): `act` runs while it is
// "shown" (built and initialised, its modal loop not entered) and returns its result.
template <class T> class ExpectDialog : public wxModalExpectation {
public:
    explicit ExpectDialog(std::function<int(T&)> act) : m_act(std::move(act)) {}
    int Invoke(wxDialog* dlg) const override {
        T* dialog = dynamic_cast<T*>(CDialog::FromWindow(dlg));
        return dialog ? m_act(*dialog) : wxID_NONE;
    }

protected:
    wxString GetDefaultDescription() const override { return typeid(T).name(); }

private:
    std::function<int(T&)> m_act;
};

// Expects a message box, records what it said and answers it.
struct SeenMessage {
    std::string text;
    std::string caption;
    long style = 0;
    int shown = 0;
};

class ExpectMessage : public wxModalExpectation {
public:
    ExpectMessage(SeenMessage& seen, int answer) : m_seen(seen), m_answer(answer) {}
    int Invoke(wxDialog* dlg) const override {
        auto* box = dynamic_cast<wxMessageDialog*>(dlg);
        if (!box)
            return wxID_NONE;
        m_seen.text = box->GetMessage().utf8_string();
        m_seen.caption = box->GetTitle().utf8_string();
        m_seen.style = box->GetMessageDialogStyle();
        ++m_seen.shown;
        return m_answer;
    }

protected:
    wxString GetDefaultDescription() const override { return "a message box"; }

private:
    SeenMessage& m_seen;
    int m_answer;
};

// What the tree view shows in a cell (model column = 1 + program column).
wxString ShownText(const CListCtrl& list, int row, int column);
void ClickHeader(CListCtrl& list, int viewColumn);
// What the accessibility layer says of a cell (view column: the check column counts), as a
// screen reader reads it.
std::string Description(const CListCtrl& list, int row, int viewColumn);
