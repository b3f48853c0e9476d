// The loaded-files dialog where Linux has its own ways: a double click, a target that has
// ended, copies over links and into the folders of the sources (the rest: tests/dialogs/).
#include "framework/ShellDialogs.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/GuiTest.h"
#include "ui/LoadedFilesDialog.h"
#include "ui/ProcessListDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Copies the entry's text out of the CString that GetLBText fills, so that callers can compare it
// with a std::string put together from a process id and a name.
std::string Entry(const CComboBox& combo, int index) {
    CString text;
    combo.GetLBText(index, text);
    return std::string(text);
}

// The main window with the test program running and its row selected.
class LoadedFiles : public testing::Test {
protected:
    void SetUp() override {
        // The window fills its list once, in Create, so the child must be running and have its
        // library mapped before that. A failed assertion here or below also keeps the test body
        // from running, so no test goes on with a row of -1.
        ASSERT_TRUE(child.WaitForMapping("libkovalin_testlib.so"));
        main.Create();
        row = RowOf(main.m_listProcesses, child.pid());
        ASSERT_NE(row, -1);
        SelectRow(main.m_listProcesses, row);
    }
    // Opens the dialog for the selected row as the button does; `act` runs while it is open.
    void Open(std::function<void(CLoadedFilesDialog&)> act) {
        bool opened = false;
        wxTEST_DIALOG(main.OnViewLoadedFiles(),
                      ExpectDialog<CLoadedFilesDialog>([&](CLoadedFilesDialog& dlg) {
                          opened = true;
                          // An ASSERT that fails inside `act` leaves only `act`; IDOK is still
                          // returned and the dialog still ends.
                          act(dlg);
                          return static_cast<int>(IDOK);
                      }));
        EXPECT_TRUE(opened);
    }
    // The responders capture locals of the tests by reference. Clearing them here, which happens
    // after a failed assertion too, keeps a later test from calling into variables that are gone.
    void TearDown() override { FolderPickerTestResponder().Set(nullptr); }

    // Declared before `main` and so destroyed after it: the child outlives the window that lists
    // it.
    ChildProcess child{{TestProgramPath()}};
    CProcessListDialog main;
    int row = -1;
};

// Holds for a freshly filled list only: row 0 is the program itself and each later row's item data
// equals its index, which ordering by a header would upset. The ASSERTs leave this helper, not the
// calling test.
void ExpectShowsTestProgram(CLoadedFilesDialog& dlg, pid_t pid) {
    const int sel = dlg.m_comboProcess.GetCurSel();
    ASSERT_NE(sel, -1);
    EXPECT_EQ(Entry(dlg.m_comboProcess, sel), std::to_string(pid) + " - kovalin_testprog");
    const CListCtrl& files = dlg.m_listFiles;
    ASSERT_GE(files.GetItemCount(), 2);
    EXPECT_EQ(files.GetItemText(0, 0), "kovalin_testprog");
    EXPECT_EQ(files.GetItemText(0, 1), TestProgramPath().c_str());
    bool hasLibrary = false;
    for (int i = 1; i < files.GetItemCount(); ++i) {
        // The library may stand in any row after the first, so the matches are gathered over the
        // whole loop.
        hasLibrary |= files.GetItemText(i, 1) == TestLibraryPath().c_str();
        EXPECT_EQ(files.GetItemData(i), static_cast<DWORD_PTR>(i));
    }
    EXPECT_TRUE(hasLibrary);
    EXPECT_EQ(WindowText(dlg.m_staticCount), std::to_string(files.GetItemCount()) + "个");
}

TEST_F(LoadedFiles, DoubleClickOpensItToo) {
    bool opened = false;
    // Stands in for the notification a double click sends. SendMessage returns only after the
    // dialog has opened and closed, so the header may live on the stack.
    NMHDR header{&main.m_listProcesses, IDC_LIST_ITEMS, NM_DBLCLK};
    wxTEST_DIALOG(main.SendMessage(WM_NOTIFY, IDC_LIST_ITEMS, reinterpret_cast<LPARAM>(&header)),
                  ExpectDialog<CLoadedFilesDialog>([&](CLoadedFilesDialog& dlg) {
                      opened = true;
                      ExpectShowsTestProgram(dlg, child.pid());
                      return static_cast<int>(IDOK);
                  }));
    EXPECT_TRUE(opened);
}

TEST_F(LoadedFiles, ATargetThatHasExitedShowsNothing) {
    const pid_t pid = child.pid();
    kill(pid, SIGKILL);
    // A killed child stays in the process table until it is waited for, and could still be listed.
    // The main window is not refreshed, so its selected row goes on naming the dead process and
    // hands that id to the dialog.
    child.Wait();
    Open([&](CLoadedFilesDialog& dlg) {
        EXPECT_EQ(dlg.m_dwTargetProcessId, static_cast<DWORD>(pid));
        EXPECT_EQ(dlg.m_comboProcess.GetCurSel(), -1);
        // Other processes are still listed: the missing selection comes from the target alone, not
        // from an empty chooser.
        EXPECT_GT(dlg.m_comboProcess.GetCount(), 0);
        EXPECT_EQ(dlg.m_listFiles.GetItemCount(), 0);
        EXPECT_EQ(WindowText(dlg.m_staticCount), "0个");
        // With no entry chosen, the picker still shows and nothing is copied.
        TempDir folder;
        int asked = 0;
        FolderPickerTestResponder().Set([&](const char*, CString& chosen) {
            ++asked;
            chosen = folder.path.c_str();
            return TRUE;
        });
        dlg.OnCopyTo();
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(fs::is_empty(fs::path(folder.path)));
    });
}

