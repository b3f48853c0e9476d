// The snapshot and process ending on the real system, with processes the tests start.
#include "platform/FileIdentity.h"
#include "platform/ProcessStatus.h"
#include "platform/linux/ProcMaps.h"
#include "platform/linux/ProcessFiles.h"
#include "snapshot/ProcessTools.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/FixtureTree.h"

#include <gtest/gtest.h>

#include <memory>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/sched.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::set<DWORD> ListedIds() {
    std::set<DWORD> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (std::all_of(name.begin(), name.end(), ::isdigit))
            ids.insert(static_cast<DWORD>(std::stoul(name)));
    }
    return ids;
}

// Takes a snapshot into `snapshot` and gives the record of process `pid` in it, or null.
const ProcessRecord* SnapshotRecord(ProcessSnapshot& snapshot, pid_t pid) {
    if (CProcessTools().BuildProcessList(snapshot) != 0)
        return nullptr;
    return snapshot.Find(static_cast<DWORD>(pid));
}

bool HasFile(const ProcessRecord& record, const std::string& path) {
    for (DWORD i = 1; i < record.nModuleCount; ++i)
        if (record.pModules[i].strPath == path.c_str())
            return true;
    return false;
}

TEST(SnapshotLive, TestProgramWithItsLibraryThenEnded) {
    ChildProcess child({TestProgramPath()});
    ASSERT_TRUE(child.WaitForMapping("libkovalin_testlib.so"));

    ProcessSnapshot snapshot;
    ASSERT_EQ(CProcessTools().BuildProcessList(snapshot), 0);
    const ProcessRecord* record = snapshot.Find(child.pid());
    ASSERT_NE(record, nullptr);
    ASSERT_GE(record->nModuleCount, 2u);
    EXPECT_EQ(record->strPath, TestProgramPath().c_str());
    EXPECT_EQ(record->strName, "kovalin_testprog");
    EXPECT_TRUE(HasFile(*record, TestLibraryPath()));
    EXPECT_EQ(snapshot.Find(getpid())->strName, "kovalin_tests");

    EXPECT_EQ(CProcessTools().TerminateProcessById(child.pid()), 0);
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
    EXPECT_EQ(CProcessTools().TerminateProcessById(0), -2);
}

// A caller without privileges sees root's processes but not their files, and may not end
// them.
TEST(SnapshotLive, UnprivilegedCallerAndRootsProcesses) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to drop to another user";
    ChildProcess rootChild({TestProgramPath()});
    ASSERT_TRUE(rootChild.WaitForMapping("libkovalin_testlib.so"));
    const pid_t probe = fork();
    ASSERT_GE(probe, 0);
    if (probe == 0) {
        if (!BecomeNobody())
            _exit(10);
        int code = 0;
        if (CProcessTools().TerminateProcessById(rootChild.pid()) != -2)
            code |= 1;
        ProcessSnapshot snapshot;
        CProcessTools().BuildProcessList(snapshot);
        const ProcessRecord* record = snapshot.Find(rootChild.pid());
        if (!record)
            code |= 2;
        else if (record->nModuleCount != 0 || !record->strName.IsEmpty())
            code |= 4;
        const ProcessRecord* self = snapshot.Find(getpid());
        if (!self || self->nModuleCount == 0)
            code |= 8;
        // Root's processes are counted as not ours to read (this test's own at least).
        if (snapshot.nUnreadable < 2)
            code |= 16;
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(probe, &status, 0), probe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: could end root's process, 2: root's process missing, 4: root's files visible, "
           "8: own process not listed, 16: root's processes not counted as unreadable";
    EXPECT_TRUE(rootChild.Running());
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
                if (i % 2)
                    execl("/bin/true", "true", static_cast<char*>(nullptr));
                _exit(0);
            }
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
            ASSERT_EQ(r.nModuleCount == 0, r.pModules == nullptr);
            if (r.nModuleCount > 0) {
                ASSERT_EQ(r.strPath, r.pModules[0].strPath);
            }
        }
        if (waitpid(spawner, nullptr, WNOHANG) == spawner)
            break;
    }
    EXPECT_GT(snapshots, 0);
}

