// The window tests' program: the toolkit started without a main loop, as the application
// runs, and every toolkit assertion turned into a test failure instead of a hang.
#include "framework/WinApp.h"
#include "ui/resources/Resources.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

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
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot open a display\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
    wxSetAssertHandler(ThrowOnAssert);
    int status;
    {
        CWinApp app; // what AfxGetApp() answers, as in the program
        status = RUN_ALL_TESTS();
    }
    wxEntryCleanup();
    return status;
}
