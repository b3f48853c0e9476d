// Copying files, and copying what a process has loaded as that process sees it.
#include "platform/FileCopy.h"
#include "snapshot/ProcessTools.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t ModeOf(const std::string& path) {
    struct stat file;
    return stat(path.c_str(), &file) == 0 ? file.st_mode & 07777 : 0;
}

// Sets the umask for the scope.
struct Umask {
    explicit Umask(mode_t mask) : previous(umask(mask)) {}
    ~Umask() { umask(previous); }
    mode_t previous;
};

TEST(CopyFile, PlainPermissionBitsLessTheUmask) {
    TempDir folder;
    const Umask mask(027);
    const struct {
        mode_t source;
        mode_t copy;
    } rows[] = {
        {04755, 0750}, // set-user-id
        {02755, 0750}, // set-group-id
        {01777, 0750}, // sticky
        {06711, 0710}, {0644, 0640}, {0600, 0600},
    };
    for (const auto& row : rows) {
        const std::string source = folder.path + "/source";
        const std::string copy = folder.path + "/copy";
        std::ofstream(source) << "bytes";
        ASSERT_EQ(chmod(source.c_str(), row.source), 0);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(source.c_str(), 65534, 65534), 0); // another user's file
        }
        ASSERT_TRUE(CopyFileA(source.c_str(), copy.c_str(), FALSE)) << std::oct << row.source;
        EXPECT_EQ(ModeOf(copy), row.copy) << std::oct << row.source;
        struct stat made;
        ASSERT_EQ(stat(copy.c_str(), &made), 0);
        EXPECT_EQ(made.st_uid, geteuid());
        EXPECT_EQ(ReadAll(copy), "bytes");
        fs::remove(source);
        fs::remove(copy);
    }
}

TEST(CopyFile, AnExistingDestinationIsKeptWhenAskedElseReplaced) {
    TempDir folder;
    const std::string source = folder.path + "/source", copy = folder.path + "/copy";
    std::ofstream(source) << "new";
    std::ofstream(copy) << "old";
    EXPECT_FALSE(CopyFileA(source.c_str(), copy.c_str(), TRUE));
    EXPECT_EQ(ReadAll(copy), "old");
    EXPECT_TRUE(CopyFileA(source.c_str(), copy.c_str(), FALSE));
    EXPECT_EQ(ReadAll(copy), "new");
    // No temporary file is left behind either way.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 2);
}

const ProcessRecord* Find(const ProcessSnapshot& snapshot, pid_t pid) {
    for (DWORD i = 0; i < snapshot.nCount; ++i)
        if (snapshot.pRecords[i].dwProcessId == static_cast<DWORD>(pid))
            return &snapshot.pRecords[i];
    return nullptr;
}

// Copies every loaded file of `record` into `folder`, as the copy command does.
void CopyAll(const ProcessRecord& record, const std::string& folder) {
    CProcessTools tools;
    for (DWORD j = 0; j < record.nModuleCount; ++j)
        tools.CopyModuleFile(record, j, (folder + "/").c_str() + record.pModules[j].strFileName);
}

// Runs `act` in a copy of this process (so that what it gives up stays given up there) and
// returns its exit status, or -1 when it did not exit.
int InChild(const std::function<int()>& act) {
    const pid_t pid = fork();
    if (pid == 0)
        _exit(act());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool DropCapabilities(std::initializer_list<int> capabilities) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const int capability : capabilities) {
        data[capability / 32].effective &= ~(1u << (capability % 32));
        data[capability / 32].permitted &= ~(1u << (capability % 32));
    }
    return syscall(SYS_capset, &header, data) == 0;
}

bool BecomeNobody() { return setgid(65534) == 0 && setuid(65534) == 0; }

bool WriteFile(const std::string& path, const std::string& bytes, mode_t mode) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    const bool written =
        fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return fd >= 0 && close(fd) == 0 && written && chmod(path.c_str(), mode) == 0;
}