// More processes than the 1,024 ids a first buffer holds: every one is in the snapshot.
TEST(SnapshotLive, EveryProcessOfACrowd) {
    constexpr int kExtra = 1100;
    PrivateTestProgram copy;
    auto leader = std::make_unique<ChildProcess>(
        std::vector<std::string>{copy.program, std::to_string(kExtra)});
    const CString program(copy.program.c_str());
    const auto copiesIn = [&](const ProcessSnapshot& snapshot) {
        int n = 0;
        for (DWORD i = 0; i < snapshot.nCount; ++i)
            n += snapshot.pRecords[i].strPath == program;
        return n;
    };
    ASSERT_TRUE(WaitForProcessesOf(copy.program, kExtra + 1));
    // Each copy runs: the snapshot has them all, allowing for one caught in its exec.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const std::set<DWORD> before = ListedIds();
        ProcessSnapshot snapshot;
        ASSERT_EQ(CProcessTools().BuildProcessList(snapshot), 0);
        const std::set<DWORD> after = ListedIds();
        if (copiesIn(snapshot) < kExtra + 1) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << "the snapshot shows " << copiesIn(snapshot) << " of the " << kExtra + 1
                << " test programs, and " << snapshot.nCount << " processes in all";
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        ASSERT_GT(snapshot.nCount, static_cast<DWORD>(kExtra));
        std::set<DWORD> seen;
        for (DWORD i = 0; i < snapshot.nCount; ++i) {
            if (i > 0) {
                ASSERT_LT(snapshot.pRecords[i - 1].dwProcessId, snapshot.pRecords[i].dwProcessId);
            }
            seen.insert(snapshot.pRecords[i].dwProcessId);
        }
        // Whatever ran all along is there.
        for (DWORD id : before) {
            if (after.count(id)) {
                EXPECT_TRUE(seen.count(id)) << "process " << id << " is missing";
            }
        }
        break;
    }
    leader.reset(); // the crowd goes with it; the next test runs without it
    EXPECT_TRUE(WaitForProcessesOf(copy.program, 0));
}

namespace {

// Removes a tree that may lie deeper than a path can name, one folder at a time.
void RemoveTreeAt(int parent, const char* name) {
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        unlinkat(parent, name, 0);
        return;
    }
    DIR* dir = fdopendir(fd);
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.emplace_back(e->d_name);
    for (const std::string& child : names)
        RemoveTreeAt(dirfd(dir), child.c_str());
    closedir(dir);
    unlinkat(parent, name, AT_REMOVEDIR);
}

void CopyInto(int dir, const char* name, const std::string& source, mode_t mode) {
    const std::string bytes = ReadAll(source);
    const int fd = openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

} // namespace

