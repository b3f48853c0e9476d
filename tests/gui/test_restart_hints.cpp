// Restart hints: a process that runs a file deleted or replaced on disk since it loaded it is
// marked in the process list, and that file in the loaded-files dialog: a colour that reads on
// the row's background, a tool tip, and a description a screen reader reads.
#include "tests/support/ChildProcess.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TestService.h"
#include "ui/LoadedFilesDialog.h"
#include "ui/ProcessListDialog.h"
#include "ui/UnitText.h"

#include <gtest/gtest.h>

#include <wx/dataview.h>

#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// The text colour the view is given for a cell, or an invalid colour for the theme's own.
wxColour ShownColour(const CListCtrl& list, int row) {
    auto* model = static_cast<wxDataViewVirtualListModel*>(ListViewOf(list)->GetModel());
    wxDataViewItemAttr attr;
    if (!model->GetAttrByRow(static_cast<unsigned>(row), 1, attr) || !attr.HasColour())
        return wxColour();
    return attr.GetColour();
}

int ViewColumns(const CListCtrl& list) {
    return static_cast<int>(ListViewOf(list)->GetColumnCount());
}

double Contrast(const wxColour& a, const wxColour& b) {
    const auto luminance = [](const wxColour& c) {
        const auto linear = [](unsigned channel) {
            const double v = channel / 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.Red()) + 0.7152 * linear(c.Green()) + 0.0722 * linear(c.Blue());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// One process whose library was replaced by a rename over it, and one that loaded the new file.
// The hint a process that runs nStale stale files has: with the unit it runs in, where it runs
// in one (the tests may run in a user's session, or a service).
std::string HintOf(const ProcessRecord& record, DWORD nStale) {
    if (nStale == 0)
        return "";
    std::string hint = "已删除或替换的文件: " + std::to_string(nStale);
    if (ProcessUnit unit; CProcessTools().GetProcessUnit(record, unit))
        hint += "; " + std::string(UnitText(unit).View());
    return hint;
}

class RestartHints : public testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(copy.library, library);
        old = std::make_unique<ChildProcess>(std::vector<std::string>{copy.program, library});
        ASSERT_TRUE(old->WaitForMapping("/libupdated.so"));
        fs::copy_file(copy.library, library + ".new");
        ASSERT_EQ(std::rename((library + ".new").c_str(), library.c_str()), 0);
        fresh = std::make_unique<ChildProcess>(std::vector<std::string>{copy.program, library});
        ASSERT_TRUE(fresh->WaitForMapping("/libupdated.so"));
    }

    // Made before the processes, which are gone before it is.
    TestService service;
    PrivateTestProgram copy;
    std::string library = copy.folder.path + "/libupdated.so";
    std::unique_ptr<ChildProcess> old, fresh;
};

TEST_F(RestartHints, TheProcessListMarksProcessesThatNeedARestart) {
    CProcessListDialog dlg;
    ASSERT_TRUE(dlg.Create());
    CListCtrl& list = dlg.m_listProcesses;
    const auto expectMarks = [&](const char* when) {
        const int stale = RowOf(list, old->pid()), current = RowOf(list, fresh->pid());
        ASSERT_NE(stale, -1) << when;
        ASSERT_NE(current, -1) << when;
        // The row itself is as it was: its texts, no check, its item data.
        EXPECT_EQ(list.GetItemText(stale, 0), "kovalin_testprog") << when;
        EXPECT_EQ(list.GetItemText(stale, 2), copy.program.c_str()) << when;
        const std::string hint = HintOf(*dlg.m_snapshot.Find(static_cast<DWORD>(old->pid())), 1);
        EXPECT_EQ(list.GetItemHint(stale), hint.c_str()) << when;
        EXPECT_EQ(list.GetItemHint(current), "") << when;
        for (int c = 0; c < ViewColumns(list); ++c) {
            EXPECT_EQ(Description(list, stale, c), hint) << when << c;
            EXPECT_EQ(Description(list, current, c), "") << when << c;
        }
        // A colour of its own, that reads on the list's light yellow.
        const wxColour marked = ShownColour(list, stale), plain = ShownColour(list, current);
        EXPECT_NE(marked, plain) << when;
        EXPECT_GE(Contrast(marked, wxColour(255, 255, 225)), 4.5) << when;
        EXPECT_GT(marked.Red(), marked.Green() + 60) << when << ": not a red";
    };
    expectMarks("after opening");
    ClickHeader(list, 1); // ordered by name: the marks move with their rows
    expectMarks("after ordering");
    dlg.OnRefresh();
    expectMarks("after a refresh");

    // Once the process has gone, a refresh takes its mark away with its row, and every mark
    // left is that of a process that needs a restart (other processes on the machine may).
    const pid_t gone = old->pid();
    old.reset();
    dlg.OnRefresh();
    EXPECT_EQ(RowOf(list, gone), -1);
    CProcessTools tools;
    for (DWORD i = 0; i < dlg.m_snapshot.nCount; ++i) {
        const ProcessRecord& record = dlg.m_snapshot.pRecords[i];
        const int r = RowOf(list, static_cast<long>(record.dwProcessId));
        if (r < 0)
            continue;
        const std::string hint = HintOf(record, tools.CountStaleFiles(record));
        EXPECT_EQ(list.GetItemHint(r), hint.c_str()) << record.dwProcessId;
    }
}

// A process that runs in a service says which: what an administrator restarts.
TEST_F(RestartHints, TheHintNamesTheServiceToRestart) {
    if (!service.WhyNot().empty())
        GTEST_SKIP() << service.WhyNot();
    ASSERT_TRUE(service.Move(old->pid()));
    CProcessListDialog dlg;
    ASSERT_TRUE(dlg.Create());
    const int stale = RowOf(dlg.m_listProcesses, old->pid());
    ASSERT_NE(stale, -1);
    EXPECT_EQ(dlg.m_listProcesses.GetItemHint(stale),
              ("已删除或替换的文件: 1; 服务 " + service.Name()).c_str());
}

TEST_F(RestartHints, TheLoadedFilesDialogMarksTheStaleFile) {
    CLoadedFilesDialog dlg;
    dlg.m_dwTargetProcessId = static_cast<DWORD>(old->pid());
    ASSERT_TRUE(dlg.Create());
    const CListCtrl& files = dlg.m_listFiles;
    int marked = 0;
    for (int r = 0; r < files.GetItemCount(); ++r) {
        const bool stale = files.GetItemText(r, 1) == (library + " (deleted)").c_str();
        marked += stale;
        EXPECT_EQ(files.GetItemHint(r), stale ? "已删除或替换的文件" : "") << r;
        EXPECT_EQ(Description(files, r, 0), stale ? "已删除或替换的文件" : "") << r;
        // The theme's own colours, but for the stale file.
        EXPECT_EQ(ShownColour(files, r).IsOk(), stale) << r;
        if (stale) {
            EXPECT_EQ(ShownColour(files, r).GetRGB(), files.GetHintColor()) << r;
        }
    }
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(WindowText(dlg.m_staticCount), std::to_string(files.GetItemCount()) + "个");
}

} // namespace
