// The installed Windows program, driven from another process as a user's tools would: its
// window found, its list and count read, its buttons pressed, its message boxes answered, its
// About box opened through the system menu, its loaded-files dialog switched, files copied and
// compared byte for byte; and its console twin's answers.
#include "framework/win32/Utf16.h"
#include "platform/win32/LongPath.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/win32/e2e/RemoteWindows.h"
#include "ui/resources/Resource.h"
#include "ui/resources/Resources.h"

#include <gtest/gtest.h>

#include <psapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

std::string g_installed; // the folder the installer put the program in

// The file dialog's file name, and the default-button style that says which button Enter
// presses (Wine answers DM_GETDEFID with IDOK even for a Yes/No box).
constexpr int kFileNameBox = 0x47C;
constexpr int kFileNameEdit = 0x480;

std::string Text(UINT nID) { return std::string(AfxLoadString(nID).View()); }

// A string of the table with its insert, as the program formats it.
template <class Insert> std::string Formatted(UINT nID, Insert insert) {
    CString text;
    text.FormatMessage(AfxLoadString(nID), insert);
    return std::string(text.View());
}

int DefaultButton(HWND hDialog) {
    for (HWND c = GetWindow(hDialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (ClassOf(c) == "Button" &&
            (GetWindowLongW(c, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return GetDlgCtrlID(c);
    return 0;
}

std::string ChosenEntry(HWND hCombo) {
    const auto index = SendMessageW(hCombo, CB_GETCURSEL, 0, 0);
    if (index < 0)
        return {};
    wchar_t text[512] = {};
    SendMessageW(hCombo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
    return std::string(AfxNarrow(text).View());
}

using Answer = Finished;

// The console twin in `folder`, run with its output in a pipe.
Answer CommandIn(const std::string& folder, const std::string& arguments) {
    return RunToEnd(L"\"" + AfxWiden(folder) + L"\\kovalin.com\" " + AfxWiden(arguments));
}

// The installed console twin.
Answer Command(const std::string& arguments) { return CommandIn(g_installed, arguments); }

// The program as a user starts it, with two test programs to look at: one to end, one to
// look into. Every test drives the same running program, in order.
class Installed : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_toEnd = std::make_unique<PrivateTestProgram>();
        s_toInspect = std::make_unique<PrivateTestProgram>();
        s_ending = std::make_unique<ChildProcess>(std::vector<std::string>{s_toEnd->program});
        s_inspected =
            std::make_unique<ChildProcess>(std::vector<std::string>{s_toInspect->program});
        ASSERT_TRUE(s_ending->WaitForMapping("\\kovalin_testlib.dll"));
        ASSERT_TRUE(s_inspected->WaitForMapping("\\kovalin_testlib.dll"));
        s_program =
            std::make_unique<ChildProcess>(std::vector<std::string>{g_installed + "\\kovalin.exe"});
        s_pid = static_cast<DWORD>(s_program->pid());
        s_main = WaitForDialog(s_pid, nullptr);
        ASSERT_NE(s_main, nullptr) << "the window did not come";
    }
    static void TearDownTestSuite() {
        s_program.reset();
        s_ending.reset();
        s_inspected.reset();
        s_toEnd.reset();
        s_toInspect.reset();
    }

    static RemoteList List(HWND hDialog) {
        return RemoteList(GetDlgItem(hDialog, IDC_LIST_ITEMS), s_pid);
    }
    static int RowOf(RemoteList& list, pid_t pid) {
        for (int r = 0; r < list.Count(); ++r)
            if (list.Text(r, 1) == std::to_string(pid))
                return r;
        return -1;
    }
    static std::string Count(HWND hDialog) { return TextOf(GetDlgItem(hDialog, IDC_STATIC_COUNT)); }
    static std::string CountOf(int rows) { return Formatted(IDS_ROW_COUNT, rows); }
    // The modal window the program opens over hOwner.
    static HWND Opened(HWND hOwner) { return WaitForDialog(s_pid, hOwner); }

    static inline std::unique_ptr<PrivateTestProgram> s_toEnd, s_toInspect;
    static inline std::unique_ptr<ChildProcess> s_ending, s_inspected, s_program;
    static inline DWORD s_pid = 0;
    static inline HWND s_main = nullptr;
};

// Where the installer put it: the program, its console twin, the licence, the uninstaller, and
// a Start-menu entry.
TEST_F(Installed, TheInstallerPutItInPlace) {
    for (const char* file : {"kovalin.exe", "kovalin.com", "LICENSE.txt", "uninstall.exe"})
        EXPECT_TRUE(std::filesystem::exists(AfxWiden(g_installed + "\\" + file))) << file;
    wchar_t programs[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, 0, programs);
    EXPECT_TRUE(std::filesystem::exists(std::wstring(programs) + L"\\Kovalin.lnk"));
}

TEST_F(Installed, TheListShowsEveryProcessWithItsCount) {
    RemoteList list = List(s_main);
    ASSERT_TRUE(WaitFor([&] { return list.Count() > 0; }));
    EXPECT_EQ(TextOf(s_main), ""); // the window has no title
    EXPECT_EQ(TextOf(GetDlgItem(s_main, IDOK)), Text(IDS_EXIT));
    const auto rows = list.Rows(3);
    EXPECT_EQ(Count(s_main), CountOf(static_cast<int>(rows.size())));
    const int row = RowOf(list, s_inspected->pid());
    ASSERT_GE(row, 0);
    EXPECT_EQ(rows[row][0], "kovalin_testprog.exe");
    EXPECT_EQ(rows[row][2], s_toInspect->program);
    const int self = RowOf(list, static_cast<pid_t>(s_pid));
    ASSERT_GE(self, 0);
    EXPECT_EQ(rows[self][2], g_installed + "\\kovalin.exe");
}

TEST_F(Installed, AHeaderOrdersTheRowsByNameAndARefreshPutsThemBack) {
    RemoteList list = List(s_main);
    const auto before = list.Rows(3);
    list.ClickHeader(2); // the path's header orders by name too
    const auto byName = [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
        return CString(a[0].c_str()).MakeUpper() < CString(b[0].c_str()).MakeUpper();
    };
    ASSERT_TRUE(WaitFor([&] { return std::ranges::is_sorted(list.Rows(3), byName); }));
    Click(s_main, IDC_REFRESH);
    EXPECT_TRUE(WaitFor([&] {
        const auto rows = list.Rows(2);
        return !std::ranges::is_sorted(rows, byName) || rows.size() != before.size();
    }));
}

TEST_F(Installed, EndingAProcessAsksFirstWithNoTheDefault) {
    RemoteList list = List(s_main);
    const pid_t pid = s_ending->pid();
    int row = RowOf(list, pid);
    ASSERT_GE(row, 0);
    list.Select(row);
    const std::string question = Formatted(
        IDS_CONFIRM_END_PROCESS, (std::to_string(pid) + " - kovalin_testprog.exe").c_str());
    for (const int answer : {IDNO, IDYES}) {
        Click(s_main, IDC_END_PROCESS);
        HWND box = Opened(s_main);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(TextOf(box), "kovalin"); // the program's file name
        EXPECT_EQ(TextOf(GetDlgItem(box, 0xFFFF)), question);
        EXPECT_EQ(DefaultButton(box), IDNO);
        Click(box, answer);
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); }));
    }
    ASSERT_TRUE(WaitForExit(static_cast<DWORD>(pid)));
    EXPECT_EQ(s_ending->Wait(), 5); // the exit code the design asks for
    EXPECT_TRUE(WaitFor([&] { return RowOf(list, pid) < 0; }));
    EXPECT_EQ(Count(s_main), CountOf(list.Count()));
}

