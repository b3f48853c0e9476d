// BuildProcessList against the floor of the same work: opening each process, reading its
// executable link and its whole maps, and keeping nothing.
#include "Crowd.h"
#include "snapshot/ProcessTools.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <map>
#include <malloc.h>
#include <memory>

#include <fcntl.h>

namespace {

void Floor(benchmark::State& state) {
    char link[PATH_MAX];
    static char buffer[1 << 16];
    for (auto _ : state) {
        DIR* dir = opendir("/proc");
        unsigned listed = 0;
        while (const dirent* e = readdir(dir)) {
            if (e->d_name[0] < '1' || e->d_name[0] > '9' || listed == kMaxProcesses)
                continue;
            ++listed;
            const int fd = open(("/proc/" + std::string(e->d_name)).c_str(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0)
                continue;
            benchmark::DoNotOptimize(readlinkat(fd, "exe", link, sizeof link));
            const int maps = openat(fd, "maps", O_RDONLY | O_CLOEXEC);
            if (maps >= 0) {
                while (read(maps, buffer, sizeof buffer) > 0) {
                }
                close(maps);
            }
            close(fd);
        }
        closedir(dir);
        benchmark::ClobberMemory();
    }
}

void BuildProcessList(benchmark::State& state) {
    DWORD modules = 0, processes = 0;
    std::size_t heap = 0;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        ProcessSnapshot snapshot;
        CProcessTools().BuildProcessList(snapshot);
        heap = mallinfo2().uordblks - before;
        processes = snapshot.nCount;
        modules = 0;
        for (DWORD i = 0; i < snapshot.nCount; ++i)
            modules += snapshot.pRecords[i].nModuleCount;
    }
    state.counters["processes"] = processes;
    state.counters["files"] = modules;
    state.counters["bytes_per_file"] = modules ? double(heap) / modules : 0;
}

// Records each run's time so that the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    for (int extra : {0, 1000}) {
        Crowd crowd(KOVALIN_TESTPROG_PATH, extra);
        const std::string suffix = "/extra:" + std::to_string(extra);
        benchmark::ClearRegisteredBenchmarks();
        benchmark::RegisterBenchmark(("Floor" + suffix).c_str(), Floor)
            ->Unit(benchmark::kMillisecond)->MinTime(2.0);
        benchmark::RegisterBenchmark(("BuildProcessList" + suffix).c_str(), BuildProcessList)
            ->Unit(benchmark::kMillisecond)->MinTime(2.0);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const double floor = reporter.times["Floor" + suffix];
        const double build = reporter.times["BuildProcessList" + suffix];
        std::printf("ratio BuildProcessList/Floor at %d extra processes: %.2f (goal <= 1.30)\n\n",
                    extra, floor > 0 ? build / floor : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
