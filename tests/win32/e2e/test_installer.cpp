// The installer and the uninstaller as an administrator runs them, into a folder outside
// Program Files: the folder's rights, the program on the machine's PATH for a new cmd, the PATH
// kept whole however long, the licence page's text, the finish page's offer to start Kovalin,
// and nothing left afterwards.
#include "framework/win32/Utf16.h"
#include "tests/win32/e2e/RemoteWindows.h"

#include <gtest/gtest.h>

#include <psapi.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

std::wstring g_setup; // the installer

constexpr wchar_t kEnvironment[] =
    L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

std::wstring MachinePath() {
    wchar_t value[32768];
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kEnvironment, L"Path",
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, value,
                     &size) != ERROR_SUCCESS)
        return {};
    return value;
}

void SetMachinePath(const std::wstring& path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEnvironment, 0, KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"Path", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// A program run to its end with the PATH a program started now gets, as the desktop builds it
// after WM_SETTINGCHANGE: the machine's, then the user's, names expanded, as a new cmd has it
// (Wine's CreateEnvironmentBlock gives the caller's own).
Finished RunWithNewPath(const std::wstring& line) {
    wchar_t saved[32768] = {};
    const DWORD savedLength = GetEnvironmentVariableW(L"PATH", saved, 32768);
    std::wstring path = MachinePath();
    wchar_t user[32768];
    DWORD size = sizeof user;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Environment", L"Path",
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, user,
                     &size) == ERROR_SUCCESS)
        path += std::wstring(L";") + user;
    wchar_t expanded[32768];
    ExpandEnvironmentStringsW(path.c_str(), expanded, 32768);
    SetEnvironmentVariableW(L"PATH", expanded);
    Finished run = RunToEnd(line);
    SetEnvironmentVariableW(L"PATH", savedLength ? saved : nullptr);
    return run;
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The uninstaller runs a copy of itself from the temporary folder and ends at once: done when
// the folder it was in has gone.
bool WaitUntilGone(const std::wstring& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The processes running the program at `image`.
std::vector<DWORD> ProcessesOf(const std::wstring& image) {
    DWORD ids[4096];
    DWORD bytes = 0;
    std::vector<DWORD> found;
    if (!EnumProcesses(ids, sizeof ids, &bytes))
        return found;
    for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
        const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ids[i]);
        if (!process)
            continue;
        wchar_t path[32768];
        DWORD size = 32768;
        if (QueryFullProcessImageNameW(process, 0, path, &size) &&
            CompareStringOrdinal(path, static_cast<int>(size), image.c_str(),
                                 static_cast<int>(image.size()), TRUE) == CSTR_EQUAL)
            found.push_back(ids[i]);
        CloseHandle(process);
    }
    return found;
}

// Installed silently with /D= into a folder outside Program Files whose parent is new too,
// over a PATH longer than NSIS's strings hold; each test looks at what the installer did, the
// last uninstalls.
class Elsewhere : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_saved = MachinePath();
        s_long = s_saved;
        for (int i = 0; s_long.size() < 2000; ++i)
            s_long += L";C:\\Some Tool " + std::to_wstring(i) + L"\\bin";
        s_long += L";%SystemRoot%\\System32\\Wbem"; // unexpanded, as Windows keeps it
        SetMachinePath(s_long);
        s_run = RunToEnd(L"\"" + g_setup + L"\" /S /D=" + s_folder);
    }
    static void TearDownTestSuite() { SetMachinePath(s_saved); }

    static inline const std::wstring s_parent = L"C:\\Kovalin Tools";
    static inline const std::wstring s_folder = s_parent + L"\\Kovalin";
    static inline std::wstring s_saved, s_long;
    static inline Finished s_run;
};

// The folder's rights are not read here: Wine keeps no list of a file's own
// (tests/win32/test_machine_setup.cpp checks the rights the installer gives).
TEST_F(Elsewhere, TheInstallerSucceeds) { EXPECT_EQ(s_run.status, 0u) << s_run.out; }

// "kovalin" typed in a cmd opened now runs the console twin, found along the machine's PATH.
TEST_F(Elsewhere, KovalinIsACommandInANewCmd) {
    const Finished run = RunWithNewPath(L"cmd.exe /c kovalin --list");
    EXPECT_EQ(run.status, 0u) << run.out;
    EXPECT_NE(
        run.out.find("\tkovalin.com\t" + std::string(AfxNarrow(s_folder).View()) + "\\kovalin.com"),
        std::string::npos)
        << run.out;
}

