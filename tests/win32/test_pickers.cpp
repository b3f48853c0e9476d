// The file-open dialog and the folder picker: the system's own, answered as a person would,
// and their stand-ins for tests.
#include "framework/FileDialog.h"
#include "framework/ShellDialogs.h"
#include "framework/win32/Utf16.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/win32/GuiTest.h"
#include "ui/resources/Resource.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The file dialog's own controls: the file types, the file name.
constexpr int kFileTypes = 0x470;
constexpr int kFileNameBox = 0x47C;
constexpr int kFileNameEdit = 0x480;

// Asks the combo for its count, then for each text in turn. CB_GETLBTEXT takes no buffer size, so
// an entry must fit in 256 UTF-16 units with its terminator. A count of 0 or CB_ERR gives an empty
// vector.
std::vector<std::string> Entries(HWND hCombo) {
    std::vector<std::string> entries;
    const auto n = static_cast<int>(SendMessageW(hCombo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        wchar_t text[256] = {};
        SendMessageW(hCombo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        entries.emplace_back(AfxNarrow(text).View());
    }
    return entries;
}

// The design's search: an open dialog with the module filter, no title, no parent.
TEST(Pickers, TheFileDialogShowsTheFilterAndGivesTheChosenPath) {
    TempDir folder;
    const std::string file = folder.path + "\\库 ä.dll";
    // The stream is a temporary, closed at the end of this statement, so the file is there before
    // the dialog opens; OFN_FILEMUSTEXIST would refuse a missing one.
    std::ofstream(std::filesystem::path(AfxWiden(file))) << "x";

    std::vector<std::string> types;
    // DoModal blocks, so the answers are queued beforehand: the first is used for the first
    // dialog, the second for the cancelled one.
    ModalAnswers answers;
    answers
        .Then([&](HWND hDialog) {
            // Read while the dialog is up, since its controls go away with it; the checks on the
            // labels wait until DoModal has returned.
            types = Entries(GetDlgItem(hDialog, kFileTypes));
            HWND hName = GetDlgItem(hDialog, kFileNameBox);
            if (!hName)
                hName = GetDlgItem(hDialog, kFileNameEdit);
            SetWindowTextW(hName, AfxWiden(file).c_str());
            PressButton(hDialog, IDOK);
        })
        .Then([&](HWND hDialog) { PressButton(hDialog, IDCANCEL); });
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_LONGNAMES,
                    AfxLoadString(IDS_MODULE_FILTER), nullptr);
    ASSERT_EQ(dlg.DoModal(), static_cast<int>(IDOK));
    EXPECT_EQ(dlg.GetPathName(), file.c_str());
    // The labels as the string table has them, in the user's language.
    std::string filter(AfxLoadString(IDS_MODULE_FILTER));
    // The filter alternates labels and patterns between bars. The first label must therefore start
    // the string (rfind from 0 matches only there), and the second must stand between two bars.
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(filter.rfind(types[0], 0), 0u) << types[0];
    EXPECT_NE(filter.find("|" + types[1] + "|"), std::string::npos) << types[1];

    CFileDialog again(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, "All Files (*.*)|*.*||");
    EXPECT_EQ(again.DoModal(), static_cast<int>(IDCANCEL));
}

TEST(Pickers, TheFolderPickerGivesAFolderOfTheFileSystem) {
    TempDir folder;
    ModalAnswers answers;
    answers
        .Then([&](HWND hPicker) {
            // The user goes to the folder, once the picker has filled its tree that far.
            HWND hTree = FindWindowExW(hPicker, nullptr, L"SysTreeView32", nullptr);
            const auto chosen = [&] { return SendMessageW(hTree, TVM_GETNEXTITEM, TVGN_CARET, 0); };
            // The item selected at the start is the baseline: a different caret item later shows
            // that the picker has acted on the path.
            const LRESULT opened = chosen();
            const std::wstring path = AfxWiden(folder.path);
            EXPECT_TRUE(PumpUntil([&] {
                // Sent again on each pass, because a request made before the tree is ready may
                // change nothing. TRUE says that the parameter is a path string, not an item list.
                SendMessageW(hPicker, BFFM_SETSELECTIONW, TRUE,
                             reinterpret_cast<LPARAM>(path.c_str()));
                return chosen() != opened;
            }));
            PressButton(hPicker, IDOK);
        })
        .Then([&](HWND hPicker) { PressButton(hPicker, IDCANCEL); });
    CString chosen = "unchanged";
    ASSERT_TRUE(ShellBrowseForFolder(nullptr, "选择目录", chosen));
    EXPECT_EQ(chosen, folder.path.c_str());
    // A cancelled picker must leave the caller's string alone, so it starts with a value that an
    // accidental write would change.
    CString again = "unchanged";
    EXPECT_FALSE(ShellBrowseForFolder(nullptr, "选择目录", again));
    EXPECT_EQ(again, "unchanged");
}

TEST(Pickers, TestsAnswerInPlaceOfAPerson) {
    CFileDialog::TestResponder().Set([](const CFileDialog& dialog, CString& path) {
        EXPECT_EQ(dialog.GetFlags(), static_cast<DWORD>(OFN_FILEMUSTEXIST | OFN_LONGNAMES));
        path = "C:\\x.dll";
        return static_cast<int>(IDOK);
    });
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_LONGNAMES, "a|*.*||");
    EXPECT_EQ(dlg.DoModal(), static_cast<int>(IDOK));
    EXPECT_EQ(dlg.GetPathName(), "C:\\x.dll");
    // The responder is shared beyond this dialog object, so it is cleared for later users.
    CFileDialog::TestResponder().Set(nullptr);

    FolderPickerTestResponder().Set([](const char* title, CString& folder) {
        EXPECT_STREQ(title, "选择目录");
        folder = "C:\\";
        return TRUE;
    });
    CString folder;
    EXPECT_TRUE(ShellBrowseForFolder(nullptr, "选择目录", folder));
    EXPECT_EQ(folder, "C:\\");
    FolderPickerTestResponder().Set(nullptr);
}

} // namespace