TEST_F(Installed, SearchChecksTheProcessThatLoadedAFile) {
    RemoteList list = List(s_main);
    const auto search = [&](const std::string& file) {
        Click(s_main, IDC_SEARCH_LOADED_FILE);
        HWND dialog = Opened(s_main);
        ASSERT_NE(dialog, nullptr);
        HWND name = GetDlgItem(dialog, kFileNameBox) ? GetDlgItem(dialog, kFileNameBox)
                                                     : GetDlgItem(dialog, kFileNameEdit);
        SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(AfxWiden(file).c_str()));
        Click(dialog, IDOK);
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    };
    // Its library, spelt in capitals: Windows names a file without regard to case.
    std::string library = s_toInspect->library;
    std::ranges::transform(library, library.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    });
    search(library);
    const int row = RowOf(list, s_inspected->pid());
    ASSERT_TRUE(WaitFor([&] { return list.Checked(row); }));
    for (int r = 0; r < list.Count(); ++r)
        EXPECT_EQ(list.Checked(r), r == row) << r;

    // The same bytes in another file: nobody loaded that one.
    search(TestLibraryPath());
    HWND box = Opened(s_main);
    ASSERT_NE(box, nullptr);
    CString lower(TestLibraryPath().c_str());
    lower.MakeLower();
    EXPECT_EQ(TextOf(GetDlgItem(box, 0xFFFF)), Formatted(IDS_NOT_LOADED, lower.GetString()));
    Click(box, IDOK);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(box); }));
    EXPECT_TRUE(list.Checked(row)); // the checks stay as they were
}

