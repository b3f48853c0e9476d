// BuildProcessList against the floor of the same work: opening each process, reading its
// executable link and its whole maps, and keeping nothing.
#include "Crowd.h"
#include "snapshot/ProcessTools.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <vector>

#include <fcntl.h>

namespace {

void FloorOnce() {
    char link[PATH_MAX];
    static char buffer[1 << 16];
    {
        DIR* dir = opendir("/proc");
        while (const dirent* e = readdir(dir)) {
            if (e->d_name[0] < '1' || e->d_name[0] > '9')
                continue;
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

void Floor(benchmark::State& state) {
    for (auto _ : state)
        FloorOnce();
}

// The two in turns, so that both see the same machine: what else runs on it moves both.
double InterleavedRatio() {
    std::vector<double> floor, build;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (std::chrono::steady_clock::now() < deadline || floor.size() < 20) {
        auto t0 = std::chrono::steady_clock::now();
        FloorOnce();
        auto t1 = std::chrono::steady_clock::now();
        {
            ProcessSnapshot snapshot;
            CProcessTools().BuildProcessList(snapshot);
        }
        auto t2 = std::chrono::steady_clock::now();
        floor.push_back(std::chrono::duration<double>(t1 - t0).count());
        build.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const double f = median(floor), b = median(build);
    std::printf("interleaved medians: floor %.3f ms, BuildProcessList %.3f ms\n", f * 1e3, b * 1e3);
    return b / f;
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

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    for (int extra : {0, 1000}) {
        Crowd crowd(KOVALIN_TESTPROG_PATH, extra);
        const std::string suffix = "/extra:" + std::to_string(extra);
        benchmark::ClearRegisteredBenchmarks();
        benchmark::RegisterBenchmark(("Floor" + suffix).c_str(), Floor)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
        benchmark::RegisterBenchmark(("BuildProcessList" + suffix).c_str(), BuildProcessList)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        std::printf("ratio BuildProcessList/Floor at %d extra processes: %.2f (goal <= 1.30)\n\n",
                    extra, InterleavedRatio());
    }
    benchmark::Shutdown();
    return 0;
}
