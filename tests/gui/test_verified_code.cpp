// Code that no package installed, in a folder packages own: the loaded-files dialog marks the
// file once it has verified it, as stale files are marked, and the process list marks the
// process from then on; before any verification the list marks nothing and reads nothing.
#include "tests/support/ChildProcess.h"
#include "tests/support/GuiTest.h"
#include "ui/LoadedFilesDialog.h"
#include "ui/ProcessListDialog.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kFolder = "/usr/lib/kovalin-gui-verify-test";

// The folder goes whatever the test did, and before it what an earlier run left.
struct PlantedFolder {
    PlantedFolder() {
        fs::remove_all(kFolder);
        fs::create_directories(kFolder);
        fs::copy_file(TestLibraryPath(), planted);
    }
    ~PlantedFolder() { fs::remove_all(kFolder); }
    PlantedFolder(const PlantedFolder&) = delete;
    PlantedFolder& operator=(const PlantedFolder&) = delete;
    std::string planted = kFolder + "/libplanted.so";
};

TEST(VerifiedCode, TheDialogMarksCodeOfNoPackageAndTheListItsProcess) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a file in a system folder takes root to plant";
    const PlantedFolder folder;
    ChildProcess child({TestProgramPath(), folder.planted});
    ChildProcess plain({TestProgramPath()});
    ASSERT_TRUE(child.WaitForMapping("/libplanted.so"));
    ASSERT_TRUE(plain.WaitForMapping("libkovalin_testlib.so"));

    CProcessListDialog main;
    ASSERT_TRUE(main.Create());
    CListCtrl& list = main.m_listProcesses;
    int row = RowOf(list, child.pid());
    ASSERT_NE(row, -1);
    EXPECT_EQ(list.GetItemHint(row), "");
    SelectRow(list, row);

    bool opened = false;
    wxTEST_DIALOG(main.OnViewLoadedFiles(),
                  ExpectDialog<CLoadedFilesDialog>([&](CLoadedFilesDialog& dlg) {
                      opened = true;
                      const CListCtrl& files = dlg.m_listFiles;
                      int marked = 0;
                      for (int r = 0; r < files.GetItemCount(); ++r) {
                          const bool planted = files.GetItemText(r, 1) == folder.planted.c_str();
                          marked += planted;
                          const char* hint = planted ? "不属于任何软件包" : "";
                          EXPECT_EQ(files.GetItemHint(r), hint) << r;
                          EXPECT_EQ(Description(files, r, 0), hint) << r;
                      }
                      EXPECT_EQ(marked, 1);
                      return static_cast<int>(IDOK);
                  }));
    EXPECT_TRUE(opened);

    // The rows stay as they were; the process that runs it is marked at once, and on every
    // refresh after. The process that was not verified is not.
    const std::string hint = "未通过验证的加载文件: 1";
    EXPECT_EQ(RowOf(list, child.pid()), row);
    EXPECT_EQ(list.GetItemHint(row), hint.c_str());
    main.OnRefresh();
    row = RowOf(list, child.pid());
    ASSERT_NE(row, -1);
    EXPECT_EQ(list.GetItemHint(row), hint.c_str());
    EXPECT_EQ(Description(list, row, 1), hint);
    EXPECT_EQ(list.GetItemHint(RowOf(list, plain.pid())), "");
}

} // namespace
