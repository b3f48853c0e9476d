// Answering modal windows on Windows: each is answered once its modal loop runs, as a person
// would, through its buttons (ModalAnswers, GuiTest.h).
#include "tests/support/DialogAnswers.h"

#include "framework/win32/Utf16.h"
#include "tests/support/win32/GuiTest.h"

#include <gtest/gtest.h>

#include <algorithm>

// Queues answers to modal windows, then runs test code while they are handed out, and gives tests
// a few control and menu helpers. MessageBox and AnyDialog each append one callback to the list
// held here, so the order of those calls is the order in which windows must appear. Run passes the
// list to a ModalAnswers that lives just as long as the code under test, and leaves the list empty
// for the next round.
struct CDialogAnswers::Impl {
    std::vector<std::function<void(HWND)>> answers;
};

CDialogAnswers::CDialogAnswers() : m_pImpl(std::make_unique<Impl>()) {}
CDialogAnswers::~CDialogAnswers() = default;

CDialogAnswers& CDialogAnswers::MessageBox(SeenBox& seen, int nButton) {
    // Holds seen by reference, so it must outlive Run. With one SeenBox for several boxes, nShown
    // adds up while the other fields keep the last box's values.
    m_pImpl->answers.emplace_back([&seen, nButton](HWND hBox) {
        const MessageBoxView box = ReadMessageBox(hBox);
        seen.text = box.text;
        seen.caption = box.caption;
        seen.bYesNo = std::ranges::find(box.buttons, static_cast<int>(IDYES)) != box.buttons.end();
        seen.bNoDefault = box.defaultButton == static_cast<int>(IDNO);
        seen.bIcon = box.hasIcon;
        ++seen.nShown;
        PressButton(hBox, nButton);
    });
    return *this;
}

CDialogAnswers& CDialogAnswers::AnyDialog(std::function<int(CDialog&)> act) {
    m_pImpl->answers.emplace_back([act = std::move(act)](HWND hWnd) {
        CDialog* dialog = CDialog::FromWindow(hWnd);
        if (!dialog) {
            ADD_FAILURE() << "a modal window not of the program's: " << ClassName(hWnd);
            PostMessageW(hWnd, WM_CLOSE, 0, 0);
            return;
        }
        // The value act returns becomes the dialog's result.
        dialog->EndDialog(act(*dialog));
    });
    return *this;
}

void CDialogAnswers::Run(const std::function<void()>& code) {
    {
        ModalAnswers answers;
        for (auto& answer : m_pImpl->answers)
            answers.Then(std::move(answer));
        code();
    }
    m_pImpl->answers.clear();
}

void ClickColumnHeader(CListCtrl& list, int nCol) {
    ClickHeader(list, nCol);
    MSG msg;
    // Drains the thread's queue, so that handlers of messages posted by the click have run before
    // the caller checks the list.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void ChooseEntry(CComboBox& combo, int index) {
    combo.SetCurSel(index);
    // Windows sends no CBN_SELCHANGE for a selection made from code, so the parent is notified by
    // hand.
    SendMessageW(GetParent(combo.m_hWnd), WM_COMMAND,
                 MAKEWPARAM(combo.GetDlgCtrlID(), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo.m_hWnd));
}

long OwnProcessId() { return static_cast<long>(GetCurrentProcessId()); }

bool EndedByTheProgram(int nStatus) { return nStatus == 5; }

std::vector<MenuEntryView> SystemMenuEntries(CWnd& wnd) {
    std::vector<MenuEntryView> entries;
    // FALSE asks for the window's own copy of the menu, with its changes; TRUE would reset it.
    CMenu* menu = wnd.GetSystemMenu(FALSE);
    if (!menu)
        return entries;
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        wchar_t text[256] = {};
        GetMenuStringW(menu->m_hMenu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
        entries.push_back(
            {GetMenuItemID(menu->m_hMenu, i),
             (GetMenuState(menu->m_hMenu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) != 0,
             std::string(AfxNarrow(text).View())});
    }
    return entries;
}
