// The dialogs' own work on the live system: refreshing the process list, opening the
// loaded-files dialog (a full snapshot, the chooser and the list), and searching for the
// process that loaded a file, with and without 1,000 extra processes.
#include "Crowd.h"
#include "framework/FileDialog.h"
#include "framework/WinApp.h"
#include "ui/LoadedFilesDialog.h"
#include "ui/ProcessListDialog.h"
#include "ui/resources/Resources.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// The dialog is created before the loop, so only the refreshes are timed.
void ProcessListRefresh(benchmark::State& state) {
    CProcessListDialog dlg;
    dlg.Create();
    for (auto _ : state)
        dlg.OnRefresh();
    state.counters["rows"] = dlg.m_listProcesses.GetItemCount();
}

// Creating and destroying the dialog both fall inside the timed loop, so each round pays for a
// fresh one.
void OpenLoadedFiles(benchmark::State& state) {
    int entries = 0;
    for (auto _ : state) {
        CLoadedFilesDialog dlg;
        // This process is a target certain to exist for the whole run.
        dlg.m_dwTargetProcessId = static_cast<DWORD>(getpid());
        dlg.Create();
        // Read here because the dialog ends with each round; the last round's count is reported.
        entries = dlg.m_comboProcess.GetCount();
    }
    state.counters["entries"] = entries;
}

// A file that only the newest process has loaded: the search reads the whole snapshot, then
// sets every row's check mark.
void SearchLoadedFile(benchmark::State& state, const std::string& library) {
    CProcessListDialog dlg;
    dlg.Create();
    // Answers in place of the file dialog, so the search runs without a user. The lambda holds
    // references to this call's variables, so it must be removed before the function returns.
    CFileDialog::TestResponder().Set([&](const CFileDialog&, CString& chosen) {
        chosen = library.c_str();
        return static_cast<int>(IDOK);
    });
    for (auto _ : state)
        dlg.OnSearchLoadedFile();
    CFileDialog::TestResponder().Set(nullptr);
    // Counts the marks left by the last search; 1 is expected, since only the lone process runs
    // from its own folder.
    int checked = 0;
    for (int i = 0; i < dlg.m_listProcesses.GetItemCount(); ++i)
        checked += dlg.m_listProcesses.GetCheck(i) != FALSE;
    state.counters["rows"] = dlg.m_listProcesses.GetItemCount();
    state.counters["checked"] = checked;
}

// A copy of the test program and its library of their own, running.
class LoneProcess {
public:
    // Copying gives the library a path that no process of the crowd has mapped. With pid 4242 the
    // folder is kovalin-bench-4242 in the temporary directory.
    explicit LoneProcess(const char* program) {
        namespace fs = std::filesystem;
        m_folder = fs::temp_directory_path() / ("kovalin-bench-" + std::to_string(getpid()));
        fs::create_directories(m_folder);
        const fs::path built(program);
        fs::copy_file(built, m_folder / built.filename(), fs::copy_options::overwrite_existing);
        fs::copy_file(built.parent_path() / "libkovalin_testlib.so", library(),
                      fs::copy_options::overwrite_existing);
        const std::string copy = (m_folder / built.filename()).string();
        char* argv[] = {const_cast<char*>(copy.c_str()), nullptr};
        // posix_spawn returns an error number on failure. The pid then stays -1, which the
        // destructor must not pass to kill: there it would mean every process the user may signal.
        if (posix_spawn(&m_pid, copy.c_str(), nullptr, nullptr, argv, environ) != 0)
            m_pid = -1;
        // A fixed wait; nothing checks that the library is mapped by then.
        usleep(300000); // loaded
    }
    // The process is killed and reaped before its folder goes. The error_code overload keeps a
    // failed removal from throwing out of the destructor.
    ~LoneProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    std::string library() const { return (m_folder / "libkovalin_testlib.so").string(); }

private:
    std::filesystem::path m_folder;
    pid_t m_pid = -1;
};

} // namespace

namespace {

int Run(int argc, char** argv) {
    // Takes the benchmark library's own flags out of argv before the toolkit sees the arguments.
    benchmark::Initialize(&argc, argv);
    CToolkit toolkit(argc, argv, &g_kovalinResources);
    if (!toolkit.IsStarted())
        return 1;
    {
        // The inner scope ends the application object before the toolkit it was created under.
        CWinApp app;
        benchmark::ConsoleReporter reporter(
            benchmark::ConsoleReporter::OO_Tabular); // one for both runs: the default one is not
                                                     // reusable
        for (int extra : {0, 1000}) {
            // With extra 0 this starts nothing. Being declared before the lone process, the crowd
            // is ended after it.
            Crowd crowd(KOVALIN_TESTPROG_PATH, extra);
            const std::string suffix = "/extra:" + std::to_string(extra);
            // Without this, the second pass would run the "/extra:0" benchmarks again, now with
            // the crowd present.
            benchmark::ClearRegisteredBenchmarks();
            benchmark::RegisterBenchmark(("ProcessListRefresh" + suffix).c_str(),
                                         ProcessListRefresh)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(2.0);
            benchmark::RegisterBenchmark(("OpenLoadedFiles" + suffix).c_str(), OpenLoadedFiles)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(2.0);
            // Started after the crowd, to be the newest process, and alive until the benchmarks
            // below have run.
            LoneProcess newest(KOVALIN_TESTPROG_PATH);
            benchmark::RegisterBenchmark(("SearchLoadedFile" + suffix).c_str(), SearchLoadedFile,
                                         newest.library())
                ->Unit(benchmark::kMillisecond)
                ->MinTime(2.0);
            // Registering only stores the functions; they run here, while both the crowd and the
            // lone process exist.
            benchmark::RunSpecifiedBenchmarks(&reporter);
        }
        std::printf(
            "goal: the loaded-files dialog opens in under 300 ms at 1,000 extra processes\n");
        std::printf("goal: the search answers within 50 ms over a snapshot of 1,000 processes\n");
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace

// A crowd that cannot start throws, which RunBenchmark turns into a message and exit status 1.
int main(int argc, char** argv) { return RunBenchmark("bench_dialogs", Run, argc, argv); }