TEST_F(Installed, TheLoadedFilesDialogSwitchesProcessesAndCopiesFiles) {
    RemoteList list = List(s_main);
    list.Select(-1);
    Click(s_main, IDC_VIEW_LOADED_FILES);
    HWND box = Opened(s_main);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(TextOf(GetDlgItem(box, 0xFFFF)), Text(IDS_SELECT_PROCESS_FIRST));
    Click(box, IDOK);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); }));

    const pid_t pid = s_inspected->pid();
    list.Select(RowOf(list, pid));
    Click(s_main, IDC_VIEW_LOADED_FILES);
    HWND dialog = Opened(s_main);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(TextOf(dialog), Text(IDS_LOADED_FILES_CAPTION));
    HWND combo = GetDlgItem(dialog, IDC_COMBO_PROCESS);
    const std::string entry = std::to_string(pid) + " - kovalin_testprog.exe";
    EXPECT_EQ(ChosenEntry(combo), entry);
    RemoteList files = List(dialog);
    auto rows = files.Rows(2);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], (std::vector<std::string>{"kovalin_testprog.exe", s_toInspect->program}));
    EXPECT_NE(std::ranges::find(
                  rows, std::vector<std::string>{"kovalin_testlib.dll", s_toInspect->library}),
              rows.end());
    EXPECT_EQ(Count(dialog), CountOf(static_cast<int>(rows.size())));

    // Another process, chosen as a person chooses it; then a refresh comes back to the first.
    const auto entries = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    const auto chosen = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    const WPARAM other = chosen == 0 ? 1 : 0;
    ASSERT_GT(entries, 1);
    SendMessageW(combo, CB_SETCURSEL, other, 0);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_COMBO_PROCESS, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
    EXPECT_TRUE(WaitFor([&] { return files.Count() > 0 && files.Text(0, 1) != rows[0][1]; }));
    Click(dialog, IDC_REFRESH);
    EXPECT_TRUE(
        WaitFor([&] { return ChosenEntry(combo) == entry && files.Text(0, 1) == rows[0][1]; }));

    // Copied into a folder the user picks, byte for byte.
    TempDir target;
    Click(dialog, IDC_COPY_TO);
    HWND picker = Opened(dialog);
    ASSERT_NE(picker, nullptr);
    // The user goes to the folder, once the picker has filled its tree that far.
    HWND tree = FindChild(picker, L"SysTreeView32");
    const auto chosenItem = [&] { return SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0); };
    ASSERT_TRUE(WaitFor([&] { return chosenItem() != 0; }));
    const LRESULT opened = chosenItem();
    RemoteMemory memory(s_pid);
    const std::wstring folder = AfxWiden(target.path);
    const auto* remoteFolder = memory.Write(0, folder.c_str(), (folder.size() + 1) * 2);
    ASSERT_TRUE(WaitFor([&] {
        SendMessageW(picker, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(remoteFolder));
        return chosenItem() != opened;
    }));
    Click(picker, IDOK);
    const std::string copiedLibrary = target.path + "\\kovalin_testlib.dll";
    const std::string copiedProgram = target.path + "\\kovalin_testprog.exe";
    ASSERT_TRUE(WaitFor([&] { return ReadAll(copiedLibrary) == ReadAll(s_toInspect->library); }));
    EXPECT_EQ(ReadAll(copiedProgram), ReadAll(s_toInspect->program));
    Click(dialog, IDOK);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
}

