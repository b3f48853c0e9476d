// A chosen file is the loaded file when both are one file on disk: on each kind of file system
// this machine can make, and through links and bind mounts. Mounts are made in a mount
// namespace of the test's own, so nothing outside it sees them.
#include "platform/FileIdentity.h"
#include "platform/ProcessStatus.h"
#include "platform/linux/ProcessFiles.h"
#include "snapshot/ProcessTools.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FixtureTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// For the scope, this process and what it starts see mounts of their own; afterwards it is
// back in its own namespace, root and folder. A test left in another namespace would change
// the tests after it: there the kernel names this very program by a path outside its root
// (in a chroot, the path from the host's root), and nothing is found beside it. Needs root
// and no other thread.
class PrivateMountNamespace {
public:
    PrivateMountNamespace() {
        if (geteuid() != 0 || m_namespace < 0 || m_root < 0 || m_folder < 0 ||
            unshare(CLONE_NEWNS) != 0)
            return;
        m_unshared = true;
        entered = mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }
    ~PrivateMountNamespace() {
        // Entering a namespace moves the root to that namespace's own: put back the one held.
        if (m_unshared && (setns(m_namespace, CLONE_NEWNS) != 0 || fchdir(m_root) != 0 ||
                           chroot(".") != 0 || fchdir(m_folder) != 0))
            std::abort(); // every later test would run elsewhere
        for (int fd : {m_namespace, m_root, m_folder})
            if (fd >= 0)
                close(fd);
    }
    PrivateMountNamespace(const PrivateMountNamespace&) = delete;
    PrivateMountNamespace& operator=(const PrivateMountNamespace&) = delete;
    bool entered = false;

private:
    int m_namespace = open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    int m_root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    int m_folder = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    bool m_unshared = false;
};

