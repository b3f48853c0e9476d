// The application object.
#pragma once

#include "framework/WinApp.h"

class CProcessApp : public CWinApp {
public:
    CProcessApp() = default;
    // Runs the process list as the main window; false once it has ended, so the program ends.
    BOOL InitInstance() override;
};