// The kernel gives no link to an executable whose path is longer than a page: its row still
// shows the whole path, and its library's path is whole too.
TEST(SnapshotLive, PathsLongerThanAPage) {
    TempDir base;
    struct RemoveDeepTree {
        const std::string& base;
        ~RemoveDeepTree() {
            const int parent = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            RemoveTreeAt(parent, std::string(200, 'a').c_str());
            close(parent);
        }
    } removeDeepTree{base.path};
    int dir = open(base.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    std::string path = base.path;
    for (int level = 0; path.size() < 5000; ++level) {
        const std::string name(200, static_cast<char>('a' + level % 26));
        ASSERT_EQ(mkdirat(dir, name.c_str(), 0755), 0);
        const int next = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(dir);
        ASSERT_GE(next, 0);
        dir = next;
        path += "/" + name;
    }
    CopyInto(dir, "kovalin_testprog", TestProgramPath(), 0755);
    CopyInto(dir, "libdeep.so", TestLibraryPath(), 0644);
    {
        // Started from inside the tree: no path that long can be passed to exec. The loader
        // cannot find its own folder then, nor cope with a relative library path under so
        // long a working folder: the library it needs comes from the build, and the deep one
        // is mapped as the program's argument.
        const std::string libraries = TestLibraryPath().substr(0, TestLibraryPath().rfind('/'));
        ChildProcess child({"./kovalin_testprog", "./libdeep.so"}, [dir, &libraries] {
            return fchdir(dir) == 0 && setenv("LD_LIBRARY_PATH", libraries.c_str(), 1) == 0;
        });
        ASSERT_TRUE(child.WaitForMapping("/libdeep.so"));
        char link[64];
        ASSERT_EQ(
            readlink(("/proc/" + std::to_string(child.pid()) + "/exe").c_str(), link, sizeof link),
            -1);
        EXPECT_EQ(errno, ENAMETOOLONG);

        ProcessSnapshot snapshot;
        ASSERT_EQ(CProcessTools().BuildProcessList(snapshot), 0);
        const ProcessRecord* record = snapshot.Find(child.pid());
        ASSERT_NE(record, nullptr);
        ASSERT_GE(record->nModuleCount, 2u);
        EXPECT_EQ(record->strName, "kovalin_testprog");
        EXPECT_EQ(std::string(record->strPath), path + "/kovalin_testprog");
        EXPECT_TRUE(HasFile(*record, path + "/libdeep.so"));
        struct stat exe;
        ASSERT_EQ(fstatat(dir, "kovalin_testprog", &exe, 0), 0);
        EXPECT_EQ(record->pModules[0].mapping.ullInode, exe.st_ino);
    }
    close(dir);
}

// The kernel writes a newline in a path as the four bytes \012, so a name holding those four
// bytes reads the same in maps: each file gets its own name.
TEST(SnapshotLive, NamesThatLookLikeTheNewlineEscape) {
    PrivateTestProgram copy;
    const std::string literal = copy.folder.path + "/lib\\012x.so";
    const std::string newline = copy.folder.path + "/lib\nx.so";
    std::ofstream(literal) << std::string(4096, 'l');
    std::ofstream(newline) << std::string(4096, 'n');
    ChildProcess child({copy.program, literal, newline});
    ASSERT_TRUE(child.WaitForMapping("x.so"));

    ProcessSnapshot snapshot;
    ASSERT_EQ(CProcessTools().BuildProcessList(snapshot), 0);
    const ProcessRecord* record = snapshot.Find(child.pid());
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(HasFile(*record, literal));
    EXPECT_TRUE(HasFile(*record, newline));
    for (DWORD i = 0; i < record->nModuleCount; ++i) {
        const ModuleRecord& module = record->pModules[i];
        if (module.strPath == literal.c_str()) {
            EXPECT_EQ(module.strFileName, "lib\\012x.so");
        }
    }
}

// When ending returns, the process is gone: a list taken right then no longer shows it.
TEST(SnapshotLive, EndingWaitsUntilTheProcessIsGone) {
    for (int round = 0; round < 20; ++round) {
        ChildProcess child({TestProgramPath()});
        ASSERT_TRUE(child.WaitForMapping("libkovalin_testlib.so"));
        ModuleRecord* modules = nullptr;
        DWORD count = 0;
        ULONGLONG started = 0;
        CProcessTools().BuildModuleList(child.pid(), modules, count, started);
        delete[] modules;
        ASSERT_EQ(CProcessTools().TerminateProcessById(child.pid(), started), 0);
        modules = nullptr;
        count = 0;
        CProcessTools().BuildModuleList(child.pid(), modules, count);
        delete[] modules;
        ASSERT_EQ(count, 0u) << "round " << round << ": process " << child.pid()
                             << " still shows its files after it was ended";
        const int status = child.Wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
}

namespace {

// A process given a chosen id (clone3's set_tid; it takes root): the test program. -1 when the
// id is taken or the system does not allow it.
pid_t StartWithId(pid_t id, const std::string& program) {
    pid_t tid[] = {id};
    clone_args args{};
    args.exit_signal = SIGCHLD;
    args.set_tid = reinterpret_cast<std::uintptr_t>(tid);
    args.set_tid_size = 1;
    const long pid = syscall(SYS_clone3, &args, sizeof args);
    if (pid == 0) {
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return static_cast<pid_t>(pid);
}

} // namespace

// The row showed a process that has ended since; another has been given its id. Ending the
// row's process must not end that one.
TEST(SnapshotLive, AReusedIdIsNotEnded) {
    if (geteuid() != 0)
        GTEST_SKIP() << "choosing a process id takes root";
    pid_t id = -1;
    ULONGLONG first = 0;
    pid_t second = -1;
    for (int attempt = 0; attempt < 5 && second < 0; ++attempt) {
        ChildProcess child({TestProgramPath()});
        ASSERT_TRUE(child.WaitForMapping("libkovalin_testlib.so"));
        id = child.pid();
        ModuleRecord* modules = nullptr;
        DWORD count = 0;
        CProcessTools().BuildModuleList(id, modules, count, first);
        delete[] modules;
        ASSERT_NE(first, 0u);
        kill(id, SIGKILL);
        child.Wait();
        // Start times count in clock ticks: let one pass.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        second = StartWithId(id, TestProgramPath());
        if (second < 0 && errno != EEXIST)
            GTEST_SKIP() << "clone3 with a chosen id: " << std::strerror(errno);
    }
    ASSERT_EQ(second, id);
    ULONGLONG now = 0;
    for (int i = 0; i < 500 && now == 0; ++i) {
        ModuleRecord* modules = nullptr;
        DWORD count = 0;
        CProcessTools().BuildModuleList(id, modules, count, now);
        delete[] modules;
    }
    EXPECT_NE(now, first);

    EXPECT_EQ(CProcessTools().TerminateProcessById(id, first), -2);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(waitpid(second, nullptr, WNOHANG), 0) << "the process that reused the id was ended";

    // Its own start time names it.
    EXPECT_EQ(CProcessTools().TerminateProcessById(id, now), 0);
    int status = 0;
    EXPECT_EQ(waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// A process deletes its executable and puts in its place, under the name the kernel gives the
// deleted file, a link to the file it still runs: the look-up follows no final link, so the
// process still needs a restart.
TEST(SnapshotLive, ALinkPlantedWhereTheDeletedExecutableWas) {
    PrivateTestProgram copy;
    ChildProcess child({copy.program});
    ASSERT_TRUE(child.WaitForMapping("libkovalin_testlib.so"));
    const std::string planted = copy.program + " (deleted)";
    ASSERT_EQ(unlink(copy.program.c_str()), 0);
    ASSERT_EQ(symlink(("/proc/" + std::to_string(child.pid()) + "/exe").c_str(), planted.c_str()),
              0);

    ProcessSnapshot snapshot;
    const ProcessRecord* record = SnapshotRecord(snapshot, child.pid());
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(std::string(record->strPath), planted);
    EXPECT_TRUE(record->pModules[0].bDeleted);
    CProcessTools tools;
    EXPECT_TRUE(tools.IsStaleFile(*record, 0));
    EXPECT_EQ(tools.CountStaleFiles(*record), 1u); // what the window's hint counts
    errno = 0;
    EXPECT_EQ(OpenProcessFile(child.pid(), planted.c_str()), -1);
    EXPECT_EQ(errno, ELOOP);
}

// The kernel's shared memory mapped executable shows in maps as if it were a deleted file: it
// is neither a loaded file nor a reason to restart.
TEST(SnapshotLive, SharedMemoryIsNoLoadedFile) {
    ChildProcess child({TestProgramPath(), "--shared-memory"});
    ASSERT_TRUE(child.WaitForMapping("/dev/zero (deleted)"));
    const std::string maps = ReadAll("/proc/" + std::to_string(child.pid()) + "/maps");
    RecordProperty("system_v_segment", maps.find("/SYSV") != std::string::npos);
    RecordProperty("huge_pages", maps.find("/anon_hugepage") != std::string::npos);

    ProcessSnapshot snapshot;
    const ProcessRecord* record = SnapshotRecord(snapshot, child.pid());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->strPath, TestProgramPath().c_str());
    EXPECT_TRUE(HasFile(*record, TestLibraryPath()));
    for (DWORD i = 0; i < record->nModuleCount; ++i)
        EXPECT_FALSE(record->pModules[i].bDeleted) << record->pModules[i].strPath;
    EXPECT_EQ(CProcessTools().CountStaleFiles(*record), 0u);
}

namespace {

// Field 22 of the process's stat: its main thread's start time.
ULONGLONG StartTimeOf(pid_t pid) {
    const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        fields >> field;
    return std::stoull(field);
}

} // namespace

// A process whose main thread has exited lives on in its other threads: it is listed with its
// files and name, its files are looked up in its root, and it can be ended.
TEST(SnapshotLive, AProcessWhoseMainThreadHasExited) {
    PrivateTestProgram copy;
    // Named like a deleted file, and still there: it is found not stale only through a live
    // thread's root.
    const std::string named = copy.folder.path + "/libnamed.so (deleted)";
    std::ofstream(named) << std::string(4096, 'n');
    ChildProcess child({copy.program, named, "--exit-main-thread"});
    ASSERT_TRUE(child.WaitForMainThreadToExit());

    ProcessSnapshot snapshot;
    const ProcessRecord* record = SnapshotRecord(snapshot, child.pid());
    ASSERT_NE(record, nullptr);
    ASSERT_GT(record->nModuleCount, 0u);
    EXPECT_EQ(record->strName, "kovalin_testprog");
    EXPECT_EQ(std::string(record->strPath), copy.program);
    EXPECT_TRUE(HasFile(*record, copy.library));
    EXPECT_TRUE(HasFile(*record, named));
    CProcessTools tools;
    EXPECT_EQ(tools.CountStaleFiles(*record), 0u);
    FILEIDENTITY library;
    ASSERT_TRUE(GetFileIdentity(copy.library.c_str(), &library));
    EXPECT_TRUE(tools.HasLoaded(*record, library));
    // Root reads the mapped file's own identity, through a live thread too.
    ULONGLONG device = 0, inode = 0;
    EXPECT_EQ(GetMappedFileIdentity(child.pid(), record->pModules[1].mapping, &device, &inode),
              library.HasOwn());
    EXPECT_EQ(record->ullStartTime, StartTimeOf(child.pid())); // the process's, not a thread's

    ASSERT_EQ(tools.TerminateProcessById(child.pid(), record->ullStartTime), 0);
    const int status = child.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// A viewer in a pid namespace of its own that reads the system's /proc: the ids of the rows are
// the system's, while pidfd_open names the processes of the viewer's namespace, where another
// process holds the same id. Nothing is ended through such an id; through a /proc of the
// viewer's own namespace, its own process is.
TEST(SnapshotLive, EndingFromAnotherPidNamespace) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a pid namespace and a chosen id take root";
    ChildProcess target({TestProgramPath()});
    ASSERT_TRUE(target.WaitForMapping("libkovalin_testlib.so"));
    const pid_t id = target.pid();
    const ULONGLONG started = StartTimeOf(id);
    TempDir ownProc;

    enum : int {
        kEndedWithStartTime = 1,
        kEndedWithoutStartTime = 2,
        kOtherEnded = 4,
        kOwnNotEnded = 8,
        kOwnProcUnavailable = 16,
        kNoPidNamespace = 100,
        kNoChosenId = 101,
    };
    const pid_t viewer = fork();
    ASSERT_GE(viewer, 0);
    if (viewer == 0) {
        if (unshare(CLONE_NEWPID) != 0)
            _exit(kNoPidNamespace);
        const pid_t init = fork(); // the namespace's first process, which views it
        if (init != 0) {
            int status = 0;
            waitpid(init, &status, 0);
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
        }
        // Another process given the target's id, in this namespace.
        const pid_t other = StartWithId(id, TestProgramPath());
        if (other != id)
            _exit(kNoChosenId);
        int code = 0;
        CProcessTools tools;
        if (tools.TerminateProcessById(static_cast<DWORD>(id), started) != -2)
            code |= kEndedWithStartTime;
        if (tools.TerminateProcessById(static_cast<DWORD>(id)) != -2)
            code |= kEndedWithoutStartTime;
        if (waitpid(other, nullptr, WNOHANG) != 0)
            code |= kOtherEnded;
        // A /proc of this namespace names it rightly.
        if (unshare(CLONE_NEWNS) == 0 &&
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            mount("proc", ownProc.path.c_str(), "proc", 0, nullptr) == 0) {
            SetProcessRoot(ownProc.path);
            ULONGLONG otherStarted = 0;
            for (int i = 0; i < 500 && otherStarted == 0; ++i) { // it may be starting still
                ModuleRecord* modules = nullptr;
                DWORD count = 0;
                tools.BuildModuleList(static_cast<DWORD>(id), modules, count, otherStarted);
                delete[] modules;
            }
            int status = 0;
            if (tools.TerminateProcessById(static_cast<DWORD>(id), otherStarted) != 0 ||
                waitpid(other, &status, 0) != other || !WIFSIGNALED(status))
                code |= kOwnNotEnded;
        } else {
            code |= kOwnProcUnavailable;
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(viewer, &status, 0), viewer);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    if (code == kNoPidNamespace || code == kNoChosenId)
        GTEST_SKIP() << (code == kNoPidNamespace ? "no pid namespace here"
                                                 : "clone3 with a chosen id: not here");
    RecordProperty("own_proc_checked", (code & kOwnProcUnavailable) == 0);
    EXPECT_EQ(code & ~kOwnProcUnavailable, 0)
        << "1: ended with the start time, 2: ended without it, 4: the namespace's process "
           "was ended, 8: its own /proc could not end it";
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(id), &info, WEXITED | WNOHANG | WNOWAIT), 0);
    EXPECT_EQ(info.si_pid, 0) << "the system's process with that id was ended";
}

// Where the process root cannot say which process a pidfd holds (a tree laid out like /proc,
// with no fdinfo), nothing is ended.
TEST(SnapshotLive, NothingEndedWhereThePidfdCannotBeChecked) {
    ChildProcess child({TestProgramPath()});
    ASSERT_TRUE(child.WaitForMapping("libkovalin_testlib.so"));
    {
        FixtureTree tree;
        tree.AddProcess(static_cast<unsigned>(child.pid()), TestProgramPath(),
                        ExecLine(0x1000, TestProgramPath()).c_str());
        EXPECT_EQ(CProcessTools().TerminateProcessById(static_cast<DWORD>(child.pid())), -2);
    }
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOHANG | WNOWAIT), 0);
    EXPECT_EQ(info.si_pid, 0) << "the process was ended";
}

// Thousands of mappings under a long path make a maps file of megabytes: the process is
// listed as any other, with its file once, and the file is read in a buffer of one read.
TEST(SnapshotLive, AMapsFileOfMegabytes) {
    TempDir base;
    std::string folder = base.path;
    for (char c = 'a'; folder.size() < 3500; ++c)
        folder += "/" + std::string(200, c);
    std::filesystem::create_directories(folder);
    const std::string many = folder + "/libmany.so", last = folder + "/liblast.so";
    for (const std::string& file : {many, last})
        std::ofstream(file) << std::string(4096, 'm');
    ChildProcess child({TestProgramPath(), "--repeat", "3000", many, "--repeat", "1", last});
    ASSERT_TRUE(child.WaitForMapping("/liblast.so"));
    const std::string mapsFile = "/proc/" + std::to_string(child.pid()) + "/maps";
    EXPECT_GT(ReadAll(mapsFile).size(), 10u << 20);

    LineReader maps;
    ASSERT_TRUE(maps.Open(AT_FDCWD, mapsFile.c_str()));
    int lines = 0;
    for (std::string_view line; maps.Next(line);)
        ++lines;
    EXPECT_GE(lines, 3001);
    EXPECT_EQ(maps.Capacity(), LineReader::kReadSize);

    ProcessSnapshot snapshot;
    const ProcessRecord* record = SnapshotRecord(snapshot, child.pid());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->strPath, TestProgramPath().c_str());
    int listed = 0;
    for (DWORD i = 0; i < record->nModuleCount; ++i)
        listed += record->pModules[i].strPath == many.c_str();
    EXPECT_EQ(listed, 1);
    EXPECT_TRUE(HasFile(*record, last));
}

} // namespace