// However long, the PATH is kept whole and in its order: the folder comes after it.
TEST_F(Elsewhere, ThePathIsKeptWholeWithTheFolderLast) {
    EXPECT_GT(s_long.size(), 1024u);
    EXPECT_EQ(MachinePath(), s_long + L";" + s_folder);
}

// Uninstalled: the folder, the one the installer made above it, and the PATH's entry are gone;
// the PATH is as it was, every character.
TEST_F(Elsewhere, UninstallingLeavesNothing) {
    EXPECT_EQ(RunToEnd(L"\"" + s_folder + L"\\uninstall.exe\" /S").status, 0u);
    EXPECT_TRUE(WaitUntilGone(s_folder));
    EXPECT_FALSE(Exists(s_parent));
    EXPECT_EQ(MachinePath(), s_long);
}

// A folder outside Program Files that exists already (a drive's root, a user's folder) keeps
// the rights it has: the installer refuses it, and installs nothing.
TEST(Installer, RefusesAFolderOutsideProgramFilesThatExists) {
    const std::wstring folder = L"C:\\users\\Public\\Kovalin Taken";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    EXPECT_NE(RunToEnd(L"\"" + g_setup + L"\" /S /D=" + folder).status, 0u);
    EXPECT_FALSE(Exists(folder + L"\\kovalin.exe"));
    RemoveDirectoryW(folder.c_str());
}

// The installer as a person goes through it: the licence page's text names the button that
// page has, and the finish page offers to start Kovalin, which Finish then does.
TEST(Installer, TheLicenceNamesItsButtonAndTheFinishPageStartsKovalin) {
    const std::wstring folder = L"C:\\Program Files\\Kovalin";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring line = L"\"" + g_setup + L"\"";
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process));
    CloseHandle(process.hThread);
    // Ended, and what it installed gone, whatever fails: an installer left open would hold the
    // test's output, and an installed copy the next tests' folder.
    struct Ender {
        HANDLE hProcess;
        std::wstring folder;
        ~Ender() {
            TerminateProcess(hProcess, 1);
            CloseHandle(hProcess);
            if (Exists(folder + L"\\uninstall.exe")) {
                RunToEnd(L"\"" + folder + L"\\uninstall.exe\" /S");
                WaitUntilGone(folder);
            }
        }
    } ender{process.hProcess, folder};
    HWND setup = WaitForDialog(process.dwProcessId, nullptr);
    ASSERT_NE(setup, nullptr);
    // The page is a dialog inside the installer's window; its text below the licence is 1006.
    HWND page = FindChild(setup, L"#32770");
    ASSERT_NE(page, nullptr);
    std::string button = TextOf(GetDlgItem(setup, IDOK));
    std::erase(button, '&');
    ASSERT_FALSE(button.empty());
    EXPECT_NE(TextOf(GetDlgItem(page, 1006)).find(button), std::string::npos)
        << TextOf(GetDlgItem(page, 1006)) << " / " << button;
    Click(setup, IDOK); // the licence
    ASSERT_TRUE(WaitFor([&] { return FindChild(setup, L"#32770") != page; }));
    Click(setup, IDOK); // the folder: Program Files
    // The finish page, once the files are in: its box to start Kovalin, ticked.
    HWND run = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (HWND c = FindChild(setup, L"#32770"), child = c ? GetWindow(c, GW_CHILD) : nullptr;
             child; child = GetWindow(child, GW_HWNDNEXT))
            if (ClassOf(child) == "Button" && TextOf(child).find("Kovalin") != std::string::npos)
                run = child;
        return run != nullptr;
    }));
    EXPECT_EQ(SendMessageW(run, BM_GETCHECK, 0, 0), BST_CHECKED);
    Click(setup, IDOK);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);

    // Kovalin's window, of a process started from the installed program.
    DWORD kovalin = 0;
    EXPECT_TRUE(WaitFor([&] {
        for (const DWORD pid : ProcessesOf(folder + L"\\kovalin.exe"))
            if (!DialogsOf(pid).empty())
                kovalin = pid;
        return kovalin != 0;
    }));
    if (kovalin) {
        Click(DialogsOf(kovalin).front(), IDOK);
        EXPECT_TRUE(WaitForExit(kovalin));
    }
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SETUP_PROGRAM\n", argv[0]);
        return 2;
    }
    g_setup = AfxWiden(std::string_view(argv[1]));
    return RUN_ALL_TESTS();
}
