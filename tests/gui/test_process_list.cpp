// The main window: its rows, refresh, ordering, system menu and ending, with real processes
// and, where names must be chosen, a process tree laid out like /proc.
#include "platform/ProcessStatus.h"
#include "snapshot/ProcessTools.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/GuiTest.h"
#include "ui/ProcessListDialog.h"
#include "ui/RowOrdering.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/toplevel.h>

#include <unistd.h>

namespace {

// A freshly filled list: exactly these rows (texts, item data, check marks), nothing selected,
// and the label counting them.
void ExpectFreshRows(const CProcessListDialog& dlg, const std::vector<RowView>& rows) {
    EXPECT_EQ(Rows(dlg.m_listProcesses), rows);
    EXPECT_EQ(WindowText(dlg.m_staticCount), std::to_string(rows.size()) + "个");
    EXPECT_EQ(dlg.m_listProcesses.GetNextItem(-1, LVNI_SELECTED), -1);
}

// One row per process with a name, in the order of process ids, with its position as item
// data; a refresh sees processes come and go.
TEST(ProcessList, RowsAreTheNamedProcessesAndRefreshFollowsTheSystem) {
    FixtureTree tree;
    const std::string lib = ExecLine(0x7f0000000000, "/usr/lib/libx.so");
    tree.AddProcess(7, "/usr/bin/seven", lib.c_str());
    tree.AddProcess(8, "noslash", lib.c_str()); // no file name
    tree.AddProcess(9, "", lib.c_str());        // unreadable
    tree.AddProcess(10, "/usr/bin/ten", lib.c_str());
    tree.AddProcess(12, "/opt/新 进程/a b", lib.c_str());
    CProcessListDialog dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(WindowText(dlg), "");
    ExpectFreshRows(dlg, {
                             {{"seven", "7", "/usr/bin/seven"}, 0, false},
                             {{"ten", "10", "/usr/bin/ten"}, 1, false},
                             {{"a b", "12", "/opt/新 进程/a b"}, 2, false},
                         });

    tree.AddProcess(11, "/usr/bin/eleven", lib.c_str());
    std::filesystem::remove_all(tree.root() + "/7");
    EXPECT_EQ(dlg.m_listProcesses.GetItemCount(), 3); // not until a refresh
    dlg.OnRefresh();
    ExpectFreshRows(dlg, {
                             {{"ten", "10", "/usr/bin/ten"}, 0, false},
                             {{"eleven", "11", "/usr/bin/eleven"}, 1, false},
                             {{"a b", "12", "/opt/新 进程/a b"}, 2, false},
                         });

    SetProcessRoot(tree.root() + "/gone"); // the process list cannot be read at all
    dlg.OnRefresh();
    ExpectFreshRows(dlg, {});
}

// The button to every process shows where a helper would read more than the window: for a
// user, not for root, who reads what a helper would (in a container, what even root may not
// read stays unread).
TEST(ProcessList, AllProcessesButtonOnlyWhereTheHelperReadsMore) {
    CProcessListDialog dlg;
    // Processes this one may not read, as the system may have them for anyone.
    dlg.m_takeFirstSnapshot = [](ProcessSnapshot& snapshot) {
        CProcessTools().BuildProcessList(snapshot);
        snapshot.nUnreadable = 3;
    };
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.m_buttonAllProcesses.IsWindowVisible(),
              geteuid() != 0 && CProcessTools().CanReadEveryProcess());
}

// The same on the live system, with a process the test starts and ends.
TEST(ProcessList, RefreshSeesALiveChildComeAndGo) {
    CProcessListDialog dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_NE(RowOf(dlg.m_listProcesses, getpid()), -1);

    auto child = std::make_unique<ChildProcess>(std::vector<std::string>{TestProgramPath()});
    ASSERT_TRUE(child->WaitForMapping("libkovalin_testlib.so"));
    const pid_t pid = child->pid();
    EXPECT_EQ(RowOf(dlg.m_listProcesses, pid), -1); // not until a refresh
    dlg.OnRefresh();
    const int row = RowOf(dlg.m_listProcesses, pid);
    ASSERT_NE(row, -1);
    EXPECT_EQ(dlg.m_listProcesses.GetItemText(row, 0), "kovalin_testprog");
    EXPECT_EQ(dlg.m_listProcesses.GetItemText(row, 2), TestProgramPath().c_str());
    EXPECT_EQ(dlg.m_listProcesses.GetItemData(row), static_cast<DWORD_PTR>(row));
    EXPECT_EQ(WindowText(dlg.m_staticCount),
              std::to_string(dlg.m_listProcesses.GetItemCount()) + "个");

    child.reset(); // killed and reaped
    dlg.OnRefresh();
    EXPECT_EQ(RowOf(dlg.m_listProcesses, pid), -1);
}

// A crowded machine, beyond the 1,024 ids a first buffer holds: every process has its row.
TEST(ProcessList, EveryProcessOfACrowdHasItsRow) {
    constexpr int kExtra = 1100;
    PrivateTestProgram copy;
    auto leader = std::make_unique<ChildProcess>(
        std::vector<std::string>{copy.program, std::to_string(kExtra)});
    ASSERT_TRUE(WaitForProcessesOf(copy.program, kExtra + 1));
    CProcessListDialog dlg;
    ASSERT_TRUE(dlg.Create());
    int rows = 0;
    for (int i = 0; i < dlg.m_listProcesses.GetItemCount(); ++i)
        rows += dlg.m_listProcesses.GetItemText(i, 2) == copy.program.c_str();
    EXPECT_EQ(rows, kExtra + 1);
    leader.reset(); // the crowd goes with it; the next test runs without it
    EXPECT_TRUE(WaitForProcessesOf(copy.program, 0));
}

