// The window tests' program: the toolkit started without a main loop, as the application
// runs, and every toolkit assertion turned into a test failure instead of a hang.
#include "framework/WinApp.h"
#include "ui/resources/Resources.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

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
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot open a display\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
    wxSetAssertHandler(ThrowOnAssert);
    AfxSetResources(&g_kovalinResources);
    int status;
    {
        CWinApp app; // what AfxGetApp() answers, as in the program
        status = RUN_ALL_TESTS();
    }
    wxEntryCleanup();
    return status;
}
