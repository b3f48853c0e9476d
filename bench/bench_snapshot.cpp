// BuildProcessList against the floor of the same work: opening each process, reading its
// executable link, and reading and parsing the maps of each that has one, keeping nothing
// (Floor.h). The window's snapshot also reads the start time of each process with files: it
// is set against a floor that reads their stat too. Then the peak memory of a snapshot beside
// a process whose maps file runs to megabytes.
#include "Crowd.h"
#include "Floor.h"
#include "ProcStatus.h"
#include "snapshot/ProcessTools.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

void Floor(benchmark::State& state) {
    for (auto _ : state)
        FloorOnce(false);
}

void FloorWithStartTimes(benchmark::State& state) {
    for (auto _ : state)
        FloorOnce(true);
}

// What finding a process whose main thread has exited would cost if every process without an
// executable paid it: one stat of its task folder, whose link count says whether it has
// another thread. A zombie pays it; the kernel threads are spared it (the listing reads
// kthreadd's children once).
void ThreadCheckOfProcessesWithoutExecutable(benchmark::State& state) {
    std::vector<int> folders;
    if (DIR* dir = opendir("/proc")) {
        while (const dirent* e = readdir(dir)) {
            if (e->d_name[0] < '1' || e->d_name[0] > '9')
                continue;
            const int fd = open(("/proc/" + std::string(e->d_name)).c_str(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            char target;
            if (fd >= 0 && readlinkat(fd, "exe", &target, 1) < 0 && errno == ENOENT)
                folders.push_back(fd);
            else if (fd >= 0)
                close(fd);
        }
        closedir(dir);
    }
    for (auto _ : state) {
        for (int fd : folders) {
            struct stat task {};
            KeepResult(fstatat(fd, "task", &task, 0));
        }
    }
    for (int fd : folders)
        close(fd);
    state.counters["processes"] = static_cast<double>(folders.size());
}

// The four in turns, many times, so that all see the same machine: what else runs on it moves
// them all, and about one run in three is slower throughout. Each is taken at its best run.
void InterleavedRatios(int extra) {
    enum { kFloor, kFloorWithStat, kSnapshot, kSnapshotWithStartTimes, kKinds };
    std::vector<double> times[kKinds];
    const auto timed = [&](int kind, auto&& work) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        times[kind].push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline || times[kFloor].size() < 60) {
        timed(kFloor, [] { FloorOnce(false); });
        timed(kSnapshot, [] {
            ProcessSnapshot snapshot;
            CProcessTools().BuildProcessList(snapshot, FALSE);
        });
        timed(kFloorWithStat, [] { FloorOnce(true); });
        timed(kSnapshotWithStartTimes, [] {
            ProcessSnapshot snapshot;
            CProcessTools().BuildProcessList(snapshot);
        });
    }
    double best[kKinds], median[kKinds];
    for (int kind = 0; kind < kKinds; ++kind) {
        std::vector<double>& v = times[kind];
        std::sort(v.begin(), v.end());
        best[kind] = v.front();
        median[kind] = v[v.size() / 2];
    }
    std::printf("%zu alternating runs of each, best (median) in ms: floor %.2f (%.2f), "
                "BuildProcessList without start times %.2f (%.2f); floor with stat %.2f (%.2f), "
                "BuildProcessList %.2f (%.2f)\n",
                times[kFloor].size(), best[kFloor] * 1e3, median[kFloor] * 1e3,
                best[kSnapshot] * 1e3, median[kSnapshot] * 1e3, best[kFloorWithStat] * 1e3,
                median[kFloorWithStat] * 1e3, best[kSnapshotWithStartTimes] * 1e3,
                median[kSnapshotWithStartTimes] * 1e3);
    std::printf("ratio at %d extra processes, best runs (goal <= 1.10): without start times "
                "%.2f the floor; with them %.2f the floor with stat (%.2f the floor without)\n\n",
                extra, best[kSnapshot] / best[kFloor],
                best[kSnapshotWithStartTimes] / best[kFloorWithStat],
                best[kSnapshotWithStartTimes] / best[kFloor]);
}

void BuildProcessList(benchmark::State& state) {
    const BOOL bStartTimes = state.range(0) != 0;
    DWORD modules = 0, processes = 0;
    std::size_t heap = 0;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        ProcessSnapshot snapshot;
        CProcessTools().BuildProcessList(snapshot, bStartTimes);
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

// The memory a snapshot takes at its peak beyond what the program held before it, and what it
// leaves held after, in kB: the peak resident set is reset (clear_refs) before it and read
// after. (A child's peak as wait4 reports it would count this program's own: exec keeps the
// peak of the memory it replaces.)
std::pair<long, long> SnapshotKilobytes() {
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKilobytes("self", "VmRSS:");
    {
        ProcessSnapshot snapshot;
        CProcessTools().BuildProcessList(snapshot);
    }
    return {StatusKilobytes("self", "VmHWM:") - before, StatusKilobytes("self", "VmRSS:") - before};
}

// A process with 3,000 executable mappings of one file under a path of 3,500 bytes: a maps
// file of some 11 MB, gone with the scope.
class ManyMappings {
public:
    ManyMappings() {
        std::string pattern = std::filesystem::temp_directory_path() / "kovalin-bench-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_base = pattern;
        std::string folder = m_base;
        for (char c = 'a'; folder.size() < 3500; ++c)
            folder += "/" + std::string(200, c);
        std::filesystem::create_directories(folder);
        const std::string file = folder + "/libmany.so";
        std::ofstream(file) << std::string(4096, 'm');
        std::string program = KOVALIN_TESTPROG_PATH, repeat = "--repeat", times = "3000";
        std::string path = file;
        char* argv[] = {program.data(), repeat.data(), times.data(), path.data(), nullptr};
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv, environ) != 0)
            throw std::runtime_error("cannot start the test program");
        const std::string maps = "/proc/" + std::to_string(m_pid) + "/maps";
        for (int i = 0; i < 500 && m_bytes < (10u << 20); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::ifstream in(maps, std::ios::binary);
            m_bytes = std::string(std::istreambuf_iterator<char>(in), {}).size();
        }
    }
    ~ManyMappings() {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        std::error_code ignored;
        std::filesystem::remove_all(m_base, ignored);
    }
    ManyMappings(const ManyMappings&) = delete;
    ManyMappings& operator=(const ManyMappings&) = delete;
    std::size_t MapsBytes() const { return m_bytes; }

private:
    std::string m_base;
    pid_t m_pid = -1;
    std::size_t m_bytes = 0;
};

