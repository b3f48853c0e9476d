#include "ui/AboutDialog.h"

// Its button and Escape end it through CDialog.
BEGIN_MESSAGE_MAP(CAboutDialog, CDialog)
END_MESSAGE_MAP()
