// A static text the dialogs bind with DDX_Control: a label whose text the program sets.
#pragma once

#include "framework/win32/Wnd.h"

class CStatic : public CWnd {};
