// The About box: the program's name and version.
#pragma once

#include "framework/Dialog.h"
#include "ui/resources/Resource.h"

class CAboutDialog : public CDialog {
public:
    CAboutDialog() : CDialog(IDD_ABOUTBOX) {}
    enum { IDD = IDD_ABOUTBOX };

    DECLARE_MESSAGE_MAP()
};

// Appends the About entry (string 101, IDM_ABOUTBOX) below a separator at the end of a window's
// system menu, when it has one.
void AppendAboutEntry(CWnd& wnd);
