// The process-status interface on Windows, against real processes: a test program in a folder
// whose name has spaces and letters outside ASCII, loading a library the build makes, found,
// read, told apart from other files and ended.
#include "framework/win32/Utf16.h"
#include "platform/FileIdentity.h"
#include "platform/ProcessStatus.h"
#include "platform/win32/KernelPath.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<DWORD> ProcessIds() {
    std::vector<DWORD> ids(4096);
    DWORD bytes = 0;
    EXPECT_TRUE(EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes));
    ids.resize(bytes / sizeof(DWORD));
    return ids;
}

std::string ModulePath(HANDLE process, HMODULE module) {
    char path[4096];
    const DWORD n = GetModuleFileNameExA(process, module, path, sizeof path);
    return std::string(path, n);
}

struct Identity {
    ULONGLONG volume = 0, index = 0;
    bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const std::string& path) {
    Identity id;
    EXPECT_TRUE(GetFileIdentity(path.c_str(), &id.volume, &id.index)) << path;
    return id;
}

std::string Upper(std::string text) {
    std::ranges::transform(text, text.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return text;
}

class LiveProcess : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_child.WaitForMapping("\\kovalin_testlib.dll"));
        m_process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE,
                                static_cast<DWORD>(m_child.pid()));
        ASSERT_NE(m_process, nullptr);
        HMODULE modules[1024];
        DWORD needed = 0;
        ASSERT_TRUE(EnumProcessModules(m_process, modules, sizeof modules, &needed));
        m_modules.assign(modules, modules + needed / sizeof(HMODULE));
    }
    void TearDown() override {
        if (m_process)
            CloseHandle(m_process);
    }

    PrivateTestProgram m_files;
    ChildProcess m_child{{m_files.program}};
    HANDLE m_process = nullptr;
    std::vector<HMODULE> m_modules;
};

TEST_F(LiveProcess, ItsModulesAreItsExecutableFirstThenItsLibraries) {
    const std::vector<DWORD> ids = ProcessIds();
    EXPECT_NE(std::ranges::find(ids, static_cast<DWORD>(m_child.pid())), ids.end());

    ASSERT_FALSE(m_modules.empty());
    EXPECT_EQ(ModulePath(m_process, m_modules[0]), m_files.program);
    std::vector<std::string> paths;
    for (HMODULE module : m_modules)
        paths.push_back(ModulePath(m_process, module));
    EXPECT_NE(std::ranges::find(paths, m_files.library), paths.end());
    // The system's own libraries are there too, each once.
    EXPECT_GT(paths.size(), 3u);
    std::vector<std::string> sorted = paths;
    std::ranges::sort(sorted);
    EXPECT_EQ(std::ranges::adjacent_find(sorted), sorted.end());
}

// A path that does not fit is cut and says so (the buffer's size comes back), so that a caller
// asks again with more room; one that fits exactly comes back whole.
TEST_F(LiveProcess, AModulePathThatDoesNotFitSaysSo) {
    const std::string whole = m_files.program;
    const auto length = static_cast<DWORD>(whole.size());
    std::vector<char> buffer(length + 1);
    EXPECT_EQ(GetModuleFileNameExA(m_process, m_modules[0], buffer.data(), length + 1), length);
    EXPECT_EQ(std::string(buffer.data()), whole);
    EXPECT_EQ(GetModuleFileNameExA(m_process, m_modules[0], buffer.data(), length), length);
    EXPECT_EQ(std::string(buffer.data()), whole.substr(0, length - 1));
    EXPECT_EQ(GetModuleFileNameExA(m_process, m_modules[0], buffer.data(), 0), 0u);
}

// One file, one identity, whatever the path spells; another file, another one.
TEST_F(LiveProcess, ALoadedFileIsKnownByItsIdentity) {
    HMODULE library = nullptr;
    for (HMODULE module : m_modules)
        if (ModulePath(m_process, module) == m_files.library)
            library = module;
    ASSERT_NE(library, nullptr);
    // The snapshot's record of it: its image, never stale, its identity left for later, and
    // then taken from its path, which still names it (a loaded file is locked).
    const std::string path = ModulePath(m_process, library);
    LOADEDFILE info;
    info.lpPath = path.c_str();
    ASSERT_TRUE(GetLoadedFileInfo(m_process, library, &info));
    EXPECT_EQ(info.mapping.ullStart, reinterpret_cast<ULONGLONG>(library));
    EXPECT_EQ((Identity{info.mapping.ullDevice, info.mapping.ullInode}), Identity{});
    EXPECT_FALSE(info.bDeleted);
    Identity loaded;
    ASSERT_TRUE(GetLoadedFileIdentity(&info, &loaded.volume, &loaded.index));
    std::string slashed = m_files.library;
    std::ranges::replace(slashed, '\\', '/');
    for (const std::string& spelling :
         {m_files.library, Upper(m_files.library), slashed, "\\\\?\\" + m_files.library})
        EXPECT_EQ(IdentityOf(spelling), loaded) << spelling;
    EXPECT_NE(IdentityOf(m_files.program), loaded);
    EXPECT_NE(IdentityOf(TestLibraryPath()), loaded); // the same bytes, another file

    Identity none;
    EXPECT_FALSE(GetFileIdentity((m_files.folder.path + "\\missing.dll").c_str(), &none.volume,
                                 &none.index));
    EXPECT_FALSE(GetFileIdentity("", &none.volume, &none.index));
}

