// A static text the dialogs bind with DDX_Control, CStatic: a label whose text the program sets
// (CWnd::SetWindowText), on every platform the native label of the dialog's template.
#pragma once

#include "framework/Wnd.h"

class CStatic : public CWnd {};
