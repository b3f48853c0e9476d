// BuildProcessList against the floor of the same work: opening each process, reading its
// executable link and its whole maps, and keeping nothing. A second floor also reads each
// process's stat, where the snapshot finds the start time.
#include "Crowd.h"
#include "Floor.h"
#include "snapshot/ProcessTools.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <utility>
#include <vector>

#include <fcntl.h>

namespace {

void Floor(benchmark::State& state) {
    for (auto _ : state)
        FloorOnce(false);
}

void FloorWithStartTimes(benchmark::State& state) {
    for (auto _ : state)
        FloorOnce(true);
}

// The three in turns, so that all see the same machine: what else runs on it moves them all.
// The snapshot's ratio to each floor.
std::pair<double, double> InterleavedRatios() {
    std::vector<double> floor, floorWithStat, build;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (std::chrono::steady_clock::now() < deadline || floor.size() < 20) {
        auto t0 = std::chrono::steady_clock::now();
        FloorOnce(false);
        auto t1 = std::chrono::steady_clock::now();
        FloorOnce(true);
        auto t2 = std::chrono::steady_clock::now();
        {
            ProcessSnapshot snapshot;
            CProcessTools().BuildProcessList(snapshot);
        }
        auto t3 = std::chrono::steady_clock::now();
        floor.push_back(std::chrono::duration<double>(t1 - t0).count());
        floorWithStat.push_back(std::chrono::duration<double>(t2 - t1).count());
        build.push_back(std::chrono::duration<double>(t3 - t2).count());
    }
    auto median = [](std::vector<double>& v) {
        const auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
        std::nth_element(v.begin(), middle, v.end());
        return v[v.size() / 2];
    };
    const double f = median(floor), fs = median(floorWithStat), b = median(build);
    std::printf("interleaved medians: floor %.3f ms, floor with start times %.3f ms, "
                "BuildProcessList %.3f ms\n",
                f * 1e3, fs * 1e3, b * 1e3);
    return {b / f, b / fs};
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

namespace {

int Run(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    for (int extra : {0, 1000}) {
        Crowd crowd(KOVALIN_TESTPROG_PATH, extra);
        const std::string suffix = "/extra:" + std::to_string(extra);
        benchmark::ClearRegisteredBenchmarks();
        benchmark::RegisterBenchmark(("Floor" + suffix).c_str(), Floor)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
        benchmark::RegisterBenchmark(("FloorWithStartTimes" + suffix).c_str(), FloorWithStartTimes)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
        benchmark::RegisterBenchmark(("BuildProcessList" + suffix).c_str(), BuildProcessList)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const auto [ratio, ratioWithStat] = InterleavedRatios();
        std::printf("ratio BuildProcessList/Floor at %d extra processes: %.2f (goal <= 1.30); "
                    "against the floor with start times: %.2f\n\n",
                    extra, ratio, ratioWithStat);
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv) { return RunBenchmark("bench_snapshot", Run, argc, argv); }