// A mount that is gone with the scope.
struct Mount {
    Mount(const std::string& source, const std::string& target, const char* type,
          unsigned long flags, const std::string& options = "")
        : target(target) {
        fs::create_directories(target);
        mounted = mount(source.c_str(), target.c_str(), type, flags,
                        options.empty() ? nullptr : options.c_str()) == 0;
    }
    ~Mount() {
        if (mounted)
            umount2(target.c_str(), MNT_DETACH);
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    std::string target;
    bool mounted = false;
};

void InstallTestProgram(const std::string& folder) {
    fs::create_directories(folder);
    fs::copy_file(TestProgramPath(), folder + "/kovalin_testprog");
    fs::copy_file(TestLibraryPath(), folder + "/libkovalin_testlib.so");
}

const ProcessRecord* RecordOf(const ProcessSnapshot& snapshot, pid_t pid) {
    const ProcessRecord* record = snapshot.Find(static_cast<DWORD>(pid));
    return record && record->nModuleCount > 0 ? record : nullptr;
}

const ModuleRecord* Library(const ProcessSnapshot& snapshot, pid_t pid) {
    if (const ProcessRecord* record = snapshot.Find(static_cast<DWORD>(pid)))
        for (DWORD j = 0; j < record->nModuleCount; ++j)
            if (record->pModules[j].strFileName == "libkovalin_testlib.so")
                return &record->pModules[j];
    return nullptr;
}

TEST(FileIdentity, TheLoadedFileWhateverItsPathAndFileSystem) {
    const PrivateMountNamespace mounts;
    if (!mounts.entered)
        GTEST_SKIP() << "needs root, for mounts of its own";
    TempDir root;
    const std::string ext4 = root.path + "/ext4", tmpfs = root.path + "/tmpfs",
                      lower = root.path + "/lower", overlay = root.path + "/overlay";
    InstallTestProgram(ext4);
    Mount tmpfsMount("tmpfs", tmpfs, "tmpfs", 0);
    ASSERT_TRUE(tmpfsMount.mounted);
    InstallTestProgram(tmpfs);
    // An overlay whose lower layer is on another file system than its upper one: there the
    // device that maps report is not the one stat reports.
    Mount lowerMount("tmpfs", lower, "tmpfs", 0);
    ASSERT_TRUE(lowerMount.mounted);
    InstallTestProgram(lower);
    fs::create_directories(root.path + "/upper");
    fs::create_directories(root.path + "/work");
    Mount overlayMount("overlay", overlay, "overlay", 0,
                       "lowerdir=" + lower + ",upperdir=" + root.path +
                           "/upper,workdir=" + root.path + "/work");
    ASSERT_TRUE(overlayMount.mounted);
    Mount bindMount(ext4, root.path + "/bind", nullptr, MS_BIND);
    ASSERT_TRUE(bindMount.mounted);
    fs::create_directory_symlink("ext4", root.path + "/link");
    fs::create_symlink("libkovalin_testlib.so", ext4 + "/libkovalin_testlib.so.1");
    fs::copy_file(TestLibraryPath(), ext4 + "/LIBKOVALIN_TESTLIB.SO"); // another file

    std::vector<std::unique_ptr<ChildProcess>> children;
    for (const std::string& folder : {ext4, tmpfs, overlay}) {
        children.push_back(
            std::make_unique<ChildProcess>(std::vector<std::string>{folder + "/kovalin_testprog"}));
        ASSERT_TRUE(children.back()->WaitForMapping(folder + "/libkovalin_testlib.so"));
    }
    const pid_t onExt4 = children[0]->pid(), onTmpfs = children[1]->pid(),
                onOverlay = children[2]->pid();
    ProcessSnapshot snapshot;
    ASSERT_EQ(CProcessTools().BuildProcessList(snapshot), 0);

    const struct {
        std::string chosen;
        pid_t loadedBy; // 0: none of them
    } rows[] = {
        {ext4 + "/libkovalin_testlib.so", onExt4},
        {root.path + "/bind/libkovalin_testlib.so", onExt4},
        {root.path + "/link/libkovalin_testlib.so", onExt4},
        {ext4 + "/libkovalin_testlib.so.1", onExt4},
        {ext4 + "/LIBKOVALIN_TESTLIB.SO", 0},
        {tmpfs + "/libkovalin_testlib.so", onTmpfs},
        {overlay + "/libkovalin_testlib.so", onOverlay},
    };
    CProcessTools tools;
    for (const auto& row : rows) {
        FILEIDENTITY file;
        ASSERT_TRUE(GetFileIdentity(row.chosen.c_str(), &file)) << row.chosen;
        // Root reads each mapping's own identity too: it must agree wherever maps does.
        EXPECT_TRUE(file.HasOwn()) << row.chosen;
        for (pid_t pid : {onExt4, onTmpfs, onOverlay}) {
            const ProcessRecord* record = RecordOf(snapshot, pid);
            ASSERT_NE(record, nullptr) << pid;
            EXPECT_EQ(tools.HasLoaded(*record, file) != FALSE, pid == row.loadedBy)
                << row.chosen << " and process " << pid;
        }
    }
    // Whether stat alone would have told the overlay's file apart from the one mapped.
    struct stat file;
    ASSERT_EQ(stat((overlay + "/libkovalin_testlib.so").c_str(), &file), 0);
    const ModuleRecord* mapped = Library(snapshot, onOverlay);
    RecordProperty("overlay_stat_differs_from_maps", file.st_dev != mapped->mapping.ullDevice ||
                                                         file.st_ino != mapped->mapping.ullInode);
}

// Debian's /lib is a link into /usr/lib; this very process has loaded the C library.
TEST(FileIdentity, ThroughTheMergedUsrLink) {
    const std::string libc = "/lib/x86_64-linux-gnu/libc.so.6";
    if (!fs::is_symlink("/lib") || !fs::exists(libc))
        GTEST_SKIP() << "no merged /usr here";
    ULONGLONG device = 0, inode = 0;
    ASSERT_TRUE(GetFileIdentity(libc.c_str(), &device, &inode));
    ModuleRecord* modules = nullptr;
    DWORD count = 0;
    CProcessTools().BuildModuleList(static_cast<DWORD>(getpid()), modules, count);
    bool found = false;
    for (DWORD i = 0; i < count; ++i)
        found |= modules[i].mapping.IsSameFile(device, inode);
    delete[] modules;
    EXPECT_TRUE(found);
}

TEST(FileIdentity, WhatIsNoRegularFile) {
    ULONGLONG device = 1, inode = 1;
    EXPECT_FALSE(GetFileIdentity("/nonexistent/kovalin", &device, &inode));
    // A directory or a device is named by stat, and never opened.
    struct stat null;
    ASSERT_EQ(stat("/dev/null", &null), 0);
    ASSERT_TRUE(GetFileIdentity("/dev/null", &device, &inode));
    EXPECT_EQ(device, null.st_dev);
    EXPECT_EQ(inode, null.st_ino);
    TempDir folder;
    EXPECT_TRUE(GetFileIdentity(folder.path.c_str(), &device, &inode));
    // An empty file can be mapped for its name all the same.
    const std::string empty = folder.path + "/empty";
    std::ofstream(empty).close();
    struct stat file;
    ASSERT_EQ(stat(empty.c_str(), &file), 0);
    ASSERT_TRUE(GetFileIdentity(empty.c_str(), &device, &inode));
    EXPECT_EQ(inode, file.st_ino);
}

// A process's file is looked up as the process would look it up: in its own root, where links
// on the way resolve too, and what stands at the path itself must be the regular file.
TEST(ProcessFile, ResolvedInTheProcessRootWithNoFinalLink) {
    FixtureTree tree;
    const std::string root = tree.root() + "/7/root";
    const std::string libc = "/usr/lib/x86_64-linux-gnu/libc.so.6";
    fs::create_directories(root + "/usr/lib/x86_64-linux-gnu");
    std::ofstream(root + libc) << "the process's own";
    fs::create_directory_symlink("/usr/lib", root + "/lib"); // absolute: in its root, not ours
    fs::create_symlink(libc, root + "/link.so");
    fs::create_directory(root + "/folder");
    ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0600), 0);
    tree.AddProcess(7, "/usr/bin/app", "");
    tree.AddProcess(8, "/usr/bin/app", "");            // no root
    tree.AddLink(9, "root", tree.root() + "/nowhere"); // a root that cannot be opened
    const struct {
        unsigned id;
        std::string path;
        int error; // 0: the process's own file is opened
    } rows[] = {
        {7, libc, 0},
        {7, "/lib/x86_64-linux-gnu/libc.so.6", 0},
        {7, "/lib/../../../../usr/lib/x86_64-linux-gnu/libc.so.6", 0}, // no way out of it
        {7, "/link.so", ELOOP},
        {7, "/folder", EISDIR},
        {7, "/fifo", EINVAL},
        {7, "/missing", ENOENT},
        {7, "usr/lib/x86_64-linux-gnu/libc.so.6", EINVAL},
        {8, libc, ENOENT},
        {9, libc, ENOENT},
        {10, libc, ENOENT}, // no such process
    };
    for (const auto& row : rows) {
        errno = 0;
        const int fd = OpenProcessFile(row.id, row.path.c_str());
        if (row.error != 0) {
            EXPECT_EQ(fd, -1) << row.path;
            EXPECT_EQ(errno, row.error) << row.path << ": " << std::strerror(errno);
            continue;
        }
        ASSERT_GE(fd, 0) << row.path << ": " << std::strerror(errno);
        char text[64] = {};
        EXPECT_EQ(read(fd, text, sizeof text - 1), 17) << row.path;
        EXPECT_STREQ(text, "the process's own") << row.path;
        close(fd);
    }
}

} // namespace