// A snapshot's memory does not grow with one process's maps file, nor stays grown: with and
// without such a process, the most of a few snapshots each (memory that stays after the
// first would not show in the later ones). The kernel counts resident memory in steps: a few
// hundred kB either way is no change.
void PeakMemory() {
    const auto most = [] {
        std::pair<long, long> most{0, 0};
        for (int run = 0; run < 5; ++run) {
            const auto [peak, kept] = SnapshotKilobytes();
            most = {std::max(most.first, peak), std::max(most.second, kept)};
        }
        return most;
    };
    const auto [without, keptWithout] = most();
    ManyMappings many;
    const auto [with, keptWith] = most();
    std::printf("a snapshot's peak memory beyond the program's: %ld kB; beside a process whose "
                "maps file is %.1f MB: %ld kB (goal: under 1 MB more); kept after it: %ld kB "
                "and %ld kB\n",
                without, static_cast<double>(many.MapsBytes()) / 1048576.0, with, keptWithout,
                keptWith);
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
        benchmark::RegisterBenchmark(("ThreadCheckOfProcessesWithoutExecutable" + suffix).c_str(),
                                     ThreadCheckOfProcessesWithoutExecutable)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BuildProcessList" + suffix).c_str(), BuildProcessList)
            ->ArgName("start_times")
            ->Arg(0)
            ->Arg(1)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        InterleavedRatios(extra);
    }
    PeakMemory();
    benchmark::Shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv) { return RunBenchmark("bench_snapshot", Run, argc, argv); }
