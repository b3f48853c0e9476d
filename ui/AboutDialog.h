// The About box: the program's name and version.
#pragma once

#include "app/Resource.h"
#include "framework/Dialog.h"

class CAboutDialog : public CDialog {
public:
    CAboutDialog() : CDialog(IDD_ABOUTBOX) {}
    enum { IDD = IDD_ABOUTBOX };

    DECLARE_MESSAGE_MAP()
};
