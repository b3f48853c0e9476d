#include "platform/HelperWatch.h"

#include "framework/Wnd.h"
#include "platform/PrivilegedHelper.h"

#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/timer.h>

#include <memory>
#include <utility>

#include <poll.h>

namespace {

// Between requests nothing is due from the helper: a readable socket is its end (or a
// message no request asked for, which breaks the protocol just as well).
class HelperWatch : public wxTimer {
public:
    HelperWatch(CWnd* pWnd, UINT nID) : m_pWnd(pWnd), m_nID(nID) {}
    void Notify() override {
        const int fd = GetPrivilegedHelperSocket();
        pollfd watched{fd, POLLIN, 0};
        if (fd >= 0 && poll(&watched, 1, 0) == 0)
            return;
        Stop();
        StopPrivilegedHelper();
        m_pWnd->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(m_nID), BN_CLICKED));
    }

private:
    CWnd* m_pWnd;
    UINT m_nID;
};

std::unique_ptr<HelperWatch>& TheWatch() {
    static std::unique_ptr<HelperWatch> watch;
    return watch;
}

// The open request's socket, watched by the event loop: readable once the helper greets or
// pkexec has ended. The handler outlives its source, which the toolkit may still be
// dispatching when the answer is taken.
class StartWait : public wxEventLoopSourceHandler {
public:
    void Begin(CWnd* pWnd, UINT nID) {
        m_source.reset();
        m_pWnd = pWnd;
        m_nID = nID;
        const int fd = GetPrivilegedHelperStartSocket();
        if (fd >= 0)
            m_source.reset(wxEventLoopBase::AddSourceForFD(fd, this, wxEVENT_SOURCE_INPUT));
    }
    void End() {
        m_source.reset();
        m_pWnd = nullptr;
    }
    void OnReadWaiting() override {
        CWnd* pWnd = std::exchange(m_pWnd, nullptr);
        m_source.reset();
        if (pWnd)
            pWnd->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(m_nID), BN_CLICKED));
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override { OnReadWaiting(); }

private:
    std::unique_ptr<wxEventLoopSource> m_source;
    CWnd* m_pWnd = nullptr;
    UINT m_nID = 0;
};

StartWait& TheStartWait() {
    static StartWait wait;
    return wait;
}

// How often the socket is looked at: a helper that died is noticed within this.
constexpr int kWatchMilliseconds = 500;

} // namespace

void WatchPrivilegedHelper(CWnd* pWnd, UINT nID) {
    TheWatch() = std::make_unique<HelperWatch>(pWnd, nID);
    TheWatch()->Start(kWatchMilliseconds);
}

void StopWatchingPrivilegedHelper() { TheWatch().reset(); }

void AwaitPrivilegedHelperStart(CWnd* pWnd, UINT nID) { TheStartWait().Begin(pWnd, nID); }

void StopAwaitingPrivilegedHelperStart() {
    TheStartWait().End();
    CancelPrivilegedHelperStart();
}
