// Answering the program's modal windows in place of a person, the same way on every platform,
// so that the tests of ui/'s dialogs (tests/dialogs/) are one source: over wxWidgets' modal
// hook on Linux (tests/support/DialogAnswers.cpp), over the modal windows themselves on Windows
// (tests/support/win32/DialogAnswers.cpp). The file-open dialog and the folder picker are
// answered through their test responders (framework/FileDialog.h, ShellDialogs.h), the same
// on both.
#pragma once

#include "framework/Dialog.h"
#include "framework/FileDialog.h"
#include "framework/ShellDialogs.h"
#include "platform/ComboBox.h"
#include "platform/ListCtrl.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// What a message box showed.
struct SeenBox {
    std::string text;
    std::string caption;
    bool bYesNo = false;     // Yes and No, else OK alone
    bool bNoDefault = false; // No is what Enter presses
    bool bIcon = false;      // the exclamation icon (on Windows, an icon)
    int nShown = 0;
};

// Answers the modal windows that the code given to Run opens, in the order they were given; a
// modal window with no answer left, or an answer left when the code is done, fails the test.
class CDialogAnswers {
public:
    CDialogAnswers();
    ~CDialogAnswers();
    CDialogAnswers(const CDialogAnswers&) = delete;
    CDialogAnswers& operator=(const CDialogAnswers&) = delete;

    // The next one is a message box: what it showed goes into `seen`, nButton (IDOK, IDYES,
    // IDNO) answers it.
    CDialogAnswers& MessageBox(SeenBox& seen, int nButton);
    // The next one is a dialog of the program's own, a T: `act` runs while it is open and
    // returns the result it ends with.
    template <class T> CDialogAnswers& Dialog(std::function<int(T&)> act) {
        return AnyDialog([act = std::move(act)](CDialog& dialog) {
            T* pDialog = dynamic_cast<T*>(&dialog);
            return pDialog ? act(*pDialog) : -1;
        });
    }
    void Run(const std::function<void()>& code);

    struct Impl;

private:
    CDialogAnswers& AnyDialog(std::function<int(CDialog&)> act);
    std::unique_ptr<Impl> m_pImpl;
};

// Answers the file-open dialog and the folder picker while it lives, each with a path, or
// cancelled where the path is null; what the file dialog was opened with is kept.
class CPickerAnswers {
public:
    CPickerAnswers() = default;
    ~CPickerAnswers() {
        CFileDialog::TestResponder().Set(nullptr);
        FolderPickerTestResponder().Set(nullptr);
    }
    CPickerAnswers(const CPickerAnswers&) = delete;
    CPickerAnswers& operator=(const CPickerAnswers&) = delete;

    void FileDialog(const char* lpszPath) {
        CFileDialog::TestResponder().Set(
            [this, answer = Answer(lpszPath)](const CFileDialog& dialog, CString& chosen) {
                ++m_nFileDialogs;
                m_strFilter = dialog.GetFilter();
                m_dwFlags = dialog.GetFlags();
                if (!answer)
                    return static_cast<int>(IDCANCEL);
                chosen = answer->c_str();
                return static_cast<int>(IDOK);
            });
    }
    void FolderPicker(const char* lpszFolder) {
        FolderPickerTestResponder().Set(
            [this, answer = Answer(lpszFolder)](const char* /*title*/, CString& chosen) {
                ++m_nFolderPickers;
                if (!answer)
                    return FALSE;
                chosen = answer->c_str();
                return TRUE;
            });
    }

    int FileDialogs() const { return m_nFileDialogs; }
    int FolderPickers() const { return m_nFolderPickers; }
    const CString& Filter() const { return m_strFilter; }
    DWORD Flags() const { return m_dwFlags; }

private:
    static std::shared_ptr<const std::string> Answer(const char* lpsz) {
        return lpsz ? std::make_shared<const std::string>(lpsz) : nullptr;
    }

    int m_nFileDialogs = 0;
    int m_nFolderPickers = 0;
    CString m_strFilter;
    DWORD m_dwFlags = 0;
};

// Runs the thread's messages until done() or five seconds have passed; done() at the end.
// What the system does with a message in its own time (a dialog closing from its system menu,
// on Windows) is then done.
bool PumpUntil(const std::function<bool()>& done);

// Selects a row as a click does: the dialog hears of it as of a person's click.
void SelectRow(CListCtrl& list, int row);
// A click on the header of the list's column nCol (as the program inserted it; on Linux the
// check boxes have a column of their own before it): the dialog has heard of it on return.
void ClickColumnHeader(CListCtrl& list, int nCol);
// The user's choice in a drop-down list: the selection and the notification it sends.
void ChooseEntry(CComboBox& combo, int index);

// This test program's process id.
long OwnProcessId();

// Whether a child's wait status (ChildProcess::Wait) is that of a process the program ended:
// killed (SIGKILL) on Linux, exit code 5 on Windows (CProcessTools::TerminateProcessById).
bool EndedByTheProgram(int nStatus);

// An entry of a window's system menu as the program's code appended it.
struct MenuEntryView {
    UINT nID = 0;
    bool bSeparator = false;
    std::string text;
};
std::vector<MenuEntryView> SystemMenuEntries(CWnd& wnd);
