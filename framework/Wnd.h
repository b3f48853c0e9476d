// Windows as the program's code sees them: CWnd, CPaintDC, CMenu, CToolTipCtrl. They wrap each
// platform's native windows, so each platform declares them, in its SystemWnd.h
// (framework/linux/ over wxWidgets, framework/win32/ over Win32; the build puts one on the
// include path). What they promise on every platform is written here, once; the platforms'
// headers say only how.
//
// A CWnd wraps one native window. Commands and notifications reach the handlers of its message
// map (framework/MessageMap.h); what no handler takes goes to DefWindowProc, the window's own
// handling.
//  - SubclassDlgItem(nID, pParent) attaches the wrapper to the control nID that the parent's
//    template created; GetParent and GetDlgCtrlID then name the parent and the id.
//  - SetWindowText, GetWindowText: the window's text, UTF-8 on the program's side.
//  - SendMessage goes through the message map first, then the window's own handling.
//  - ShowWindow(SW_SHOW or SW_HIDE) returns whether it was visible before; EnableWindow
//    (whether it takes clicks and keys) whether it was disabled before.
//  - SetFocus: the keys go to it from now on.
//  - SetRedraw(FALSE), changes, SetRedraw(TRUE): the window is drawn once, with all of them.
//  - GetSystemMenu(bRevert): the window's system menu, or null when it has none; bRevert
//    restores the standard one. SetIcon, IsIconic and GetClientRect as their names say.
//  - OnSysCommand and OnPaint are the window's own handling of those messages (minimising,
//    restoring and closing as the window manager would; the icon of a minimised window), for
//    the handlers that pass them on.
//  - For the controls' wrappers, three hooks: PreSubclassWindow, once the wrapper is attached
//    to its native window; Detach, as the native window is about to go (forget it); and
//    OnChildNotify, a notification from a child control offered to the child's wrapper before
//    the parent's message map sees it, TRUE when it was answered. Only Windows offers one (a
//    list view colouring its rows): GTK's signals reach a control's wrapper directly.
//
// A CMenu is a window's own menu (its system menu): AppendMenu(nFlags, nID, UTF-8 text) and
// GetMenuItemCount. A CPaintDC paints the window inside its paint handler. A CToolTipCtrl holds
// the tool tips of a window's controls; a tool added again gets the new text (on Linux a tool's
// tip is also its accessible description).
#pragma once

#include "SystemWnd.h"
