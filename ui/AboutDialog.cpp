#include "ui/AboutDialog.h"

// Its button and Escape end it through CDialog.
// clang-format off
BEGIN_MESSAGE_MAP(CAboutDialog, CDialog)
END_MESSAGE_MAP()
// clang-format on
