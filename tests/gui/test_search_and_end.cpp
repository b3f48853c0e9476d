// Finding the process that loaded a file, and ending a process, where Linux has its own ways:
// links, letter case, a file replaced, a process gone (the rest: tests/dialogs/).
#include "framework/FileDialog.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/GuiTest.h"
#include "ui/ProcessListDialog.h"

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

class Search : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(child.WaitForMapping("libkovalin_testlib.so"));
        main.Create();
        ASSERT_NE(RowOf(main.m_listProcesses, child.pid()), -1);
    }
    void TearDown() override { CFileDialog::TestResponder().Set(nullptr); }
    // The file-open dialog answers with `path`, or is cancelled when it is null.
    void Choose(const std::string& path) { Choose(path.c_str()); }
    void Choose(const char* path) {
        const std::string answer = path ? path : "";
        CFileDialog::TestResponder().Set(
            [path, answer, this](const CFileDialog& dialog, CString& chosen) {
                ++asked;
                EXPECT_EQ(dialog.GetFilter(),
                          "模块文件 (*.DLL;*.OCX)|*.DLL;*.OCX|All Files (*.*)|*.*||");
                EXPECT_TRUE(dialog.GetFlags() & OFN_FILEMUSTEXIST);
                if (!path)
                    return static_cast<int>(IDCANCEL);
                chosen = answer.c_str();
                return static_cast<int>(IDOK);
            });
    }

    PrivateTestProgram copy;
    ChildProcess child{{copy.program}};
    CProcessListDialog main;
    int asked = 0;
};

// Whatever links the chosen path goes through, it names the file the process loaded.
TEST_F(Search, FindsTheFileThroughItsLinks) {
    CListCtrl& list = main.m_listProcesses;
    const std::string soname = copy.folder.path + "/libkovalin_testlib.so.1";
    fs::create_symlink("libkovalin_testlib.so", soname);
    TempDir elsewhere;
    const std::string linked = elsewhere.path + "/Linked Folder";
    fs::create_directory_symlink(copy.folder.path, linked);
    for (const std::string& chosen : {soname, linked + "/libkovalin_testlib.so"}) {
        list.SetCheck(0, TRUE);
        Choose(chosen);
        main.OnSearchLoadedFile(); // no message box: one would fail the test
        EXPECT_EQ(CheckedRows(list), std::vector<int>{RowOf(list, child.pid())}) << chosen;
    }

    // Debian's /lib is a link into /usr/lib: every process here has loaded its C library.
    const std::string libc = "/lib/x86_64-linux-gnu/libc.so.6";
    if (!fs::is_symlink("/lib") || !fs::exists(libc))
        GTEST_SKIP() << "no merged /usr here";
    Choose(libc);
    main.OnSearchLoadedFile();
    const std::vector<int> checked = CheckedRows(list);
    ASSERT_EQ(checked.size(), 1u);
    const std::string pid(list.GetItemText(checked[0], 1));
    const std::string loaded = fs::canonical(libc);
    const std::string text = ReadAll("/proc/" + pid + "/maps");
    EXPECT_NE(text.find(loaded), std::string::npos)
        << "process " << pid << " has not loaded " << loaded;
}

// A file that is not the one loaded is not found, whatever its name: a name differing only in
// letter case, or a file since put in the loaded file's place.
TEST_F(Search, AnotherFileIsNotTheLoadedOne) {
    CListCtrl& list = main.m_listProcesses;
    list.SetCheck(2, TRUE);
    std::string lowered = copy.folder.path + "/libkovalin_testlib.so";
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string shouted = copy.folder.path + "/LIBKOVALIN_TESTLIB.SO";
    fs::copy_file(copy.library, shouted);
    const std::string replacement = copy.folder.path + "/new.so";
    fs::copy_file(copy.library, replacement);
    const auto replace = [&] { fs::rename(replacement, copy.library); };

    for (const auto& [chosen, before] :
         {std::pair<std::string, std::function<void()>>{shouted, {}}, {copy.library, replace}}) {
        if (before)
            before();
        Choose(chosen);
        SeenMessage seen;
        wxTEST_DIALOG(main.OnSearchLoadedFile(), ExpectMessage(seen, wxID_OK));
        EXPECT_EQ(seen.text, "没有找到加载文件" + lowered + "的进程!") << chosen;
        EXPECT_EQ(CheckedRows(list), std::vector<int>{2}) << chosen;
    }
}

TEST_F(Search, AFileNoProcessLoadedIsReportedInLowerCase) {
    CListCtrl& list = main.m_listProcesses;
    list.SetCheck(2, TRUE);
    Choose("/tmp/Kovalin-None/X.SO");
    SeenMessage seen;
    wxTEST_DIALOG(main.OnSearchLoadedFile(), ExpectMessage(seen, wxID_OK));
    EXPECT_EQ(seen.text, "没有找到加载文件/tmp/kovalin-none/x.so的进程!");
    EXPECT_TRUE(seen.style & wxOK);
    EXPECT_EQ(CheckedRows(list), std::vector<int>{2});
    EXPECT_EQ(asked, 1); // (a cancelled search: tests/dialogs/)
}

// A row whose process has gone meanwhile: ending it fails quietly and the refresh drops it.
TEST_F(Search, EndingAProcessThatIsAlreadyGone) {
    CListCtrl& list = main.m_listProcesses;
    const pid_t pid = child.pid();
    SelectRow(list, RowOf(list, pid));
    kill(pid, SIGKILL);
    child.Wait();
    SeenMessage seen;
    wxTEST_DIALOG(main.OnEndProcess(), ExpectMessage(seen, wxID_YES));
    EXPECT_EQ(seen.shown, 1); // the question only; no report of the failure
    EXPECT_EQ(RowOf(list, pid), -1);
}

} // namespace