TEST(ProcessList, HeaderClicksOrderByNameAndRefreshRestoresSnapshotOrder) {
    FixtureTree tree;
    const char* names[] = {"b", "A_", "az", "Ab", "10", "ab", "进程"};
    for (unsigned i = 0; i < std::size(names); ++i)
        tree.AddProcess(100 + i, std::string("/usr/bin/") + names[i], "");
    CProcessListDialog dlg;
    dlg.Create();
    CListCtrl& list = dlg.m_listProcesses;
    dlg.m_listProcesses.SetCheck(0, TRUE); // "b" is checked by hand
    SelectRow(list, 1);                    // "A_" is selected

    for (int viewColumn : {3, 1}) { // the path header orders by name too
        ClickHeader(list, viewColumn);
        std::vector<std::string> order, ids;
        for (int i = 0; i < list.GetItemCount(); ++i) {
            order.emplace_back(list.GetItemText(i, 0));
            // Each row keeps its texts and item data together.
            const DWORD_PTR data = list.GetItemData(i);
            EXPECT_EQ(list.GetItemText(i, 1), std::to_string(100 + data).c_str());
        }
        EXPECT_EQ(order, (std::vector<std::string>{"10", "Ab", "ab", "az", "A_", "b", "进程"}));
        EXPECT_TRUE(list.GetCheck(5));
        EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 4);
    }
    dlg.OnRefresh(); // back to the order of process ids, the checks and selection gone
    ExpectFreshRows(dlg, {
                             {{"b", "100", "/usr/bin/b"}, 0, false},
                             {{"A_", "101", "/usr/bin/A_"}, 1, false},
                             {{"az", "102", "/usr/bin/az"}, 2, false},
                             {{"Ab", "103", "/usr/bin/Ab"}, 3, false},
                             {{"10", "104", "/usr/bin/10"}, 4, false},
                             {{"ab", "105", "/usr/bin/ab"}, 5, false},
                             {{"进程", "106", "/usr/bin/进程"}, 6, false},
                         });
}

TEST(CompareRowNames, Table) {
    FixtureTree tree; // names the test chooses
    const struct {
        const char* a;
        const char* b;
        int sign;
    } rows[] = {
        {"notepad.exe", "NOTEPAD.EXE", 0}, // letter case ignored
        {"a_", "az", 1},                   // '_' after every letter
        {"a1", "aa", -1},                  // digits before letters
        {"abc", "abcd", -1},               // a prefix first
        {"ａｂ", "ＡＢ", 0},               // full-width letters folded
        {"进程", "系统", 1},               // CJK by bytes: 进 E8 BF 9B, 系 E7 B3 BB
        {"Zeta", "alpha", 1},
    };
    unsigned id = 1;
    for (const auto& row : rows) {
        tree.AddProcess(id++, std::string("/bin/") + row.a, "");
        tree.AddProcess(id++, std::string("/bin/") + row.b, "");
    }
    CProcessListDialog dlg;
    dlg.Create();
    const LPARAM list = reinterpret_cast<LPARAM>(&dlg.m_listProcesses);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const int expected = rows[i].sign;
        const LPARAM a = static_cast<LPARAM>(2 * i), b = static_cast<LPARAM>(2 * i + 1);
        EXPECT_EQ(CompareRowNames(a, b, list), expected) << rows[i].a << " " << rows[i].b;
        EXPECT_EQ(CompareRowNames(b, a, list), -expected) << rows[i].b << " " << rows[i].a;
    }
}

// The system menu is the framework's own on Linux: its entries are the program's texts (the
// rest of the menu and the About entry: tests/dialogs/).
TEST(ProcessList, TheSystemMenuSpeaksTheProgramsLanguage) {
    CProcessListDialog dlg;
    dlg.Create();
    CMenu* menu = dlg.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    ASSERT_GE(menu->GetMenuItemCount(), 1);
    EXPECT_EQ(menu->GetEntry(0).strText, "最小化(&N)");
}

// The window's icons are those a window manager shows, every one of them: the larger image is
// the desktop's icon theme's.
TEST(ProcessList, TheWindowHasTheApplicationIconInTheSizesAWindowShows) {
    CProcessListDialog dlg;
    dlg.Create();
    const wxIconBundle icons = dynamic_cast<wxTopLevelWindow*>(dlg.GetWxWindow())->GetIcons();
    std::vector<int> sizes;
    for (std::size_t i = 0; i < icons.GetIconCount(); ++i)
        sizes.push_back(icons.GetIconByIndex(i).GetWidth());
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48}));
}

// The real modal loop: keys and buttons arrive while the dialog runs.
int RunModal(CDialog& dlg, const std::function<void()>& act) {
    wxTheApp->CallAfter(act);
    return dlg.DoModal();
}

TEST(ProcessList, EscapeAndExitEndTheDialog) {
    const struct {
        const char* how;
        std::function<void(CDialog&)> act;
        int result;
    } ways[] = {
        {"Escape",
         [](CDialog& d) {
             wxKeyEvent key(wxEVT_CHAR_HOOK);
             key.m_keyCode = WXK_ESCAPE;
             d.GetWxWindow()->ProcessWindowEvent(key);
         },
         IDCANCEL},
        {"退出",
         [](CDialog& d) {
             wxCommandEvent click(wxEVT_BUTTON, IDOK);
             d.GetWxWindow()->FindWindow(IDOK)->ProcessWindowEvent(click);
         },
         IDOK},
        {"close box", [](CDialog& d) { d.GetWxWindow()->Close(); }, IDCANCEL},
    };
    for (const auto& way : ways) {
        CProcessListDialog dlg;
        const int result = RunModal(dlg, [&] { way.act(dlg); });
        EXPECT_EQ(result, way.result) << way.how;
    }
}

} // namespace
