// The snapshot (CProcessTools::BuildProcessList) against a loop of the same process-status
// calls that keeps nothing: every process opened, its modules listed, each module's path read.
// Taken in turns (what else runs on the machine slows both alike); best and median of each.
//   bench_snapshot [CROWD]  (CROWD: test programs to start first, for more processes)
#include "ProcessStatusCalls.h"
#include "snapshot/ProcessTools.h"

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Starts `count` copies of the test program that sits beside this one, all ending when this
// program ends (they are in one job that ends with its last handle).
HANDLE StartCrowd(int count) {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring program = self;
    program = program.substr(0, program.rfind(L'\\') + 1) + L"kovalin_testprog.exe";
    for (int i = 0; i < count; ++i) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (CreateProcessW(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &process)) {
            AssignProcessToJobObject(job, process.hProcess);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    Sleep(1000); // until they have loaded their library
    return job;
}

void Snapshot() {
    ProcessSnapshot snapshot;
    CProcessTools().BuildProcessList(snapshot);
}

struct Timed {
    const char* name;
    void (*run)();
    std::vector<double> ms;
};

} // namespace

int main(int argc, char** argv) {
    const HANDLE crowd = StartCrowd(argc > 1 ? std::atoi(argv[1]) : 0);
    {
        ProcessSnapshot snapshot;
        CProcessTools().BuildProcessList(snapshot);
        DWORD modules = 0;
        for (DWORD i = 0; i < snapshot.nCount; ++i)
            modules += snapshot.pRecords[i].nModuleCount;
        std::printf("%lu processes, %lu loaded files\n",
                    static_cast<unsigned long>(snapshot.nCount),
                    static_cast<unsigned long>(modules));
    }
    Timed timed[] = {{"loop", [] { ProcessStatusCalls(); }, {}}, {"snapshot", Snapshot, {}}};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline || timed[0].ms.size() < 30) {
        for (Timed& t : timed) {
            const auto start = std::chrono::steady_clock::now();
            t.run();
            t.ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
    }
    for (Timed& t : timed) {
        std::ranges::sort(t.ms);
        std::printf("%-20s best %8.3f ms  median %8.3f ms  (%zu runs)\n", t.name, t.ms.front(),
                    t.ms[t.ms.size() / 2], t.ms.size());
    }
    std::printf("snapshot / loop: best %.2fx, median %.2fx (goal: 1.1x)\n",
                timed[1].ms.front() / timed[0].ms.front(),
                timed[1].ms[timed[1].ms.size() / 2] / timed[0].ms[timed[0].ms.size() / 2]);
    CloseHandle(crowd);
    return 0;
}
