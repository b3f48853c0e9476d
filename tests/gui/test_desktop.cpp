// How the dialogs meet the desktop: the file-open dialog's filters in Linux terms, and
// commands pressed through the accessibility layer, as a screen reader presses them.
#include "framework/FileDialog.h"
#include "framework/linux/PlatformFilter.h"
#include "tests/support/GuiTest.h"
#include "ui/ProcessListDialog.h"
#include "ui/resources/Resource.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>

#include <gtk/gtk.h>

namespace {

TEST(FileDialogFilter, WindowsTypesBecomeLinuxPatterns) {
    const struct {
        const char* program;
        const char* shown;
    } rows[] = {
        {"模块文件 (*.DLL;*.OCX)|*.DLL;*.OCX|All Files (*.*)|*.*||",
         "模块文件 (*.so;*.so.*)|*.so;*.so.*|All Files (*)|*||"},
        {"Libraries (*.dll)|*.dll||", "Libraries (*.so;*.so.*)|*.so;*.so.*||"},
        // Executables have no suffix on Linux: only * shows them.
        {"Programs (*.EXE)|*.EXE||", "Programs (*)|*||"},
        {"Mixed (*.OCX; *.txt)|*.OCX; *.txt||", "Mixed (*.so;*.so.*;*.txt)|*.so;*.so.*;*.txt||"},
        {"Text|*.txt", "Text|*.txt||"},                        // a label without its patterns
        {"Any|*.DLL;*.so;*.*;*.exe||", "Any|*.so;*.so.*;*||"}, // each pattern once
        {"Odd (*.DLL)|*.OCX||", "Odd (*.DLL)|*.so;*.so.*||"},  // the label names other patterns
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(AfxPlatformFilter(row.program), row.shown) << row.program;
}

// GTK answers a screen reader's "click" on a button by clicking it inside the accessibility
// request. The command, which here opens a message box, must run after that request has
// returned: while a modal dialog runs inside it, no other request is answered.
TEST(AccessibilityAction, TheCommandRunsAfterTheActionHasReturned) {
    CProcessListDialog dlg;
    dlg.Create(); // nothing selected: "查看加载文件..." asks for a row
    auto* button = dynamic_cast<wxButton*>(dlg.GetWxWindow()->FindWindow(IDC_VIEW_LOADED_FILES));
    ASSERT_NE(button, nullptr);
    AtkObject* accessible = gtk_widget_get_accessible(button->GetHandle());
    ASSERT_TRUE(ATK_IS_ACTION(accessible));
    ASSERT_STREQ(atk_action_get_name(ATK_ACTION(accessible), 0), "click");

    SeenMessage seen;
    int shownWithinTheAction = -1;
    const auto pressThenWait = [&] {
        EXPECT_TRUE(atk_action_do_action(ATK_ACTION(accessible), 0));
        shownWithinTheAction = seen.shown;
        wxTheApp->Yield(); // the program's loop goes on
    };
    wxTEST_DIALOG(pressThenWait(), ExpectMessage(seen, wxID_OK));
    EXPECT_EQ(shownWithinTheAction, 0);
    EXPECT_EQ(seen.shown, 1);
    EXPECT_EQ(seen.text, "请先选中要查看的进程!");
}

} // namespace