TEST_F(Installed, TheSystemMenuOpensTheAboutBox) {
    PostMessageW(s_main, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    HWND about = Opened(s_main);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(TextOf(about), Text(IDS_ABOUT_CAPTION));
    bool bVersion = false;
    for (HWND c = GetWindow(about, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        bVersion = bVersion || TextOf(c) == Text(IDS_ABOUT_VERSION);
    EXPECT_TRUE(bVersion);
    Click(about, IDOK);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(about); }));
}

TEST_F(Installed, TheConsoleTwinAnswersInUtf8) {
    const pid_t pid = s_inspected->pid();
    const Answer list = Command("--list");
    EXPECT_EQ(list.status, 0u);
    // The path as Windows writes it, its backslashes single.
    const std::string line =
        std::to_string(pid) + "\tkovalin_testprog.exe\t" + s_toInspect->program;
    const std::size_t at = list.out.find(line);
    ASSERT_NE(at, std::string::npos) << list.out;
    EXPECT_EQ(list.out.substr(at + line.size(), 2), "\r\n") << list.out;
    const Answer who = Command("--json --who-loaded \"" + s_toInspect->library + "\"");
    EXPECT_EQ(who.status, 0u) << who.out;
    EXPECT_NE(who.out.find("\"pid\": " + std::to_string(pid)), std::string::npos) << who.out;
    // The library's path, in a folder with Chinese letters, as UTF-8 in a JSON string.
    std::string json;
    for (char c : s_toInspect->library)
        json += c == '\\' ? std::string("\\\\") : std::string(1, c);
    const Answer loaded = Command("--json --loaded " + std::to_string(pid));
    EXPECT_EQ(loaded.status, 0u);
    EXPECT_NE(loaded.out.find("\"path\": \"" + json + "\""), std::string::npos) << loaded.out;
    EXPECT_EQ(Command("--loaded 4294967295").status, 1u);
    EXPECT_EQ(Command("--bogus").status, 2u);
}

// A library in a folder past MAX_PATH (300 characters and more), loaded by a test program:
// listed whole, though its path is too long for the system's old bound. The manifest says the
// program takes such paths wherever Windows allows them (LongPathsEnabled).
TEST_F(Installed, ALibraryPastMaxPathIsListedWhole) {
    const HMODULE image = LoadLibraryExW(AfxWiden(g_installed + "\\kovalin.exe").c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr);
    const HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr);
    const std::string manifest(static_cast<const char*>(LockResource(LoadResource(image, found))),
                               SizeofResource(image, found));
    FreeLibrary(image);
    EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos) << manifest;

    TempDir root;
    std::string folder = root.path;
    while (folder.size() < 300) {
        folder += "\\" + std::string(40, 'd') + " 文件夹";
        ASSERT_TRUE(CreateDirectoryW(AfxLongPath(folder).c_str(), nullptr)) << folder;
    }
    const std::string library = folder + "\\kovalin_deep.dll";
    ASSERT_TRUE(
        CopyFileW(AfxLongPath(TestLibraryPath()).c_str(), AfxLongPath(library).c_str(), TRUE));
    {
        ChildProcess deep(
            {TestProgramPath(), "--load", std::string(AfxNarrow(AfxLongPath(library)).View())});
        ASSERT_TRUE(deep.WaitForMapping("\\kovalin_deep.dll"));
        const Answer loaded = Command("--loaded " + std::to_string(deep.pid()));
        EXPECT_NE(loaded.out.find("kovalin_deep.dll\t" + library + "\r\n"), std::string::npos)
            << loaded.out;
    }
    // The folders go by their long names: TempDir's removal stops at MAX_PATH.
    std::error_code ignored;
    std::filesystem::remove_all(
        AfxLongPath(folder.substr(0, folder.find('\\', root.path.size() + 1))), ignored);
}

TEST_F(Installed, ExitEndsTheProgram) {
    Click(s_main, IDOK);
    ASSERT_TRUE(WaitForExit(s_pid));
    EXPECT_EQ(s_program->Wait(), 0);
}

