// The unit a process runs in, from its cgroup: the lines the kernel writes for a system
// service, a user's session and service, containers and none, on a machine with the unified
// hierarchy alone and with both; and a live process moved into a cgroup the test makes.
#include "platform/linux/Cgroups.h"
#include "snapshot/ProcessTools.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/TestService.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ProcessUnit, FromTheCgroupItRunsIn) {
    const struct {
        const char* cgroup;
        const char* kind;
        const char* path; // ProcessUnit::Path()
        unsigned user;
        const char* container;
    } rows[] = {
        {"0::/system.slice/nginx.service\n", "service", "nginx.service", 0, ""},
        {"0::/system.slice/system-getty.slice/getty@tty1.service\n", "service",
         "getty@tty1.service", 0, ""},
        {"0::/init.scope\n", "service", "init.scope", 0, ""},
        {"0::/user.slice/user-1000.slice/session-3.scope\n", "session",
         "user-1000.slice/session-3.scope", 1000, ""},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/pipewire.service\n",
         "user-service", "user@1000.service/pipewire.service", 1000, ""},
        {"0::/user.slice/user-1000.slice/user@1000.service/init.scope\n", "service",
         "user@1000.service", 0, ""},
        {"0::/system.slice/docker-0123abcd.scope\n", "container", "docker-0123abcd.scope", 0,
         "0123abcd"},
        {"0::/machine.slice/machine-web\\x2d1.scope/system.slice/nginx.service\n", "container",
         "machine-web\\x2d1.scope", 0, "web-1"},
        {"0::/kubepods.slice/kubepods-burstable.slice/kubepods-burstable-pod1.slice/"
         "cri-containerd-beef.scope\n",
         "container", "cri-containerd-beef.scope", 0, "beef"},
        {"0::/user.slice/user-1000.slice/user@1000.service/user.slice/libpod-cafe.scope\n",
         "container", "libpod-cafe.scope", 0, "cafe"},
        {"0::/docker/0123abcd\n", "container", "docker/0123abcd", 0, "0123abcd"},
        {"0::/\n", "none", "", 0, ""},
        {"", "none", "", 0, ""},
        // Both hierarchies: the unified line where it names a unit, else systemd's own.
        {"12:name=systemd:/system.slice/cron.service\n4:memory:/x\n0::/\n", "service",
         "cron.service", 0, ""},
        {"1:name=systemd:/system.slice/cron.service\n0::/system.slice/ssh.service\n", "service",
         "ssh.service", 0, ""},
        {"3:cpu:/system.slice/cron.service\n", "none", "", 0, ""},
    };
    for (const auto& row : rows) {
        ProcessUnit unit;
        ParseCgroupUnit(row.cgroup, unit);
        EXPECT_STREQ(unit.KindName(), row.kind) << row.cgroup;
        EXPECT_EQ(unit.Path(), row.path) << row.cgroup;
        EXPECT_EQ(unit.dwUserId, row.user) << row.cgroup;
        EXPECT_EQ(unit.strContainer, row.container) << row.cgroup;
    }
}

// The unit is read from the process's own cgroup file, as the process tree has it.
TEST(ProcessUnit, OfAProcessInTheTree) {
    FixtureTree tree;
    tree.AddProcess(7, "/usr/sbin/nginx", ExecLine(0x1000, "/usr/sbin/nginx").c_str());
    tree.AddFile(7, "cgroup", "0::/system.slice/nginx.service\n");
    tree.AddProcess(8, "/usr/bin/app", ExecLine(0x1000, "/usr/bin/app").c_str());
    ProcessSnapshot snapshot;
    ASSERT_EQ(CProcessTools().BuildProcessList(snapshot), 0);
    ProcessUnit unit;
    EXPECT_TRUE(CProcessTools().GetProcessUnit(*snapshot.Find(7), unit));
    EXPECT_EQ(unit.Path(), "nginx.service");
    EXPECT_FALSE(CProcessTools().GetProcessUnit(*snapshot.Find(8), unit)) << "no cgroup file";
    EXPECT_EQ(unit.kind, UnitKind::None);
}

// A live process moved into a service's cgroup that the test makes, in whichever hierarchy
// the machine lets it write: it runs in that service.
TEST(ProcessUnit, OfALiveProcessMovedIntoAService) {
    // Made before the child, so that the child is gone before the cgroup is removed.
    const TestService service;
    if (!service.WhyNot().empty())
        GTEST_SKIP() << service.WhyNot();
    ChildProcess child({TestProgramPath()});
    ASSERT_TRUE(child.WaitForMapping("libkovalin_testlib.so"));
    ASSERT_TRUE(service.Move(child.pid()));
    ProcessRecord record;
    record.dwProcessId = static_cast<DWORD>(child.pid());
    ProcessUnit unit;
    ASSERT_TRUE(CProcessTools().GetProcessUnit(record, unit));
    EXPECT_STREQ(unit.KindName(), "service");
    EXPECT_EQ(unit.Path(), service.Name().c_str());
}

} // namespace
