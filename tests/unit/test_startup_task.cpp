// The start's early work runs while the window is made, on a thread of its own, without
// waiting to be joined; what it makes, or what it threw, is there once it is joined.
#include "framework/StartupTask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

TEST(StartupTask, JoinGivesTheWorkOnceAndItsException) {
    int runs = 0;
    CStartupTask task([&runs] { ++runs; });
    task.Join();
    EXPECT_EQ(runs, 1);
    task.Join(); // done already: not again
    EXPECT_EQ(runs, 1);

    CStartupTask failing([] { throw std::runtime_error("no snapshot"); });
    EXPECT_THROW(failing.Join(), std::runtime_error);
    EXPECT_NO_THROW(failing.Join());
}

TEST(StartupTask, RunsOnAThreadOfItsOwnBeforeItIsJoined) {
    std::promise<std::thread::id> ran;
    std::future<std::thread::id> ranOn = ran.get_future();
    CStartupTask task([&ran] { ran.set_value(std::this_thread::get_id()); });
    ASSERT_EQ(ranOn.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_NE(ranOn.get(), std::this_thread::get_id());
    task.Join();
}

TEST(StartupTask, WorkNeverJoinedEndsBeforeWhatItWritesTo) {
    int written = 0;
    {
        CStartupTask task([&written] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            written = 1;
        });
    }
    EXPECT_EQ(written, 1);
}