// The zip unpacked in a download folder that also holds DLLs named as system libraries are,
// none of them a KnownDLL (which the loader takes from the system's own folder whatever lies
// beside a program): what the program, or a system library, loads by name.
constexpr const char* kPlantedNames[] = {
    "comctl32.dll", "uxtheme.dll",     "version.dll",  "dwmapi.dll",   "cryptbase.dll",
    "propsys.dll",  "winmm.dll",       "oleacc.dll",   "profapi.dll",  "sspicli.dll",
    "userenv.dll",  "bcrypt.dll",      "dbghelp.dll",  "ntmarta.dll",  "windows.storage.dll",
    "msimg32.dll",  "textshaping.dll", "wintypes.dll", "iertutil.dll", "cfgmgr32.dll"};

// The KnownDLLs of Windows 10 and 11 that a program may import (the registry's list under
// Session Manager, which Wine does not keep), and the loader's own.
constexpr const char* kKnownDlls[] = {
    "advapi32.dll", "clbcatq.dll",  "combase.dll",  "comdlg32.dll", "coml2.dll",    "difxapi.dll",
    "gdi32.dll",    "gdiplus.dll",  "imagehlp.dll", "imm32.dll",    "kernel32.dll", "msctf.dll",
    "msvcrt.dll",   "normaliz.dll", "nsi.dll",      "ole32.dll",    "oleaut32.dll", "psapi.dll",
    "rpcrt4.dll",   "sechost.dll",  "setupapi.dll", "shcore.dll",   "shell32.dll",  "shlwapi.dll",
    "user32.dll",   "wldap32.dll",  "ws2_32.dll",   "ntdll.dll"};

std::string Lower(std::string text) {
    std::ranges::transform(text, text.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    });
    return text;
}

// The import table of a 64-bit program: each DLL it names, lower-cased, with the functions it
// takes from it by name.
std::map<std::string, std::vector<std::string>> ImportsOf(const std::string& path) {
    const std::string image = ReadAll(path);
    std::map<std::string, std::vector<std::string>> imports;
    const auto at = [&](std::size_t offset, std::size_t size) {
        if (offset > image.size() || image.size() - offset < size)
            throw std::runtime_error("not a program: " + path);
        return image.data() + offset;
    };
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(at(0, sizeof(IMAGE_DOS_HEADER)));
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(
        at(static_cast<std::size_t>(dos->e_lfanew), sizeof(IMAGE_NT_HEADERS64)));
    const auto* sections = reinterpret_cast<const IMAGE_SECTION_HEADER*>(
        at(static_cast<std::size_t>(dos->e_lfanew) + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
               nt->FileHeader.SizeOfOptionalHeader,
           nt->FileHeader.NumberOfSections * sizeof(IMAGE_SECTION_HEADER)));
    // Where an address of the loaded image lies in the file.
    const auto file = [&](DWORD rva, std::size_t size) {
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER& section = sections[i];
            if (rva >= section.VirtualAddress &&
                rva < section.VirtualAddress + section.SizeOfRawData)
                return at(section.PointerToRawData + (rva - section.VirtualAddress), size);
        }
        throw std::runtime_error("an address outside the image: " + path);
    };
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (DWORD offset = 0;
         directory.Size && offset + sizeof(IMAGE_IMPORT_DESCRIPTOR) <= directory.Size;
         offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(
            file(directory.VirtualAddress + offset, sizeof(IMAGE_IMPORT_DESCRIPTOR)));
        if (descriptor->Name == 0)
            break;
        std::vector<std::string>& functions = imports[Lower(file(descriptor->Name, 1))];
        for (DWORD thunk = descriptor->OriginalFirstThunk;; thunk += sizeof(ULONGLONG)) {
            const auto entry = *reinterpret_cast<const ULONGLONG*>(file(thunk, sizeof(ULONGLONG)));
            if (entry == 0)
                break;
            if (!(entry & IMAGE_ORDINAL_FLAG64))
                functions.emplace_back(file(static_cast<DWORD>(entry) + 2, 1));
        }
    }
    return imports;
}

