// The dialogs of ui/ as a person meets them, the same source on every platform: built into the
// Linux window tests and into the Windows ones run under Wine, over one way of answering their
// modal windows (tests/support/DialogAnswers.h). The program's own texts: the tests run in its
// own language.
#include "tests/support/ChildProcess.h"
#include "tests/support/DialogAnswers.h"
#include "tests/support/Files.h"
#include "tests/support/ListRows.h"
#include "ui/AboutDialog.h"
#include "ui/LoadedFilesDialog.h"
#include "ui/ProcessListDialog.h"
#include "ui/resources/Resource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A path of the tests' own (UTF-8 on every platform) as the file system takes it.
fs::path Path(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string FileName(const std::string& path) {
    const std::u8string name = Path(path).filename().u8string();
    return {name.begin(), name.end()};
}

std::string Entry(const CComboBox& combo, int index) {
    CString text;
    combo.GetLBText(index, text);
    return std::string(text);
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

// The main window with a private copy of the test program running and its row selected.
class UiLoadedFiles : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(child.WaitForMapping(FileName(copy.library)));
        ASSERT_TRUE(main.Create());
        const int row = RowOf(main.m_listProcesses, static_cast<long>(child.pid()));
        ASSERT_NE(row, -1);
        SelectRow(main.m_listProcesses, row);
    }
    void TearDown() override { main.DestroyWindow(); }
    // Opens the dialog for the selected row as the button does; `act` runs while it is open.
    void Open(const std::function<void(CLoadedFilesDialog&)>& act) {
        bool opened = false;
        CDialogAnswers()
            .Dialog<CLoadedFilesDialog>([&](CLoadedFilesDialog& dlg) {
                opened = true;
                act(dlg);
                return static_cast<int>(IDOK);
            })
            .Run([&] { main.OnViewLoadedFiles(); });
        EXPECT_TRUE(opened);
    }
    // The chooser shows the test program, the list its files: the program first, then its
    // library among the rest, each row's item data its position; the label counts them.
    void ExpectShowsTheTestProgram(CLoadedFilesDialog& dlg) const {
        const int sel = dlg.m_comboProcess.GetCurSel();
        ASSERT_NE(sel, -1);
        EXPECT_EQ(Entry(dlg.m_comboProcess, sel),
                  std::to_string(child.pid()) + " - " + FileName(copy.program));
        const CListCtrl& files = dlg.m_listFiles;
        ASSERT_GE(files.GetItemCount(), 2);
        EXPECT_EQ(files.GetItemText(0, 0), FileName(copy.program).c_str());
        EXPECT_EQ(files.GetItemText(0, 1), copy.program.c_str());
        bool bLibrary = false;
        for (int i = 1; i < files.GetItemCount(); ++i) {
            bLibrary = bLibrary || files.GetItemText(i, 1) == copy.library.c_str();
            EXPECT_EQ(files.GetItemData(i), static_cast<DWORD_PTR>(i));
        }
        EXPECT_TRUE(bLibrary);
        EXPECT_EQ(WindowText(dlg.m_staticCount), std::to_string(files.GetItemCount()) + "个");
    }

    PrivateTestProgram copy;
    ChildProcess child{{copy.program}};
    CProcessListDialog main;
};

TEST_F(UiLoadedFiles, OpensOnTheSelectedProcessAndFollowsTheChooser) {
    Open([&](CLoadedFilesDialog& dlg) {
        EXPECT_EQ(dlg.m_dwTargetProcessId, static_cast<DWORD>(child.pid()));
        ExpectShowsTheTestProgram(dlg);
        EXPECT_EQ(WindowText(dlg), "查看进程加载文件");

        // Another entry, this test program's: list and label follow; the entry's item data
        // is its record.
        int self = -1;
        for (int i = 0; i < dlg.m_comboProcess.GetCount() && self == -1; ++i)
            if (Entry(dlg.m_comboProcess, i).starts_with(std::to_string(OwnProcessId()) + " - "))
                self = i;
        ASSERT_NE(self, -1);
        ChooseEntry(dlg.m_comboProcess, self);
        const ProcessRecord& record = dlg.m_snapshot.pRecords[dlg.m_comboProcess.GetItemData(self)];
        EXPECT_EQ(record.dwProcessId, static_cast<DWORD>(OwnProcessId()));
        EXPECT_EQ(dlg.m_listFiles.GetItemCount(), static_cast<int>(record.nModuleCount));
        EXPECT_EQ(dlg.m_listFiles.GetItemText(0, 1), record.pModules[0].strPath);
        EXPECT_EQ(WindowText(dlg.m_staticCount), std::to_string(record.nModuleCount) + "个");

        // 刷新 returns to the process the dialog was opened on.
        dlg.OnRefresh();
        ExpectShowsTheTestProgram(dlg);
    });
}

