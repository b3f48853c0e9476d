// The start's early work: what it makes, or what it threw, is there once it is joined.
#include "framework/StartupTask.h"

#include <gtest/gtest.h>

#include <stdexcept>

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