// What the loader resolves before the program's first line runs, it looks for beside the
// program first: only KnownDLLs then; everything else is loaded later, from the system's
// folder, once the program has said that every load looks there alone.
TEST(Unpacked, TheProgramImportsOnlyKnownDllsAndLimitsWhatLoadsLater) {
    for (const char* program : {"kovalin.exe", "kovalin.com"}) {
        const auto imports = ImportsOf(g_installed + "\\" + program);
        ASSERT_FALSE(imports.empty()) << program;
        for (const auto& [dll, functions] : imports)
            EXPECT_NE(std::ranges::find(kKnownDlls, dll), std::end(kKnownDlls))
                << program << " imports " << dll;
        const auto kernel = imports.find("kernel32.dll");
        ASSERT_NE(kernel, imports.end()) << program;
        EXPECT_NE(std::ranges::find(kernel->second, "SetDefaultDllDirectories"),
                  kernel->second.end())
            << program;
    }
}

// Wine keeps no KnownDLLs: what its user32 and gdi32 import, and the imports of its common
// controls and of the imagehlp its signature check loads (dbghelp), it looks for beside the
// program too, whatever the program said, and then loads its own builtin under that name (never
// the file found there). Windows takes the first from KnownDLLs and the others from where the
// DLL that imports them was loaded.
constexpr const char* kWineOwnImports[] = {"version.dll", "imm32.dll", "msimg32.dll",
                                           "dbghelp.dll"};

bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The modules of a running process, by path.
std::vector<std::string> ModulesOf(DWORD dwProcessId) {
    std::vector<std::string> paths;
    const HANDLE process =
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, dwProcessId);
    HMODULE modules[1024];
    DWORD needed = 0;
    if (process &&
        EnumProcessModulesEx(process, modules, sizeof modules, &needed, LIST_MODULES_ALL))
        for (DWORD i = 0; i < std::min<DWORD>(needed / sizeof(HMODULE), 1024); ++i) {
            wchar_t path[32768];
            const DWORD n = GetModuleFileNameExW(process, modules[i], path, 32768);
            paths.emplace_back(AfxNarrow(std::wstring(path, n)).View());
        }
    if (process)
        CloseHandle(process);
    return paths;
}

TEST(Unpacked, NoDllBesideTheProgramIsLoaded) {
    TempDir unpacked;
    for (const char* program : {"kovalin.exe", "kovalin.com"})
        std::filesystem::copy_file(AfxWiden(g_installed + "\\" + program),
                                   AfxWiden(unpacked.path + "\\" + program));
    const std::string planted =
        TestProgramPath().substr(0, TestProgramPath().rfind('\\')) + "\\kovalin_planted.dll";
    for (const char* name : kPlantedNames)
        std::filesystem::copy_file(AfxWiden(planted), AfxWiden(unpacked.path + "\\" + name));

    EXPECT_EQ(CommandIn(unpacked.path, "--list").status, 0u);
    {
        ChildProcess program({unpacked.path + "\\kovalin.exe"});
        const auto pid = static_cast<DWORD>(program.pid());
        HWND main = WaitForDialog(pid, nullptr);
        ASSERT_NE(main, nullptr);
        // The file-open dialog and the folder picker: the common dialogs, the shell, COM.
        Click(main, IDC_SEARCH_LOADED_FILE);
        HWND open = WaitForDialog(pid, main);
        ASSERT_NE(open, nullptr);
        Click(open, IDCANCEL);
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(open); }));
        RemoteList(GetDlgItem(main, IDC_LIST_ITEMS), pid).Select(0);
        Click(main, IDC_VIEW_LOADED_FILES);
        HWND files = WaitForDialog(pid, main);
        ASSERT_NE(files, nullptr);
        Click(files, IDC_COPY_TO);
        HWND picker = WaitForDialog(pid, files);
        ASSERT_NE(picker, nullptr);
        const std::string folder = Lower(unpacked.path + "\\");
        for (const std::string& module : ModulesOf(pid)) {
            const std::string path = Lower(module);
            if (!path.starts_with(folder) || path == folder + "kovalin.exe" ||
                (UnderWine() && std::ranges::find(kWineOwnImports, path.substr(folder.size())) !=
                                    std::end(kWineOwnImports)))
                continue;
            ADD_FAILURE() << "loaded from beside the program: " << module;
        }
        Click(picker, IDCANCEL);
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(picker); }));
        Click(files, IDOK);
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(files); }));
        Click(main, IDOK);
        ASSERT_TRUE(WaitForExit(pid));
        EXPECT_EQ(program.Wait(), 0);
    }
    for (const char* name : kPlantedNames)
        EXPECT_FALSE(std::filesystem::exists(AfxWiden(unpacked.path + "\\" + name + ".loaded")))
            << name << " was loaded";
}

