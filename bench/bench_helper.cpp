// A refresh through the privileged helper (the window's snapshot, every process read by the
// helper and streamed to the window) against the same refresh read here as root, at the
// machine's population and with 1,000 more processes. Goal: within 1.3 times. Run as root: the
// helper runs as this process's user, as pkexec would run it as root. As a window keeps its
// helper, one helper answers every refresh of a population, in a copy of this process that
// refreshes when asked.
#include "Crowd.h"
#include "platform/PrivilegedHelper.h"
#include "snapshot/ProcessTools.h"
#include "tests/support/RunningHelper.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts kovalin-helper on a socket pair and lets the window's client use it.
void StartHelper() {
    RunningHelper helper;
    if (!helper.Connect())
        throw std::runtime_error("the helper did not start");
}

// One refresh read in this process (through its helper, when one runs).
double RefreshHere() {
    const auto t0 = std::chrono::steady_clock::now();
    ProcessSnapshot snapshot;
    CProcessTools().BuildProcessList(snapshot);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A copy of this process that has started a helper and refreshes through it when asked,
// answering how long it took.
class HelpedWindow {
public:
    HelpedWindow() {
        int ask[2], answer[2];
        if (pipe2(ask, O_CLOEXEC) != 0 || pipe2(answer, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipes");
        m_pid = fork();
        if (m_pid == 0) {
            close(ask[1]);
            close(answer[0]);
            try {
                StartHelper();
            } catch (const std::exception&) {
                _exit(1); // the parent says so; the crowd is its to end
            }
            char c = 0;
            for (double seconds = 0; write(answer[1], &seconds, sizeof seconds) == sizeof seconds &&
                                     read(ask[0], &c, 1) == 1;)
                seconds = RefreshHere();
            StopPrivilegedHelper();
            _exit(0);
        }
        close(ask[0]);
        close(answer[1]);
        m_ask = ask[1];
        m_answer = answer[0];
        double ready = 0;
        if (m_pid < 0 || read(m_answer, &ready, sizeof ready) != sizeof ready)
            throw std::runtime_error("the helper did not start");
    }
    ~HelpedWindow() {
        close(m_ask);
        close(m_answer);
        waitpid(m_pid, nullptr, 0);
    }
    HelpedWindow(const HelpedWindow&) = delete;
    HelpedWindow& operator=(const HelpedWindow&) = delete;
    double Refresh() {
        double seconds = 0;
        if (write(m_ask, "r", 1) != 1 || read(m_answer, &seconds, sizeof seconds) != sizeof seconds)
            throw std::runtime_error("the refreshing copy has gone");
        return seconds;
    }

private:
    pid_t m_pid = -1;
    int m_ask = -1;
    int m_answer = -1;
};

// Alternating runs of each, so that the machine's other load falls on both alike.
void Compare(int extra) {
    HelpedWindow window;
    window.Refresh(); // the helper's first answer, as a window's first refresh: not counted
    std::vector<double> direct, helped;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline || direct.size() < 40) {
        direct.push_back(RefreshHere());
        helped.push_back(window.Refresh());
    }
    std::sort(direct.begin(), direct.end());
    std::sort(helped.begin(), helped.end());
    const auto median = [](const std::vector<double>& v) { return v[v.size() / 2]; };
    std::printf("%d extra processes, %zu alternating refreshes of each, best (median) in ms: "
                "as root %.2f (%.2f), through the helper %.2f (%.2f); ratio of the best %.2f, of "
                "the medians %.2f (goal <= 1.30)\n",
                extra, direct.size(), direct.front() * 1e3, median(direct) * 1e3,
                helped.front() * 1e3, median(helped) * 1e3, helped.front() / direct.front(),
                median(helped) / median(direct));
}

int Run(int /*argc*/, char** /*argv*/) {
    if (geteuid() != 0)
        throw std::runtime_error("run as root: the helper reads every process");
    for (const int extra : {0, 1000}) {
        Crowd crowd(KOVALIN_TESTPROG_PATH, extra);
        Compare(extra);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) { return RunBenchmark("bench_helper", Run, argc, argv); }
