// The work runs on a thread of its own from the start: a snapshot waits mostly on the system's
// answers (/proc's pages, made as they are read), the window's making on its own.
#include "framework/StartupTask.h"

#include <future>
#include <system_error>
#include <utility>

CStartupTask::CStartupTask(std::function<void()> work) : m_work(std::move(work)) {
    try {
        m_thread = std::thread([this] {
            try {
                m_work();
                m_done.set_value();
            } catch (...) { // the caller's to handle, at Join
                m_done.set_exception(std::current_exception());
            }
        });
    } catch (const std::system_error&) { // no thread to be had: the work runs at Join
    }
}

CStartupTask::~CStartupTask() {
    if (m_thread.joinable())
        m_thread.join();
}

void CStartupTask::Join() {
    if (!m_thread.joinable()) {
        if (auto work = std::exchange(m_work, nullptr))
            work();
        return;
    }
    // The work's end, not the thread's: on Windows a thread's end waits its turn at the DLLs'
    // loader.
    if (std::future<void> done = std::exchange(m_result, {}); done.valid())
        done.get();
}
