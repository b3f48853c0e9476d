// The dialogs of ui/ as a person meets them, the same source on every platform: built into the
// Linux window tests and into the Windows ones run under Wine, over one way of answering their
// modal windows (tests/support/DialogAnswers.h). The program's own texts: the tests run in its
// own language.
#include "tests/support/ChildProcess.h"
#include "tests/support/DialogAnswers.h"
#include "tests/support/ListRows.h"
#include "ui/AboutDialog.h"
#include "ui/ProcessListDialog.h"
#include "ui/resources/Resource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string FileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// The About entry stands at the end of the system menu, below a separator; choosing it opens
// the About box, and the main window stays open until it is closed.
TEST(UiDialogs, SystemMenuEndsWithTheAboutEntry) {
    CProcessListDialog dlg;
    ASSERT_TRUE(dlg.Create());
    const std::vector<MenuEntryView> entries = SystemMenuEntries(dlg);
    const std::size_t n = entries.size();
    ASSERT_GE(n, 3u);
    EXPECT_TRUE(entries[n - 2].bSeparator);
    EXPECT_EQ(entries[n - 1].nID, static_cast<UINT>(IDM_ABOUTBOX));
    EXPECT_EQ(entries[n - 1].text, "关于 Kovalin(&A)...");

    bool aboutShown = false;
    CDialogAnswers()
        .Dialog<CAboutDialog>([&](CAboutDialog& about) {
            aboutShown = true;
            CString caption;
            about.GetWindowText(caption);
            EXPECT_EQ(caption, "关于 Kovalin");
            return static_cast<int>(IDOK);
        })
        .Run([&] { dlg.OnSysCommand(IDM_ABOUTBOX, 0); });
    EXPECT_TRUE(aboutShown);
    EXPECT_EQ(dlg.GetModalResult(), -1); // still open
    dlg.OnSysCommand(SC_CLOSE, 0);       // like the close box
    EXPECT_TRUE(PumpUntil([&] { return dlg.GetModalResult() == static_cast<int>(IDCANCEL); }));
    dlg.DestroyWindow();
}

// The loaded files of no process: the window asks for one, captioned with the program's name.
TEST(UiDialogs, LoadedFilesWithoutASelectedRowAskForOne) {
    CProcessListDialog main;
    ASSERT_TRUE(main.Create());
    main.OnRefresh(); // clears the selection
    SeenBox seen;
    CDialogAnswers().MessageBox(seen, IDOK).Run([&] { main.OnViewLoadedFiles(); });
    EXPECT_EQ(seen.nShown, 1);
    EXPECT_EQ(seen.text, "请先选中要查看的进程!");
    EXPECT_EQ(seen.caption, "kovalin_gui_tests");
    EXPECT_TRUE(seen.bIcon);
    EXPECT_FALSE(seen.bYesNo);
    main.DestroyWindow();
}

// The search for a file's process: the file-open dialog for modules, only existing files;
// cancelled, nothing changes and nothing is said.
TEST(UiDialogs, ACancelledSearchChangesNothing) {
    CProcessListDialog main;
    ASSERT_TRUE(main.Create());
    CListCtrl& list = main.m_listProcesses;
    ASSERT_GE(list.GetItemCount(), 3);
    list.SetCheck(2, TRUE);
    CPickerAnswers pickers;
    pickers.FileDialog(nullptr);
    CDialogAnswers().Run([&] { main.OnSearchLoadedFile(); }); // no message box
    EXPECT_EQ(pickers.FileDialogs(), 1);
    EXPECT_EQ(pickers.Filter(), "模块文件 (*.DLL;*.OCX)|*.DLL;*.OCX|All Files (*.*)|*.*||");
    EXPECT_TRUE(pickers.Flags() & OFN_FILEMUSTEXIST);
    for (int i = 0; i < list.GetItemCount(); ++i)
        EXPECT_EQ(list.GetCheck(i) != FALSE, i == 2) << i;
    main.DestroyWindow();
}

// Ending a process asks first, No the default; No leaves everything as it was, Yes ends it and
// the list follows.
TEST(UiDialogs, EndingAProcessAsksFirst) {
    PrivateTestProgram copy;
    ChildProcess child{{copy.program}};
    const std::string library = FileName(copy.library);
    ASSERT_TRUE(child.WaitForMapping(library));
    const auto pid = static_cast<long>(child.pid()); // (RowOf's type on every platform)
    CProcessListDialog main;
    ASSERT_TRUE(main.Create());
    CListCtrl& list = main.m_listProcesses;
    ASSERT_NE(RowOf(list, pid), -1);
    CDialogAnswers().Run([&] { main.OnEndProcess(); }); // nothing selected: no question

    SelectRow(list, RowOf(list, pid));
    list.SetCheck(0, TRUE);
    const auto before = Rows(list);
    SeenBox seen;
    CDialogAnswers().MessageBox(seen, IDNO).Run([&] { main.OnEndProcess(); });
    EXPECT_EQ(seen.text,
              "确定要结束进程" + std::to_string(pid) + " - " + FileName(copy.program) + "吗?");
    EXPECT_TRUE(seen.bYesNo);
    EXPECT_TRUE(seen.bNoDefault);
    EXPECT_TRUE(child.WaitForMapping(library)); // still runs
    EXPECT_EQ(Rows(list), before);

    CDialogAnswers().MessageBox(seen, IDYES).Run([&] { main.OnEndProcess(); });
    EXPECT_TRUE(EndedByTheProgram(child.Wait()));
    EXPECT_EQ(RowOf(list, pid), -1);
    EXPECT_TRUE(CheckedRows(list).empty());
    for (int i = 0; i < list.GetItemCount(); ++i)
        EXPECT_EQ(list.GetItemData(i), static_cast<DWORD_PTR>(i));
    main.DestroyWindow();
}

} // namespace
