#include "app/CommandLine.h"
#include "framework/Module.h"
#include "ui/resources/Resource.h"
#include "ui/resources/Resources.h"

#include <iostream>

int main(int argc, char** argv) {
    AfxRestrictLibrarySearch();
    AfxSetResources(&g_kovalinResources);
    // The user's language, for the command line and the windows alike.
    AfxSetLocale();
    // With arguments, the command line answers, and the toolkit is never loaded.
    if (argc > 1)
        return RunCommandLine(argc, argv, std::cout, std::cerr);
    CString strError;
    const int nStatus =
        AfxRunModule(KOVALIN_WINDOW_MODULE, KOVALIN_MODULE_PATH, argc, argv, strError);
    if (nStatus < 0 || nStatus == AFX_EXIT_NO_DISPLAY) {
        // Over SSH or with a wrong DISPLAY: say so, and that the command line needs no display.
        const UINT nID = nStatus < 0          ? IDS_CLI_NO_WINDOWS
                         : strError.IsEmpty() ? IDS_NO_DISPLAY
                                              : IDS_NO_DISPLAY_NAMED;
        CString strMessage;
        strMessage.FormatMessage(AfxLoadString(nID), EscapeField(strError.View()).c_str());
        std::cerr << "kovalin: " << strMessage.View() << '\n';
        return 1;
    }
    return nStatus;
}
