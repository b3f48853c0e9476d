// The window tests' program: the toolkit started as the program starts it, and every toolkit
// assertion turned into a test failure instead of a hang.
#include "framework/WinApp.h"
#include "ui/resources/Resources.h"

#include <gtest/gtest.h>
#include <wx/debug.h>
#include <wx/string.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

void ThrowOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                   const wxString& msg) {
    throw std::runtime_error(
        wxString::Format("%s:%d %s: %s %s", file, line, func, cond, msg).utf8_string());
}
} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The tests read the program's own (Chinese) texts: whatever the caller's language, the
    // program runs here as under the C locale, with its catalogs found as it finds them.
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("LANGUAGE");
    AfxSetResources(&g_kovalinResources);
    AfxSetLocale();
    CToolkit toolkit(argc, argv, &g_kovalinResources);
    if (!toolkit.IsStarted()) {
        std::fprintf(stderr, "cannot open a display\n");
        return 1;
    }
    wxSetAssertHandler(ThrowOnAssert);
    CWinApp app; // what AfxGetApp() answers, as in the program
    return RUN_ALL_TESTS();
}
