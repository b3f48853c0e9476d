// Work the program begins before its window is made, and takes where it needs what it made.
#pragma once

#include <functional>
#include <future>
#include <thread>

class CStartupTask {
public:
    // The work runs on a thread of its own while the window is made: a snapshot waits mostly
    // on the system's answers, and the window's making on its own. Where no thread is to be
    // had, it runs where it is joined.
    explicit CStartupTask(std::function<void()> work);
    CStartupTask(const CStartupTask&) = delete;
    CStartupTask& operator=(const CStartupTask&) = delete;
    // Work begun is waited for: it never outlives what it writes to.
    ~CStartupTask();

    // Returns once the work is done; what it threw is thrown here. Later calls return at once.
    void Join();

private:
    std::function<void()> m_work;
    // Where the work has a thread of its own: the thread and the work's end (done or thrown),
    // which goes only after the thread is joined.
    std::thread m_thread;
    std::promise<void> m_done;
    std::future<void> m_result = m_done.get_future();
};
