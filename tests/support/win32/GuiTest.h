// Helpers for the Windows window tests: answering modal windows in place of a person, and
// acting on the controls the way a person's clicks and keys would (PumpUntil and the answers
// both platforms share: tests/support/DialogAnswers.h).
#pragma once

#include "framework/Dialog.h"
#include "platform/ComboBox.h"
#include "platform/ListCtrl.h"
#include "tests/support/DialogAnswers.h"
#include "tests/support/ListRows.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

// Answers the modal windows that the test's thread opens (a message box, a dialog, a system
// dialog), in order, once each one's modal loop runs: each answer gets the window and answers it
// as a person would. A modal window with no answer left is closed and fails the test, so that
// nothing waits for a person who is not there.
class ModalAnswers {
public:
    ModalAnswers();
    ~ModalAnswers();
    ModalAnswers(const ModalAnswers&) = delete;
    ModalAnswers& operator=(const ModalAnswers&) = delete;

    ModalAnswers& Then(std::function<void(HWND hWnd)> answer);
    int Answered() const { return m_nAnswered; }

private:
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);
    void Look();

    std::vector<std::function<void(HWND)>> m_answers;
    std::set<HWND> m_seen;
    int m_nAnswered = 0;
    UINT_PTR m_timer = 0;
};

// What a message box shows.
struct MessageBoxView {
    std::string caption;
    std::string text;
    std::vector<int> buttons; // their ids, in the box's order
    int defaultButton = 0;    // the one with BS_DEFPUSHBUTTON (what Enter presses)
    bool hasIcon = false;
    HWND owner = nullptr;
};
MessageBoxView ReadMessageBox(HWND hBox);
// Presses a button of a modal window, as a click does (posted: sending it would run the
// window's modal loop inside this call).
void PressButton(HWND hWnd, int nID);

// A click on a column header, as the mouse gives it (down and up over the header).
void ClickHeader(CListCtrl& list, int column);
std::string ClassName(HWND hWnd);
// A window's text, UTF-8.
std::string TextOf(HWND hWnd);
