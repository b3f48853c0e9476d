#include "platform/HelperWatch.h"

#include "framework/Wnd.h"
#include "platform/PrivilegedHelper.h"

#include <wx/timer.h>

#include <memory>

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

// How often the socket is looked at: a helper that died is noticed within this.
constexpr int kWatchMilliseconds = 500;

} // namespace

void WatchPrivilegedHelper(CWnd* pWnd, UINT nID) {
    TheWatch() = std::make_unique<HelperWatch>(pWnd, nID);
    TheWatch()->Start(kWatchMilliseconds);
}

void StopWatchingPrivilegedHelper() { TheWatch().reset(); }
