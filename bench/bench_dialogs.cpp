// The dialogs' own work on the live system: refreshing the process list, and opening the
// loaded-files dialog (a full snapshot, the chooser and the list), with and without 1,000
// extra processes.
#include "Crowd.h"
#include "app/Resources.h"
#include "framework/WinApp.h"
#include "ui/LoadedFilesDialog.h"
#include "ui/ProcessListDialog.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

namespace {

void ProcessListRefresh(benchmark::State& state) {
    CProcessListDialog dlg;
    dlg.Create();
    for (auto _ : state)
        dlg.OnRefresh();
    state.counters["rows"] = dlg.m_listProcesses.GetItemCount();
}

void OpenLoadedFiles(benchmark::State& state) {
    int entries = 0;
    for (auto _ : state) {
        CLoadedFilesDialog dlg;
        dlg.m_dwTargetProcessId = static_cast<DWORD>(getpid());
        dlg.Create();
        entries = dlg.m_comboProcess.GetCount();
    }
    state.counters["entries"] = entries;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv))
        return 1;
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
    AfxSetResources(&g_kovalinResources);
    {
        CWinApp app;
        benchmark::ConsoleReporter reporter(
            benchmark::ConsoleReporter::OO_Tabular); // one for both runs: the default one is not
                                                     // reusable
        for (int extra : {0, 1000}) {
            Crowd crowd(KOVALIN_TESTPROG_PATH, extra);
            const std::string suffix = "/extra:" + std::to_string(extra);
            benchmark::ClearRegisteredBenchmarks();
            benchmark::RegisterBenchmark(("ProcessListRefresh" + suffix).c_str(),
                                         ProcessListRefresh)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(2.0);
            benchmark::RegisterBenchmark(("OpenLoadedFiles" + suffix).c_str(), OpenLoadedFiles)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(2.0);
            benchmark::RunSpecifiedBenchmarks(&reporter);
        }
        std::printf(
            "goal: the loaded-files dialog opens in under 300 ms at 1,000 extra processes\n");
    }
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