// A prefix's first Wine server names Wine's own DLLs by the host's files they are mapped from
// (Z:\usr\lib\...\wine\...\kernel32.dll), where the process's loader, and so the system's
// GetModuleFileNameExW, says C:\windows\system32\kernel32.dll: the program names a module as
// the loader does, and finds the process that loaded it by either name.
TEST(FreshPrefix, AModuleIsNamedAsTheLoaderNamesItAndFoundByEitherName) {
    ChildProcess child({TestProgramPath()});
    ASSERT_TRUE(child.WaitForMapping("\\kovalin_testlib.dll"));
    const std::string pid = std::to_string(child.pid());
    const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE,
                                       static_cast<DWORD>(child.pid()));
    ASSERT_NE(process, nullptr);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll"); // at one address in every process
    wchar_t name[32768];
    const DWORD n = GetModuleFileNameExW(process, kernel, name, 32768);
    const std::string loader(AfxNarrow(std::wstring(name, n)).View());
    const DWORD m = GetMappedFileNameW(process, kernel, name, 32768);
    CloseHandle(process);
    std::string mapped(AfxNarrow(std::wstring(name, m)).View());
    if (!mapped.starts_with("\\??\\") || Lower(mapped.substr(4, 2)) == Lower(loader.substr(0, 2)))
        GTEST_SKIP() << "this server maps " << loader << " from " << mapped << ": one drive";
    mapped.erase(0, 4);

    const Answer loaded = Command("--loaded " + pid);
    EXPECT_NE(loaded.out.find("kernel32.dll\t" + loader + "\r\n"), std::string::npos) << loaded.out;
    EXPECT_EQ(loaded.out.find(mapped), std::string::npos) << loaded.out;
    for (const std::string& file : {loader, mapped}) {
        const Answer who = Command("--who-loaded \"" + file + "\"");
        EXPECT_EQ(who.status, 0u) << file << ": " << who.out;
        EXPECT_NE(who.out.find(pid + "\tkovalin_testprog.exe\t"), std::string::npos)
            << file << ": " << who.out;
    }
}

// A process the program may not read: its access list lets only the system in.
struct ProtectedProcess {
    explicit ProtectedProcess(const std::string& program) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
                L"D:(A;;GA;;;SY)", SDDL_REVISION_1, &descriptor, nullptr))
            return;
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring line = L"\"" + AfxWiden(program) + L"\"";
        CreateProcessW(nullptr, line.data(), &attributes, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                       nullptr, &startup, &info);
        LocalFree(descriptor);
    }
    ~ProtectedProcess() {
        if (!info.hProcess)
            return;
        TerminateProcess(info.hProcess, 0);
        WaitForSingleObject(info.hProcess, 10000);
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
    }
    PROCESS_INFORMATION info{};
};

// The installed program started as an administrator under UAC's filtered token starts: the
// Administrators group in its token for denying only.
DWORD StartFiltered(const std::string& program, HANDLE* phProcess) {
    HANDLE token = nullptr, filtered = nullptr;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &token) ||
        !AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0,
                                  0, 0, 0, 0, 0, &administrators))
        return 0;
    SID_AND_ATTRIBUTES denied{administrators, 0};
    const BOOL bMade = CreateRestrictedToken(token, DISABLE_MAX_PRIVILEGE, 1, &denied, 0, nullptr,
                                             0, nullptr, &filtered);
    FreeSid(administrators);
    CloseHandle(token);
    if (!bMade)
        return 0;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring line = L"\"" + AfxWiden(program) + L"\"";
    const BOOL bStarted = CreateProcessAsUserW(filtered, nullptr, line.data(), nullptr, nullptr,
                                               FALSE, 0, nullptr, nullptr, &startup, &info);
    CloseHandle(filtered);
    if (!bStarted)
        return 0;
    CloseHandle(info.hThread);
    *phProcess = info.hProcess;
    return info.dwProcessId;
}

