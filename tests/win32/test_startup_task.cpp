// On Windows the start's early work runs while the window is made: on a thread of its own,
// without waiting to be joined.
#include "framework/StartupTask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

TEST(StartupTask, RunsOnAThreadOfItsOwnBeforeItIsJoined) {
    std::promise<std::thread::id> ran;
    std::future<std::thread::id> ranOn = ran.get_future();
    CStartupTask task([&ran] { ran.set_value(std::this_thread::get_id()); });
    ASSERT_EQ(ranOn.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_NE(ranOn.get(), std::this_thread::get_id());
    task.Join();
}
