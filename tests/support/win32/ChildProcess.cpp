// tests/support/ChildProcess.h on Windows: the children are Windows processes (under Wine,
// the prefix's), and the test program and its library sit beside the test programs.
#include "tests/support/ChildProcess.h"

#include "framework/Types.h"
#include "framework/win32/Utf16.h"

#include <psapi.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <thread>

namespace {

// Each child's process handle, held while it runs: Windows gives a process id to no other
// process while a handle to it is open, so the id keeps naming this child.
std::map<pid_t, HANDLE>& Handles() {
    static std::map<pid_t, HANDLE> handles;
    return handles;
}

// One argument as the C runtime splits a command line: quoted when it must be, with the
// backslashes before a quote doubled.
std::wstring Quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

// The paths of a process's modules, its executable first; empty when they cannot be read.
std::vector<std::wstring> ModulePaths(HANDLE process) {
    HMODULE modules[1024];
    DWORD needed = 0;
    if (!EnumProcessModulesEx(process, modules, sizeof modules, &needed, LIST_MODULES_ALL))
        return {};
    std::vector<std::wstring> paths;
    for (DWORD i = 0; i < std::min<DWORD>(needed / sizeof(HMODULE), 1024); ++i) {
        wchar_t path[32768];
        const DWORD n = GetModuleFileNameExW(process, modules[i], path, 32768);
        paths.emplace_back(path, n);
    }
    return paths;
}

std::string ProgramFolder() {
    wchar_t path[32768];
    const DWORD n = GetModuleFileNameW(nullptr, path, 32768);
    return std::string(
        AfxNarrow(std::filesystem::path(std::wstring(path, n)).parent_path().native()).View());
}

} // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv) {
    std::wstring commandLine;
    for (const std::string& arg : argv)
        commandLine += (commandLine.empty() ? L"" : L" ") + Quoted(AfxWiden(arg));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(AfxWiden(argv.at(0)).c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        0, nullptr, nullptr, &startup, &process))
        throw std::runtime_error("cannot start " + argv[0]);
    CloseHandle(process.hThread);
    m_pid = static_cast<pid_t>(process.dwProcessId);
    Handles()[m_pid] = process.hProcess;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the signature is the shared header's.
ChildProcess::ChildProcess(std::vector<std::string> /*argv*/,
                           const std::function<bool()>& /*setUp*/) {
    throw std::logic_error("Windows starts a process from nothing: there is no set-up step");
}

ChildProcess::~ChildProcess() {
    if (m_pid > 0) {
        TerminateProcess(Handles()[m_pid], 1);
        Wait();
    }
}

bool ChildProcess::WaitForMapping(const std::string& suffix) const {
    const HANDLE process = Handles().at(m_pid);
    const std::wstring wanted = AfxWiden(suffix);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0)
            return false; // ended
        for (const std::wstring& path : ModulePaths(process))
            if (path.ends_with(wanted))
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

int ChildProcess::Wait() {
    if (m_pid <= 0)
        return -1;
    const HANDLE process = Handles()[m_pid];
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    Handles().erase(m_pid);
    m_pid = -1;
    return static_cast<int>(code);
}

// CountProcessesOf and WaitForProcessesOf, for crowds of test programs, are Linux's: no
// Windows test starts a crowd.

std::string TestProgramPath() { return ProgramFolder() + "\\kovalin_testprog.exe"; }
std::string TestLibraryPath() { return ProgramFolder() + "\\kovalin_testlib.dll"; }

// A name with a space and letters outside ASCII, as a user's folders have them.
TempDir::TempDir() {
    std::random_device random;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (L"Kovalin 测试 ä-" + std::to_wstring(random()));
    std::filesystem::create_directory(folder);
    path = AfxNarrow(folder.native()).View();
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(AfxWiden(path), ignored);
}

PrivateTestProgram::PrivateTestProgram()
    : program(folder.path + "\\kovalin_testprog.exe"),
      library(folder.path + "\\kovalin_testlib.dll") {
    std::filesystem::copy_file(AfxWiden(TestProgramPath()), AfxWiden(program));
    std::filesystem::copy_file(AfxWiden(TestLibraryPath()), AfxWiden(library));
}
