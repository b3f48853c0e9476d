// A static text the dialogs bind with DDX_Control: a label whose text the program sets.
#pragma once

#include "framework/Wnd.h"

class CStatic : public CWnd {};