// The processes running `program`, but `except`.
std::vector<DWORD> ProcessesOf(const std::string& program, DWORD except) {
    std::vector<DWORD> ids(4096), found;
    DWORD bytes = 0;
    if (!EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes))
        return found;
    ids.resize(bytes / sizeof(DWORD));
    for (const DWORD id : ids) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
        if (!process)
            continue;
        wchar_t path[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        if (id != except && QueryFullProcessImageNameW(process, 0, path, &size) &&
            _wcsicmp(path, AfxWiden(program).c_str()) == 0)
            found.push_back(id);
        CloseHandle(process);
    }
    return found;
}

bool IsElevated(DWORD dwProcessId) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dwProcessId);
    HANDLE token = nullptr;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool bElevated =
        process && OpenProcessToken(process, TOKEN_QUERY, &token) &&
        GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
        elevation.TokenIsElevated;
    if (token)
        CloseHandle(token);
    if (process)
        CloseHandle(process);
    return bElevated;
}

// As an administrator who is not elevated, with a process hidden: the button to every process
// shows; pressed, the program starts again through the shell's runas, and that window takes the
// first one's place, elevated and without the button. Wine gives every program an
// administrator's full token, so the filtered one is made here; its runas asks nothing and
// gives the new program the caller's own token, so that there the second window is what the
// first was. A user who is no administrator, and the consent prompt, Wine does not have.
TEST(Elevation, AllProcessesRestartsTheProgramElevated) {
    const PrivateTestProgram hidden;
    const ProtectedProcess protectedProcess(hidden.program);
    ASSERT_NE(protectedProcess.info.hProcess, nullptr);
    const std::string program = g_installed + "\\kovalin.exe";
    HANDLE first = nullptr;
    const DWORD dwFirst = StartFiltered(program, &first);
    ASSERT_NE(dwFirst, 0u);
    const HWND hMain = WaitForDialog(dwFirst, nullptr);
    ASSERT_NE(hMain, nullptr) << "the window did not come";
    const HWND hButton = GetDlgItem(hMain, IDC_ALL_PROCESSES);
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(hButton) != FALSE; }))
        << "not elevated, with a process hidden, no button to every process";

    Click(hMain, IDC_ALL_PROCESSES);
    EXPECT_EQ(WaitForSingleObject(first, 10000), WAIT_OBJECT_0) << "the first window stayed";
    CloseHandle(first);
    std::vector<DWORD> elevated;
    ASSERT_TRUE(WaitFor([&] { return !(elevated = ProcessesOf(program, dwFirst)).empty(); }))
        << "no program started in its place";
    const DWORD dwSecond = elevated.front();
    const HWND hSecond = WaitForDialog(dwSecond, nullptr);
    ASSERT_NE(hSecond, nullptr);
    if (!UnderWine()) {
        EXPECT_TRUE(IsElevated(dwSecond));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(hSecond, IDC_ALL_PROCESSES)))
            << "elevated, the button to every process still shows";
    }
    Click(hSecond, IDOK);
    EXPECT_TRUE(WaitForExit(dwSecond));
}

// After the uninstaller: nothing of the program is left.
TEST(Uninstalled, NothingIsLeft) {
    EXPECT_TRUE(WaitFor([] { return !std::filesystem::exists(AfxWiden(g_installed)); }));
    wchar_t programs[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, 0, programs);
    EXPECT_FALSE(std::filesystem::exists(std::wstring(programs) + L"\\Kovalin.lnk"));
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kovalin", 0,
                            KEY_READ | KEY_WOW64_64KEY, &key),
              ERROR_SUCCESS);
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s INSTALLED_FOLDER\n", argv[0]);
        return 2;
    }
    g_installed = argv[1];
    AfxSetResources(&g_kovalinResources);
    AfxSetLocale();
    return RUN_ALL_TESTS();
}
