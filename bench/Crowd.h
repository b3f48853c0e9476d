// A crowded system for benchmarks: n extra copies of the test program, started together and
// ended together (one process group).
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h> // environ

inline int CountProcesses() {
    int n = 0;
    if (DIR* dir = opendir("/proc")) {
        while (const dirent* e = readdir(dir))
            n += (e->d_name[0] >= '1' && e->d_name[0] <= '9');
        closedir(dir);
    }
    return n;
}

class Crowd {
public:
    Crowd(const char* program, int extra) {
        if (extra <= 0)
            return;
        m_before = CountProcesses();
        const int before = m_before;
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        std::string count = std::to_string(extra);
        char* argv[] = {const_cast<char*>(program), count.data(), nullptr};
        if (posix_spawn(&m_leader, program, nullptr, &attr, argv, environ) != 0)
            throw std::runtime_error("cannot start the test program");
        posix_spawnattr_destroy(&attr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (CountProcesses() < before + extra + 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Give the copies time to finish loading, so every one has its library mapped.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // Returns once the crowd is gone from /proc, so that what is measured next does not
    // share the machine with its last moments.
    ~Crowd() {
        if (m_leader <= 0)
            return;
        kill(-m_leader, SIGKILL);
        waitpid(m_leader, nullptr, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (CountProcesses() > m_before + 5 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;

private:
    pid_t m_leader = -1;
    int m_before = 0;
};

// A benchmark's main: a crowd or a process that could not be started ends it with a message
// instead of an uncaught exception.
template <class Run> int RunBenchmark(const char* pszName, Run run, int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", pszName, e.what());
        return 1;
    }
}