TEST_F(LoadedFiles, CopiesEveryFileWithIdenticalBytes) {
    TempDir folder;
    const fs::path stale = fs::path(folder.path) / "kovalin_testprog";
    std::ofstream(stale) << "an older file of the same name";
    const fs::path victim = fs::path(folder.path) / "victim";
    std::ofstream(victim) << "must stay";
    // The library's name is already taken by a link to `victim`. A copy that opened this name for
    // writing would go through the link and overwrite `victim`.
    fs::create_symlink(victim, fs::path(folder.path) / "libkovalin_testlib.so");

    Open([&](CLoadedFilesDialog& dlg) {
        FolderPickerTestResponder().Set([&](const char* title, CString& chosen) {
            EXPECT_STREQ(title, "选择目录");
            chosen = folder.path.c_str(); // no trailing '/': one is added
            return TRUE;
        });
        dlg.OnCopyTo();
        const ProcessRecord& record =
            dlg.m_snapshot.pRecords[dlg.m_comboProcess.GetItemData(dlg.m_comboProcess.GetCurSel())];
        for (DWORD j = 0; j < record.nModuleCount; ++j) {
            const fs::path copy =
                fs::path(folder.path) / std::string(record.pModules[j].strFileName);
            // symlink_status looks at the link itself; plain status would follow a link left in
            // place and report its target as a regular file.
            ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(copy))) << copy;
            EXPECT_EQ(ReadAll(copy), ReadAll(std::string(record.pModules[j].strPath))) << copy;
        }
    });
    EXPECT_EQ(ReadAll(victim), "must stay"); // the link was replaced, not followed
    // The older file was created with default permissions, so equality shows that the copy takes
    // the source's mode as well as its bytes.
    EXPECT_EQ(fs::status(stale).permissions(), fs::status(TestProgramPath()).permissions());
}

// Copying into a folder the files come from must not damage them: not the file itself, nor
// another loaded file of the same name (where nothing locks a loaded file).
TEST(LoadedFilesCopy, IntoAFolderOfItsSourcesDamagesNone) {
    // The test copies onto its own sources, so it works on a private program and library; damage
    // would not reach the ones other tests use.
    PrivateTestProgram copy;
    TempDir a, b, fresh;
    const fs::path program = copy.program, library = copy.library;
    const fs::path aDup = fs::path(a.path) / "libdup.so", bDup = fs::path(b.path) / "libdup.so";
    std::ofstream(aDup) << std::string(4096, 'a');
    std::ofstream(bDup) << std::string(4096, 'b');
    const auto bytes = [&] {
        std::vector<std::string> all;
        for (const fs::path& file : {program, library, aDup, bDup})
            all.push_back(ReadAll(file));
        return all;
    };
    const auto before = bytes();
    ChildProcess child({program.string(), aDup.string(), bDup.string()});
    ASSERT_TRUE(child.WaitForMapping(bDup.string()));

    CLoadedFilesDialog dlg;
    // Set before Create, which chooses the entry of this process; no main window is there to pass
    // it on.
    dlg.m_dwTargetProcessId = static_cast<DWORD>(child.pid());
    dlg.Create();
    ASSERT_NE(dlg.m_comboProcess.GetCurSel(), -1);
    // The first folder ends in '/', the others do not. Copying into `a` is the hard case: both
    // libdup.so files aim at a/libdup.so, which is itself a source, so letting the second one
    // through would turn its 4096 'a's into 'b's. `b` is the mirror case, and `fresh` holds no
    // source.
    for (const std::string& folder : {copy.folder.path + "/", a.path, b.path, fresh.path}) {
        FolderPickerTestResponder().Set([&](const char*, CString& chosen) {
            chosen = folder.c_str();
            return TRUE;
        });
        dlg.OnCopyTo();
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print the contents of the files on
        // failure.
        EXPECT_TRUE(bytes() == before) << "copying into " << folder << " changed a source";
    }
    // There is no fixture to do this here, and the last responder refers to a loop variable that
    // has ended.
    FolderPickerTestResponder().Set(nullptr);
    // Elsewhere the earlier of two files of one name is kept: a file the copy wrote is never
    // replaced by a later one.
    const ProcessRecord& record =
        dlg.m_snapshot.pRecords[dlg.m_comboProcess.GetItemData(dlg.m_comboProcess.GetCurSel())];
    // Takes the first libdup.so in the record's order, whichever of the two that is. Neither file
    // is empty, so a non-empty string means found and ends the loop.
    std::string earlier;
    for (DWORD j = 0; j < record.nModuleCount && earlier.empty(); ++j)
        if (record.pModules[j].strFileName == "libdup.so")
            earlier = ReadAll(std::string(record.pModules[j].strPath));
    EXPECT_EQ(ReadAll(fs::path(fresh.path) / "libdup.so"), earlier);
    // Writing over a mapped file in place can change or remove pages the program is using and end
    // it with a signal.
    EXPECT_TRUE(child.Running());
    EXPECT_EQ(kill(child.pid(), 0), 0);
}

} // namespace
