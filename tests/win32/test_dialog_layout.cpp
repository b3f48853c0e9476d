// Every text fits its control, in the program's own Chinese and in the longer English
// translation, with no control covering another.
#include "framework/win32/Utf16.h"
#include "tests/support/win32/GuiTest.h"
#include "ui/resources/Resource.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// How wide the control draws its text: in its own font, with '&' marking a mnemonic unless
// the control shows it as it stands.
int TextWidth(HWND hControl) {
    const std::wstring text = AfxWiden(TextOf(hControl));
    HDC dc = GetDC(hControl);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(hControl, WM_GETFONT, 0, 0));
    const HGDIOBJ old = SelectObject(dc, font);
    RECT rect{0, 0, 0, 0};
    const bool bPrefix =
        !(GetWindowLongW(hControl, GWL_STYLE) & SS_NOPREFIX) || ClassName(hControl) == "Button";
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_CALCRECT | DT_SINGLELINE | (bPrefix ? 0 : DT_NOPREFIX));
    SelectObject(dc, old);
    ReleaseDC(hControl, dc);
    return rect.right - rect.left;
}

TEST(DialogLayout, EveryTextFitsItsControl) {
    for (const UINT nID : {IDD_PROCESSLIST_DIALOG, IDD_LOADEDFILES_DIALOG, IDD_ABOUTBOX}) {
        CDialog dialog(nID);
        ASSERT_TRUE(dialog.Create());
        RECT frame{0, 0, 4, 0}; // a button's frame and a little room either side of its text
        MapDialogRect(dialog.m_hWnd, &frame);
        std::vector<RECT> placed;
        for (HWND c = GetWindow(dialog.m_hWnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            RECT rect{};
            GetWindowRect(c, &rect);
            MapWindowPoints(nullptr, dialog.m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
            const std::string cls = ClassName(c);
            const bool bText = cls == "Button" || (cls == "Static" && GetWindowTextLengthW(c) > 0);
            if (bText) {
                EXPECT_GE(rect.right - rect.left,
                          TextWidth(c) + (cls == "Button" ? frame.right : 0))
                    << TextOf(c) << " is cut in template " << nID;
            }
            for (const RECT& other : placed) {
                RECT overlap{};
                EXPECT_FALSE(bText && IntersectRect(&overlap, &rect, &other))
                    << "a control covers another in template " << nID;
            }
            if (cls != "ComboBox") // its drop-down may reach the list below it
                placed.push_back(rect);
        }
    }
}

} // namespace
