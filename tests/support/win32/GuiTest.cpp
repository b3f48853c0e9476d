/*
 * Answers modal windows from a thread timer, and reads and drives native controls through window
 * messages. The timer ticks inside whatever message loop the thread is running, so it still fires
 * while a modal call blocks the test. Each tick compares the thread's top-level windows with those
 * already seen and hands the first new visible dialog to the next queued answer. Answers must
 * therefore be queued before the call that opens the window.
 */
#include "tests/support/win32/GuiTest.h"

#include "framework/win32/Utf16.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// The timer callback is static and finds its object here, so one ModalAnswers can be active at a
// time.
ModalAnswers* g_pAnswers = nullptr;

BOOL CALLBACK CollectWindow(HWND hWnd, LPARAM lParam) {
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
    return TRUE;
}

std::vector<HWND> ThreadWindows() {
    std::vector<HWND> windows;
    EnumThreadWindows(GetCurrentThreadId(), &CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

} // namespace

std::string TextOf(HWND hWnd) {
    // One extra character leaves room for the terminating null; resizing to the copied length
    // drops it again.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hWnd)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(hWnd, text.data(), static_cast<int>(text.size()))));
    return std::string(AfxNarrow(text).View());
}

std::string ClassName(HWND hWnd) {
    wchar_t name[256] = {};
    GetClassNameW(hWnd, name, 256);
    return std::string(AfxNarrow(name).View());
}

ModalAnswers::ModalAnswers() {
    // Windows open before this object exists count as seen, so no answer is spent on them.
    for (HWND hWnd : ThreadWindows())
        m_seen.insert(hWnd);
    g_pAnswers = this;
    m_timer = SetTimer(nullptr, 0, 10, &ModalAnswers::OnTimer);
}

ModalAnswers::~ModalAnswers() {
    KillTimer(nullptr, m_timer);
    g_pAnswers = nullptr;
    EXPECT_EQ(m_answers.size(), 0u) << "answers left for modal windows that never came";
}

ModalAnswers& ModalAnswers::Then(std::function<void(HWND)> answer) {
    m_answers.push_back(std::move(answer));
    return *this;
}

void CALLBACK ModalAnswers::OnTimer(HWND, UINT, UINT_PTR, DWORD) {
    if (g_pAnswers)
        g_pAnswers->Look();
}

void ModalAnswers::Look() {
    for (HWND hWnd : ThreadWindows()) {
        // A window skipped here is not marked as seen, so a dialog still hidden on this tick is
        // picked up once it is visible. #32770 is the system's dialog class, which message boxes
        // share.
        if (m_seen.count(hWnd) || !IsWindowVisible(hWnd) || ClassName(hWnd) != "#32770")
            continue;
        m_seen.insert(hWnd);
        if (m_answers.empty()) {
            ADD_FAILURE() << "a modal window nobody answers: \"" << TextOf(hWnd) << "\"";
            PostMessageW(hWnd, WM_CLOSE, 0, 0);
            return;
        }
        // Taken off the queue before it runs: an answer that pumps messages can re-enter Look
        // through the timer, and must not meet itself again.
        const auto answer = std::move(m_answers.front());
        m_answers.erase(m_answers.begin());
        ++m_nAnswered;
        answer(hWnd);
        return;
    }
}

MessageBoxView ReadMessageBox(HWND hBox) {
    MessageBoxView view;
    view.caption = TextOf(hBox);
    view.owner = GetWindow(hBox, GW_OWNER);
    for (HWND child = GetWindow(hBox, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const std::string cls = ClassName(child);
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        // The icon and the message are both Static controls, so the style is tested first and the
        // id then picks out the message.
        if (cls == "Static" && (style & SS_TYPEMASK) == SS_ICON)
            view.hasIcon = view.hasIcon || SendMessageW(child, STM_GETICON, 0, 0) != 0;
        else if (cls == "Static" && GetDlgCtrlID(child) == 0xFFFF)
            view.text = TextOf(child);
        else if (cls == "Button" && IsWindowVisible(child)) {
            view.buttons.push_back(GetDlgCtrlID(child));
            if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                view.defaultButton = GetDlgCtrlID(child);
        }
    }
    return view;
}

void PressButton(HWND hWnd, int nID) { PostMessageW(GetDlgItem(hWnd, nID), BM_CLICK, 0, 0); }

bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Sleeps until input arrives or 10 ms pass, so a condition that changes without any
        // message is still noticed.
        if (!done())
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return done();
}

void SelectRow(CListCtrl& list, int row) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = 0;
    // Item -1 addresses every row: the old selection and focus are cleared first, leaving the
    // given row as the only one selected.
    SendMessageW(list.m_hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(&item));
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list.m_hWnd, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

void ClickHeader(CListCtrl& list, int column) {
    const auto header = reinterpret_cast<HWND>(SendMessageW(list.m_hWnd, LVM_GETHEADER, 0, 0));
    RECT rect{};
    SendMessageW(header, HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&rect));
    // The rectangle is in the header's client coordinates, as mouse messages expect. A column from
    // 100 to 180 is clicked at x = 140.
    const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(header, WM_LBUTTONUP, 0, at);
}