// Either header orders the files by name, letter case aside, each row whole; 刷新 gives the
// process's own order again.
TEST_F(UiLoadedFiles, AHeaderOrdersFilesByNameAndRefreshRestoresTheOrder) {
    Open([&](CLoadedFilesDialog& dlg) {
        CListCtrl& files = dlg.m_listFiles;
        for (int nCol : {1, 0}) {
            const auto before = Rows(files);
            ClickColumnHeader(files, nCol);
            ASSERT_EQ(files.GetItemCount(), static_cast<int>(before.size()));
            for (int i = 0; i < files.GetItemCount(); ++i) {
                EXPECT_EQ(Rows(files)[i].texts, before[files.GetItemData(i)].texts) << i;
                if (i > 0) {
                    CString a = files.GetItemText(i - 1, 0), b = files.GetItemText(i, 0);
                    EXPECT_LE(a.MakeUpper(), b.MakeUpper()) << i;
                }
            }
            dlg.OnRefresh();
            EXPECT_EQ(Rows(files), before);
        }
    });
}

// Cancelled, or a folder of no name (which would name the root of the file system): nothing is
// copied, and the folder text is changed only where one was chosen.
TEST_F(UiLoadedFiles, ACancelledOrEmptyFolderCopiesNothing) {
    TempDir folder;
    int nAsked = 0;
    const auto answer = [&](const std::string& chosen, BOOL bChosen) {
        FolderPickerTestResponder().Set(
            [&nAsked, chosen, bChosen](const char*, CString& strFolder) {
                ++nAsked;
                strFolder = chosen.c_str();
                return bChosen;
            });
    };
    Open([&](CLoadedFilesDialog& dlg) {
        answer(folder.path, FALSE); // what a cancelled picker leaves is not taken
        CString kept("kept");
        EXPECT_EQ(dlg.BrowseForFolder(kept), -1);
        EXPECT_EQ(kept, "kept");
        dlg.OnCopyTo();
        answer("", TRUE);
        dlg.OnCopyTo();
    });
    FolderPickerTestResponder().Set(nullptr);
    EXPECT_EQ(nAsked, 3);
    EXPECT_TRUE(fs::is_empty(Path(folder.path)));
    for (const std::string& file : {copy.program, copy.library})
        EXPECT_FALSE(fs::exists(Path("/") / Path(FileName(file)))) << file;
}

// The search checks the process that loaded the chosen file and no other, and leaves the rows'
// order and the selection as they were; a process started after the last 刷新 is not seen.
TEST(UiDialogsSearch, ChecksTheProcessThatLoadedTheFileAndNoOther) {
    PrivateTestProgram copy;
    ChildProcess child{{copy.program}};
    ASSERT_TRUE(child.WaitForMapping(FileName(copy.library)));
    CProcessListDialog main;
    ASSERT_TRUE(main.Create());
    CListCtrl& list = main.m_listProcesses;
    ClickColumnHeader(list, 0); // ordered by name
    list.SetCheck(0, TRUE);
    list.SetCheck(list.GetItemCount() - 1, TRUE); // checked by hand
    SelectRow(list, 1);
    const auto before = Rows(list);

    ChildProcess later{{copy.program}};
    ASSERT_TRUE(later.WaitForMapping(FileName(copy.library)));
    CPickerAnswers pickers;
    pickers.FileDialog(copy.library.c_str());
    CDialogAnswers().Run([&] { main.OnSearchLoadedFile(); }); // found: no message box
    EXPECT_EQ(pickers.FileDialogs(), 1);
    EXPECT_EQ(CheckedRows(list), std::vector<int>{RowOf(list, static_cast<long>(child.pid()))});
    EXPECT_EQ(RowOf(list, static_cast<long>(later.pid())), -1);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    for (int i = 0; i < list.GetItemCount(); ++i) {
        EXPECT_EQ(Rows(list)[i].texts, before[i].texts) << i;
        EXPECT_EQ(list.GetItemData(i), before[i].data) << i;
    }
    main.DestroyWindow();
}

} // namespace
