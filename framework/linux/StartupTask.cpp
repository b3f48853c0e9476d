// On Linux the work waits for its join and runs there: the window's start is the toolkit's,
// and the snapshot keeps the place in it that it has always had.
#include "framework/StartupTask.h"

#include <utility>

CStartupTask::CStartupTask(std::function<void()> work) : m_work(std::move(work)) {}

CStartupTask::~CStartupTask() = default;

void CStartupTask::Join() {
    if (auto work = std::exchange(m_work, nullptr))
        work();
}