TEST_F(LiveProcess, EndingItGivesTheExitCodeAsked) {
    ULONGLONG started = 0, again = 0;
    ASSERT_TRUE(GetProcessTimes(m_process, &started));
    EXPECT_NE(started, 0u);
    const DWORD id = static_cast<DWORD>(m_child.pid());
    HANDLE process =
        OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, id);
    ASSERT_NE(process, nullptr);
    ASSERT_TRUE(GetProcessTimes(process, &again));
    EXPECT_EQ(again, started); // the same process through either handle
    ASSERT_TRUE(TerminateProcess(process, 5));
    EXPECT_EQ(WaitForSingleObject(process, 5000), WAIT_OBJECT_0);
    CloseHandle(process);
    EXPECT_EQ(m_child.Wait(), 5);
    CloseHandle(m_process);
    m_process = nullptr;
    const std::vector<DWORD> ids = ProcessIds();
    EXPECT_EQ(std::ranges::find(ids, id), ids.end());
}

TEST(Processes, NoHandleForAProcessThatIsNotThere) {
    EXPECT_EQ(OpenProcess(PROCESS_TERMINATE, FALSE, 0xFFFFFFF0), nullptr);
    HMODULE modules[1] = {};
    DWORD needed = 0;
    EXPECT_FALSE(EnumProcessModules(nullptr, modules, sizeof modules, &needed));
}

// A module's path comes from its mapping's name, in the kernel's form: Windows' (a volume's
// device), Wine's (\??\ and a drive), or a share's.
TEST(Processes, TheKernelsNamesOfFilesReadAsPaths) {
    const DriveDevices drives = {{L'C', L"\\Device\\HarddiskVolume1"},
                                 {L'D', L"\\Device\\HarddiskVolume10"}};
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"\\Device\\HarddiskVolume1\\Windows\\System32\\ntdll.dll",
         L"C:\\Windows\\System32\\ntdll.dll"},
        // Not the prefix of another volume's name.
        {L"\\Device\\HarddiskVolume10\\a b\\x.dll", L"D:\\a b\\x.dll"},
        {L"\\device\\harddiskvolume1\\x.dll", L"C:\\x.dll"},
        {L"\\??\\Z:\\opt\\程序\\x.dll", L"Z:\\opt\\程序\\x.dll"},
        {L"\\??\\UNC\\server\\share\\x.dll", L"\\\\server\\share\\x.dll"},
        {L"\\Device\\Mup\\server\\share\\x.dll", L"\\\\server\\share\\x.dll"},
        // No letter: the loader's name is taken instead.
        {L"\\Device\\HarddiskVolume3\\x.dll", L""},
        {L"\\Device\\HarddiskVolume1", L""},
        {L"\\??\\Volume{1234}\\x.dll", L""},
    };
    for (const auto& [name, path] : cases)
        EXPECT_EQ(DosPathOf(name, drives), path) << AfxNarrow(name).GetString();
    // A letter that is another name of a folder or a share: a module can then have two names.
    EXPECT_FALSE(HasAliasDrives(drives));
    EXPECT_TRUE(HasAliasDrives({{L'C', L"\\Device\\HarddiskVolume1"}, {L'S', L"\\??\\C:\\dev"}}));
    EXPECT_TRUE(
        HasAliasDrives({{L'N', L"\\Device\\LanmanRedirector\\;N:0000000000012345\\srv\\share"}}));
}

// Of the mapping's name and the loader's, the one users know: the mapping's, but where that
// names the file through another drive or share (a subst drive, a network drive, Wine's own
// DLLs on the host's Z:), the loader's, as long as it names a file of that name.
TEST(Processes, AModuleIsNamedAsItsUsersKnowIt) {
    const struct {
        const wchar_t *mapped, *loader, *path;
    } cases[] = {
        {L"Z:\\usr\\lib\\wine\\x86_64-windows\\kernel32.dll",
         L"C:\\windows\\system32\\kernel32.dll", L"C:\\windows\\system32\\kernel32.dll"},
        {L"C:\\dev\\app\\x.dll", L"S:\\app\\x.dll", L"S:\\app\\x.dll"},
        {L"\\\\server\\share\\x.dll", L"N:\\X.DLL", L"N:\\X.DLL"},
        // The same drive: the mapping's, which the kernel gives (long names, its own case).
        {L"C:\\Program Files\\App\\x.dll", L"c:\\PROGRA~1\\App\\x.dll",
         L"C:\\Program Files\\App\\x.dll"},
        {L"\\\\server\\share\\x.dll", L"\\\\SERVER\\Share\\y\\..\\x.dll",
         L"\\\\server\\share\\x.dll"},
        // The loader's list is the process's own memory: never another file's name.
        {L"D:\\evil\\x.dll", L"C:\\windows\\system32\\kernel32.dll", L"D:\\evil\\x.dll"},
        // One has no name.
        {L"", L"C:\\x.dll", L"C:\\x.dll"},
        {L"C:\\x.dll", L"", L"C:\\x.dll"},
        {L"C:\\x.dll", L"x.dll", L"C:\\x.dll"},
    };
    for (const auto& [mapped, loader, path] : cases)
        EXPECT_EQ(ModulePathOf(mapped, loader), path) << AfxNarrow(mapped).GetString();
}

} // namespace
