// The Windows window tests' program: the windowing system started as the program starts it,
// with the program's resource tables, in the user interface language the test runs under.
#include "framework/WinApp.h"
#include "ui/resources/Resources.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    CToolkit toolkit(argc, argv, &g_kovalinResources);
    if (!toolkit.IsStarted()) {
        std::fprintf(stderr, "the common controls did not start\n");
        return 1;
    }
    AfxSetLocale();
    CWinApp app; // what AfxGetApp() answers, as in the program
    return RUN_ALL_TESTS();
}
