// The window's side of the privileged helper without its window, for bench/attacks.sh: starts
// kovalin-helper on a socket pair, as bench_helper does (run as root, the helper runs as root,
// as pkexec would run it), and takes the window's snapshot through it, once and then RUNS
// times more, timed. It prints one line:
//   snapshot_ms=T1,T2,... processes=N files=N window_peak_kB=N helper_peak_kB=N helper_kept=0|1
// the snapshot's records and files being those of the last one. The helper runs under
// peak_memory, which reads its peak as it exits: also where the window has stopped it.
//   window_standin RUNS
#include "Crowd.h"
#include "ProcStatus.h"
#include "platform/PrivilegedHelper.h"
#include "snapshot/ProcessTools.h"
#include "tests/support/RunningHelper.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The helper's pid (its peak_memory's), its peak to be written to `peakFile` as it exits.
pid_t StartHelper(const std::string& peakFile) {
    RunningHelper helper({KOVALIN_PEAK_MEMORY, peakFile});
    const pid_t pid = helper.pid;
    if (!helper.Connect())
        throw std::runtime_error("the helper did not start");
    return pid;
}

int Run(int argc, char** argv) {
    if (argc != 2)
        throw std::runtime_error("usage: window_standin RUNS");
    const int runs = std::atoi(argv[1]);
    std::string peakFile = std::filesystem::temp_directory_path() / "kovalin-helper-peak-XXXXXX";
    const int fd = mkstemp(peakFile.data());
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    close(fd);
    const pid_t helper = StartHelper(peakFile);
    std::string times;
    DWORD processes = 0, files = 0;
    for (int run = 0; run <= runs; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        ProcessSnapshot snapshot;
        CProcessTools().BuildProcessList(snapshot);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        if (run > 0)
            times.append(times.empty() ? "" : ",").append(std::to_string(ms));
        processes = snapshot.nCount;
        files = 0;
        for (DWORD i = 0; i < snapshot.nCount; ++i)
            files += snapshot.pRecords[i].nModuleCount;
    }
    const long windowPeak = StatusKilobytes("self", "VmHWM:");
    const bool kept = IsPrivilegedHelperRunning();
    StopPrivilegedHelper();
    // Its reaping gives up after a while; a helper still reading a process exits only after.
    waitpid(helper, nullptr, 0);
    long helperPeak = -1;
    std::ifstream(peakFile) >> helperPeak;
    std::filesystem::remove(peakFile);
    std::printf("snapshot_ms=%s processes=%lu files=%lu window_peak_kB=%ld helper_peak_kB=%ld "
                "helper_kept=%d\n",
                times.empty() ? "-" : times.c_str(), static_cast<unsigned long>(processes),
                static_cast<unsigned long>(files), windowPeak, helperPeak, kept ? 1 : 0);
    return 0;
}

} // namespace

int main(int argc, char** argv) { return RunBenchmark("window_standin", Run, argc, argv); }
