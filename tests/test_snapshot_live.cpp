// The snapshot and process ending on the real system, with processes the tests start.
#include "snapshot/ProcessTools.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const ProcessRecord* Find(const ProcessSnapshot& snapshot, DWORD id) {
    for (DWORD i = 0; i < snapshot.nCount; ++i)
        if (snapshot.pRecords[i].dwProcessId == id)
            return &snapshot.pRecords[i];
    return nullptr;
}

// Starts at 1 because index 0 is the executable itself; only the files loaded after it count.
bool HasFile(const ProcessRecord& record, const std::string& path) {
    for (DWORD i = 1; i < record.nModuleCount; ++i)
        if (record.pModules[i].strPath == path.c_str())
            return true;
    return false;
}

TEST(SnapshotLive, TestProgramWithItsLibraryThenEnded) {
    ChildProcess child({TestProgramPath()});
    // The child may not have loaded its library yet when the constructor returns; a snapshot taken
    // too early would miss it.
    ASSERT_TRUE(child.WaitForMapping("libkovalin_testlib.so"));

    ProcessSnapshot snapshot;
    ASSERT_EQ(CProcessTools().BuildProcessList(snapshot), 0);
    const ProcessRecord* record = Find(snapshot, child.pid());
    ASSERT_NE(record, nullptr);
    ASSERT_GE(record->nModuleCount, 2u);
    EXPECT_EQ(record->strPath, TestProgramPath().c_str());
    EXPECT_EQ(record->strName, "kovalin_testprog");
    EXPECT_TRUE(HasFile(*record, TestLibraryPath()));
    EXPECT_EQ(Find(snapshot, getpid())->strName, "kovalin_tests");

    EXPECT_EQ(CProcessTools().TerminateProcessById(child.pid()), 0);
    // The wait status shows how the child ended: SIGKILL as the ending signal ties its end to the
    // call above, not to an exit of its own.
    const int status = child.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST(SnapshotLive, EndingAProcessThatIsGone) {
    pid_t gone;
    {
        ChildProcess child({TestProgramPath()});
        gone = child.pid();
    } // killed and reaped: the id names no process now
    EXPECT_EQ(CProcessTools().TerminateProcessById(gone), -2);
    // Id 0 must be refused as well: kill() would take it as the caller's whole process group.
    EXPECT_EQ(CProcessTools().TerminateProcessById(0), -2);
}

// A caller without privileges sees root's processes but not their files, and may not end
// them.
TEST(SnapshotLive, UnprivilegedCallerAndRootsProcesses) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to drop to another user";
    ChildProcess rootChild({TestProgramPath()});
    ASSERT_TRUE(rootChild.WaitForMapping("libkovalin_testlib.so"));
    // Dropping root cannot be undone, so a forked probe does it and reports through its exit code,
    // while this process keeps its rights.
    const pid_t probe = fork();
    ASSERT_GE(probe, 0);
    if (probe == 0) {
        // The group goes first: once the user id is no longer root, changing the group would be
        // refused.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(10);
        // Each failed check sets its own bit, so one code can report several: 5 means that checks
        // 1 and 4 both failed.
        int code = 0;
        if (CProcessTools().TerminateProcessById(rootChild.pid()) != -2)
            code |= 1;
        ProcessSnapshot snapshot;
        CProcessTools().BuildProcessList(snapshot);
        const ProcessRecord* record = Find(snapshot, rootChild.pid());
        if (!record)
            code |= 2;
        else if (record->nModuleCount != 0 || !record->strName.IsEmpty())
            code |= 4;
        // The probe must still see its own files; otherwise an empty record for root's process
        // could just mean that nothing was readable.
        const ProcessRecord* self = Find(snapshot, getpid());
        if (!self || self->nModuleCount == 0)
            code |= 8;
        // _exit skips destructors, so the probe's copy of rootChild does not try to end the real
        // child.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(probe, &status, 0), probe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: could end root's process, 2: root's process missing, 4: root's files visible, "
           "8: own process not listed";
    EXPECT_TRUE(rootChild.Running());
    // Signal 0 delivers nothing and only checks that the process exists and may be signalled.
    EXPECT_EQ(kill(rootChild.pid(), 0), 0);
}

// Processes that start and end while snapshots are taken must only ever look absent or
// complete.
TEST(SnapshotLive, ChurningProcesses) {
    const pid_t spawner = fork();
    ASSERT_GE(spawner, 0);
    if (spawner == 0) {
        for (int i = 0; i < 400; ++i) {
            const pid_t p = fork();
            if (p == 0) {
                // Odd rounds replace the program, so a snapshot can catch a process while its
                // executable and maps change; even rounds end at once.
                if (i % 2)
                    execl("/bin/true", "true", static_cast<char*>(nullptr));
                _exit(0);
            }
            // Reaping only every eighth round leaves ended children as zombies in between, for the
            // snapshots to meet.
            if (p > 0 && i % 8 == 7)
                while (waitpid(-1, nullptr, WNOHANG) > 0) {
                }
        }
        while (wait(nullptr) > 0) {
        }
        _exit(0);
    }
    int snapshots = 0;
    for (;;) {
        ProcessSnapshot snapshot;
        ASSERT_EQ(CProcessTools().BuildProcessList(snapshot), 0);
        ++snapshots;
        for (DWORD i = 0; i < snapshot.nCount; ++i) {
            const ProcessRecord& r = snapshot.pRecords[i];
            // A complete record has files and an array, with its path equal to the first file; an
            // unreadable one has neither. A mixture would mean that a process changed halfway
            // through being read.
            ASSERT_EQ(r.nModuleCount == 0, r.pModules == nullptr);
            if (r.nModuleCount > 0) {
                ASSERT_EQ(r.strPath, r.pModules[0].strPath);
            }
        }
        // WNOHANG gives 0 while the spawner still runs, so snapshots go on until it ends. Checking
        // after the snapshot ensures that at least one is taken.
        if (waitpid(spawner, nullptr, WNOHANG) == spawner)
            break;
    }
    EXPECT_GT(snapshots, 0);
}

} // namespace