// A process in a mount namespace of its own (a container, say) names its files in that
// namespace: the copy is of its files, never of the viewer's files of those names.
TEST(CopyLoadedFile, AsItsProcessSeesIt) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, for a mount namespace";
    TempDir shared; // the same folder name in both namespaces, with other files in each
    ASSERT_EQ(chmod(shared.path.c_str(), 0755), 0);
    const std::string program = shared.path + "/kovalin_testprog";
    const std::string library = shared.path + "/libkovalin_testlib.so";
    ASSERT_TRUE(WriteFile(program, "the viewer's program", 0755));
    ASSERT_TRUE(WriteFile(library, "the viewer's library", 0644));
    const std::string programBytes = ReadAll(TestProgramPath());
    const std::string libraryBytes = ReadAll(TestLibraryPath());
    ChildProcess contained({program}, [&] {
        // Its program is set-user-id: its copy must not be.
        return unshare(CLONE_NEWNS) == 0 &&
               mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount("tmpfs", shared.path.c_str(), "tmpfs", 0, "mode=755") == 0 &&
               WriteFile(program, programBytes, 04755) && WriteFile(library, libraryBytes, 0644);
    });
    ASSERT_TRUE(contained.WaitForMapping(library));
    // And one in the viewer's own namespace, in a folder anyone may read.
    PrivateTestProgram plain;
    ASSERT_EQ(chmod(plain.folder.path.c_str(), 0755), 0);
    ChildProcess local({plain.program});
    ASSERT_TRUE(local.WaitForMapping(plain.library));

    ProcessSnapshot snapshot;
    ASSERT_EQ(CProcessTools().BuildProcessList(snapshot), 0);
    const ProcessRecord* record = Find(snapshot, contained.pid());
    const ProcessRecord* localRecord = Find(snapshot, local.pid());
    ASSERT_TRUE(record && localRecord);
    ASSERT_EQ(record->strPath, program.c_str());

    const mode_t mask = umask(022);
    umask(mask);
    // Root reads through the process's mapping; without the capability that takes, through
    // the process's root folder; another user can read neither, and the file at that path in
    // its own namespace is another file: that one is not copied.
    const struct {
        const char* viewer;
        std::function<bool()> become;
        bool copied;
    } viewers[] = {
        {"root", [] { return true; }, true},
        {"root without CAP_SYS_ADMIN and CAP_CHECKPOINT_RESTORE",
         [] {
             return DropCapabilities({CAP_SYS_ADMIN, CAP_CHECKPOINT_RESTORE});
         },
         true},
        {"another user", BecomeNobody, false},
    };
    for (const auto& viewer : viewers) {
        TempDir into;
        ASSERT_EQ(chmod(into.path.c_str(), 0777), 0);
        ASSERT_EQ(InChild([&] {
                      if (!viewer.become())
                          return 1;
                      CopyAll(*record, into.path);
                      return 0;
                  }),
                  0)
            << viewer.viewer;
        const std::string programCopy = into.path + "/kovalin_testprog";
        const std::string libraryCopy = into.path + "/libkovalin_testlib.so";
        if (viewer.copied) {
            // (Compared whole, not printed: they are binaries.)
            EXPECT_TRUE(ReadAll(programCopy) == programBytes) << viewer.viewer;
            EXPECT_TRUE(ReadAll(libraryCopy) == libraryBytes) << viewer.viewer;
            EXPECT_EQ(ModeOf(programCopy), 0755 & ~mask) << viewer.viewer;
        } else {
            // Not even the viewer's files of those names. (Its system libraries are one
            // file in both namespaces, and are copied.)
            EXPECT_FALSE(fs::exists(programCopy)) << viewer.viewer;
            EXPECT_FALSE(fs::exists(libraryCopy)) << viewer.viewer;
        }
    }

    // Another user reads a process of the same namespace at its path.
    TempDir into;
    ASSERT_EQ(chmod(into.path.c_str(), 0777), 0);
    ASSERT_EQ(InChild([&] {
                  if (!BecomeNobody())
                      return 1;
                  CopyAll(*localRecord, into.path);
                  return 0;
              }),
              0);
    EXPECT_TRUE(ReadAll(into.path + "/libkovalin_testlib.so") == libraryBytes);
}

// A file deleted since it was loaded is still copied, through the process's mapping of it.
TEST(CopyLoadedFile, ADeletedFile) {
    if (geteuid() != 0)
        GTEST_SKIP() << "reading through a mapping takes root";
    PrivateTestProgram copy;
    const std::string gone = copy.folder.path + "/gone.so";
    const std::string bytes(8192, 'g');
    ASSERT_TRUE(WriteFile(gone, bytes, 0644));
    ChildProcess child({copy.program, gone});
    ASSERT_TRUE(child.WaitForMapping("/gone.so"));
    fs::remove(gone);

    ProcessSnapshot snapshot;
    ASSERT_EQ(CProcessTools().BuildProcessList(snapshot), 0);
    const ProcessRecord* record = Find(snapshot, child.pid());
    ASSERT_NE(record, nullptr);
    DWORD deleted = record->nModuleCount;
    for (DWORD j = 0; j < record->nModuleCount; ++j)
        if (record->pModules[j].bDeleted)
            deleted = j;
    ASSERT_LT(deleted, record->nModuleCount);
    EXPECT_EQ(record->pModules[deleted].strPath, (gone + " (deleted)").c_str());
    TempDir into;
    const std::string destination = into.path + "/gone.so (deleted)";
    EXPECT_EQ(CProcessTools().CopyModuleFile(*record, deleted, destination.c_str()), 0);
    EXPECT_TRUE(ReadAll(destination) == bytes);
}

} // namespace
