// Copying files, and copying what a process has loaded as that process sees it.
#include "platform/FileCopy.h"
#include "platform/linux/FileCopyCalls.h"
#include "platform/linux/ScopedFd.h"
#include "snapshot/ProcessTools.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/FixtureTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <csignal>
#include <cstddef>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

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

// The ways a copy can publish a file, as file systems offer them: with unnamed files
// (O_TMPFILE), only with named ones (as on NFS), and also without renaming that refuses to
// replace (RENAME_NOREPLACE; NFS lacks it too).
enum class Publishing { Unnamed, Named, NamedWithoutNoReplace };

const char* NameOf(Publishing way) {
    switch (way) {
    case Publishing::Unnamed:
        return "unnamed files";
    case Publishing::Named:
        return "named files";
    default:
        return "named files without RENAME_NOREPLACE";
    }
}

// Makes the system refuse what a file system without them refuses, for this process from
// now on: O_TMPFILE (EOPNOTSUPP) and, for NamedWithoutNoReplace, renameat2's flags (EINVAL).
// For a child of the test only.
bool Refuse(Publishing way) {
    if (way == Publishing::Unnamed)
        return true;
#if defined(__x86_64__)
    constexpr __u32 kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr __u32 kArch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    constexpr __u32 kTmpFile = O_TMPFILE & ~O_DIRECTORY;
    const __u32 renameFlags = way == Publishing::NamedWithoutNoReplace ? ~0u : 0u;
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 4),
        // openat(dir, path, flags, mode): the flags' low word.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, kTmpFile),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kTmpFile, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 3),
        // renameat2(dir, old, dir, new, flags).
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, renameFlags),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
    };
    sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// What a folder holds: each entry's name, with its bytes or, for a link, "-> target".
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder))
        contents[entry.path().filename()] = entry.is_symlink()
                                                ? "-> " + fs::read_symlink(entry.path()).string()
                                                : ReadAll(entry.path());
    return contents;
}

// Each way of publishing: a file is replaced or kept as asked, a link at the destination is
// replaced rather than followed, a file the same copy wrote is never replaced, and no
// temporary file is left behind.
TEST(CopyFolder, PublishesInOneStepEveryWay) {
    for (const Publishing way :
         {Publishing::Unnamed, Publishing::Named, Publishing::NamedWithoutNoReplace}) {
        TempDir folder, other;
        const std::string first = other.path + "/first", second = other.path + "/second";
        const std::string victim = other.path + "/victim";
        std::ofstream(first) << "first";
        std::ofstream(second) << "second";
        std::ofstream(victim) << "must stay";
        std::ofstream(folder.path + "/old") << "old";
        fs::create_symlink(victim, folder.path + "/link");
        const struct {
            const std::string& source;
            const char* name;
            BOOL bFailIfExists;
            CopyReason reason;
        } steps[] = {
            {first, "new", TRUE, CopyReason::None},
            {second, "old", TRUE, CopyReason::Exists},
            {first, "old", FALSE, CopyReason::None},
            {second, "link", FALSE, CopyReason::None},
            {second, "new", FALSE, CopyReason::AlreadyCopied},
            {second, "old", FALSE, CopyReason::AlreadyCopied},
            {first, "..", FALSE, CopyReason::NoName},
        };
        // The steps run in a child, where the way is forced; it says which step went wrong.
        const int failed = InChild([&] {
            if (!Refuse(way))
                return 100;
            // The way is what the file system offers.
            const int probe = open(folder.path.c_str(), O_TMPFILE | O_WRONLY, 0600);
            if ((probe >= 0) != (way == Publishing::Unnamed))
                return 101;
            CCopyFolder into;
            if (!into.Open(folder.path.c_str()))
                return 102;
            for (std::size_t i = 0; i < std::size(steps); ++i)
                if (into.CopyFile(steps[i].source.c_str(), steps[i].name, steps[i].bFailIfExists)
                        .reason != steps[i].reason)
                    return static_cast<int>(i + 1);
            return 0;
        });
        if (failed == 100)
            GTEST_SKIP() << "no seccomp filter here: a file system without " << NameOf(way)
                         << " cannot be made";
        EXPECT_EQ(failed, 0) << NameOf(way) << ": step " << failed;
        EXPECT_EQ(Contents(folder.path),
                  (std::map<std::string, std::string>{
                      {"new", "first"}, {"old", "first"}, {"link", "second"}}))
            << NameOf(way);
        EXPECT_EQ(ReadAll(victim), "must stay") << NameOf(way);
    }
}

// A copy interrupted by a signal while it writes (here the file-size limit's) leaves nothing
// where its file is written unnamed; one that fails leaves nothing either way. A file there
// before stays as it was.
TEST(CopyFolder, AnInterruptedOrFailedCopyLeavesNothing) {
    TempDir other;
    const std::string source = other.path + "/big";
    std::ofstream(source) << std::string(1 << 18, 'b');
    const struct {
        Publishing way;
        bool interrupted;
    } rows[] = {
        {Publishing::Unnamed, true},
        {Publishing::Unnamed, false},
        {Publishing::Named, false},
    };
    for (const auto& row : rows) {
        TempDir folder;
        std::ofstream(folder.path + "/big") << "old";
        const std::string what =
            std::string(NameOf(row.way)) + (row.interrupted ? ", interrupted" : ", failed");
        const int status = InChildStatus([&] {
            if (!Refuse(row.way))
                return 100;
            // Past the limit a write raises SIGXFSZ, or fails with EFBIG where it is ignored.
            // (The signal would dump a core: none is wanted.)
            const rlimit limit{1 << 16, 1 << 16}, noCore{0, 0};
            if (setrlimit(RLIMIT_CORE, &noCore) != 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0 ||
                (!row.interrupted && signal(SIGXFSZ, SIG_IGN) == SIG_ERR))
                return 101;
            CCopyFolder into;
            if (!into.Open(folder.path.c_str()))
                return 102;
            const CopyResult result = into.CopyFile(source.c_str(), "big", FALSE);
            return result.reason == CopyReason::SystemError && result.nError == EFBIG ? 0 : 103;
        });
        if (WIFEXITED(status) && WEXITSTATUS(status) == 100)
            GTEST_SKIP() << "no seccomp filter here: a file system without " << NameOf(row.way)
                         << " cannot be made";
        if (row.interrupted) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << what;
        } else {
            ASSERT_NE(status, -1);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << what << ": " << WEXITSTATUS(status);
        }
        EXPECT_EQ(Contents(folder.path), (std::map<std::string, std::string>{{"big", "old"}}))
            << what;
    }
}

// A tree of folders and links, each of root's unless it names another owner.
struct PathTree {
    TempDir base;

    void Folder(const std::string& name, mode_t mode, uid_t owner = 0) const {
        const std::string path = base.path + "/" + name;
        fs::create_directory(path);
        if (chown(path.c_str(), owner, owner) != 0 || chmod(path.c_str(), mode) != 0)
            throw std::runtime_error("cannot set up " + name);
    }
    void Link(const std::string& name, const std::string& target, uid_t owner = 0) const {
        const std::string path = base.path + "/" + name;
        fs::create_symlink(target, path);
        if (lchown(path.c_str(), owner, owner) != 0)
            throw std::runtime_error("cannot set up " + name);
    }
};

// The folder's path is walked so that no one but root and the caller can make it lead
// elsewhere: a link is followed only in a folder of theirs that no one else may write, or,
// in one that has the sticky bit, when it is theirs too; and in no folder reached through
// one that another user (here nobody) may change. As root, writing where nobody swapped the
// folder for a link to a folder of root's: nothing goes there.
TEST(CopyFolder, FollowsOnlyLinksNoOneElseMayChange) {
    if (geteuid() != 0)
        GTEST_SKIP() << "folders of another user (nobody) take root to make";
    constexpr uid_t kNobody = 65534;
    PathTree tree;
    const std::string& base = tree.base.path;
    ASSERT_EQ(chmod(base.c_str(), 0755), 0);
    tree.Folder("secret", 0700);
    tree.Folder("nobodys", 0755, kNobody);
    tree.Link("nobodys/swapped", base + "/secret", kNobody);
    tree.Folder("nobodys/real", 0755);
    tree.Link("nobodys/real/link", base + "/secret");
    tree.Folder("nobodys/mine", 0755, kNobody);
    tree.Link("nobodys/own", "mine", kNobody);
    tree.Folder("roots", 0755);
    tree.Link("roots/link", "../secret");
    tree.Link("roots/mine", base + "/nobodys/mine");
    tree.Link("roots/back", "../nobodys/swapped");
    tree.Link("alias", "roots");
    tree.Folder("group", 0775);
    tree.Link("group/link", base + "/secret");
    tree.Folder("sticky", 01777);
    tree.Link("sticky/roots", base + "/secret");
    tree.Link("sticky/nobodys", base + "/secret", kNobody);
    tree.Folder("open", 0757);
    tree.Link("open/link", base + "/secret");

    const struct {
        std::string folder;
        bool bAsNobody;
        CopyReason reason;
        std::string into; // where the file lands, when it does
    } rows[] = {
        {"nobodys/swapped", false, CopyReason::UntrustedLink, ""},
        {"nobodys/real", false, CopyReason::None, "nobodys/real"},
        {"nobodys/real/link", false, CopyReason::UntrustedLink, ""},
        {"nobodys/own", false, CopyReason::UntrustedLink, ""},
        {"nobodys/real/../../roots/link", false, CopyReason::None, "secret"},
        {"roots/link", false, CopyReason::None, "secret"},
        {"alias/link", false, CopyReason::None, "secret"},
        {"roots/back", false, CopyReason::UntrustedLink, ""},
        {"group/link", false, CopyReason::UntrustedLink, ""},
        {"open/link", false, CopyReason::UntrustedLink, ""},
        {"sticky/roots", false, CopyReason::None, "secret"},
        {"sticky/nobodys", false, CopyReason::UntrustedLink, ""},
        {"roots/link/x", false, CopyReason::NotFound, ""},
        // The caller's own links are followed as root's are.
        {"nobodys/own", true, CopyReason::None, "nobodys/mine"},
        {"roots/mine", true, CopyReason::None, "nobodys/mine"},
        {"sticky/nobodys", true, CopyReason::AccessDenied, ""},
    };
    std::map<std::string, std::set<std::string>> landed;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        const std::string name = "file" + std::to_string(i);
        const auto write = [&] {
            CCopyFolder folder;
            CopyResult why;
            if (!folder.Open((base + "/" + row.folder).c_str(), &why))
                return why.reason;
            return folder.WriteFile(name.c_str(), name).reason;
        };
        const int reason = InChild(
            [&] { return row.bAsNobody && !BecomeNobody() ? 100 : static_cast<int>(write()); });
        EXPECT_EQ(reason, static_cast<int>(row.reason))
            << row.folder << (row.bAsNobody ? " as nobody" : " as root");
        if (!row.into.empty())
            landed[row.into].insert(name);
    }
    for (const std::string into : {"secret", "nobodys/real", "nobodys/mine"}) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(fs::path(base) / into))
            if (!entry.is_symlink())
                names.insert(entry.path().filename());
        EXPECT_EQ(names, landed[into]) << into;
    }
}

// Copies every loaded file of `record` into `folder`, as the copy command does.
void CopyAll(const ProcessRecord& record, const std::string& folder) {
    CCopyFolder into;
    if (!into.Open(folder.c_str()))
        return;
    CProcessTools tools;
    for (DWORD j = 0; j < record.nModuleCount; ++j)
        tools.CopyModuleFile(into, record, j);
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

bool WriteFile(const std::string& path, const std::string& bytes, mode_t mode) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    const bool written =
        fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return fd >= 0 && close(fd) == 0 && written && chmod(path.c_str(), mode) == 0;
}

// The folders that hold `path`, nearest first, up to "/".
std::vector<std::string> Holders(const std::string& path) {
    std::vector<std::string> holders;
    for (fs::path folder = fs::path(path).parent_path();; folder = folder.parent_path()) {
        holders.push_back(folder.string());
        if (folder == folder.parent_path())
            return holders;
    }
}

// In a new mount namespace, keeps what is mounted below these folders there: the mount that
// holds them is made private, else its propagation would carry a mount to the viewer's
// namespace. That mount is the nearest of them that is a mount point (mount refuses the
// others): "/" on most machines, but not in a chroot, whose "/" is a mere folder.
bool KeepMountsHere(const std::vector<std::string>& holders) {
    for (const std::string& folder : holders)
        if (mount(nullptr, folder.c_str(), nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
            return true;
    return false;
}

// A process in a mount namespace of its own (a container, say) names its files in that
// namespace: the copy is of its files, never of the viewer's files of those names.
TEST(CopyLoadedFile, AsItsProcessSeesIt) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, for a mount namespace";
    TempDir shared; // the same folder name in both namespaces, with other files in each
    ASSERT_EQ(chmod(shared.path.c_str(), 0755), 0);
    const std::vector<std::string> holders = Holders(shared.path);
    if (InChild([&] { return unshare(CLONE_NEWNS) == 0 && KeepMountsHere(holders) ? 0 : 1; }) != 0)
        GTEST_SKIP() << "no mount namespace whose mounts at " << shared.path
                     << " stay in it (no mount point above it can be made private)";
    const std::string program = shared.path + "/kovalin_testprog";
    const std::string library = shared.path + "/libkovalin_testlib.so";
    ASSERT_TRUE(WriteFile(program, "the viewer's program", 0755));
    ASSERT_TRUE(WriteFile(library, "the viewer's library", 0644));
    const std::string programBytes = ReadAll(TestProgramPath());
    const std::string libraryBytes = ReadAll(TestLibraryPath());
    ChildProcess contained({program}, [&] {
        // Its program is set-user-id: its copy must not be.
        return unshare(CLONE_NEWNS) == 0 && KeepMountsHere(holders) &&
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
    const ProcessRecord* record = snapshot.Find(static_cast<DWORD>(contained.pid()));
    const ProcessRecord* localRecord = snapshot.Find(static_cast<DWORD>(local.pid()));
    ASSERT_TRUE(record && localRecord);
    // In a chroot the kernel names a file of another mount namespace from that namespace's
    // root, not the chroot's: inside the process's root no such path is found.
    if (const std::string path(record->strPath.View()); path != program && path.ends_with(program))
        GTEST_SKIP() << "the tests run in a chroot: the kernel names the contained program " << path
                     << ", a path from outside the chroot";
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
    const ProcessRecord* record = snapshot.Find(static_cast<DWORD>(child.pid()));
    ASSERT_NE(record, nullptr);
    DWORD deleted = record->nModuleCount;
    for (DWORD j = 0; j < record->nModuleCount; ++j)
        if (record->pModules[j].bDeleted)
            deleted = j;
    ASSERT_LT(deleted, record->nModuleCount);
    EXPECT_EQ(record->pModules[deleted].strPath, (gone + " (deleted)").c_str());
    TempDir into;
    CCopyFolder folder;
    ASSERT_TRUE(folder.Open(into.path.c_str()));
    EXPECT_TRUE(CProcessTools().CopyModuleFile(folder, *record, deleted).IsCopied());
    EXPECT_TRUE(ReadAll(into.path + "/gone.so (deleted)") == bytes);
}

// A sparse file that a process maps (a user can make one of any size, in no room) is copied
// with its holes: its data where it was, its size, no more room than its data.
TEST(CopyLoadedFile, ASparseFileKeepsItsHoles) {
    PrivateTestProgram copy;
    const std::string sparse = copy.folder.path + "/sparse.so";
    constexpr off_t kSize = off_t{1} << 30;
    const std::string head(4096, 'h'), middle(4096, 'm');
    {
        const ScopedFd fd(open(sparse.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_EQ(pwrite(fd.get(), head.data(), head.size(), 0), 4096);
        ASSERT_EQ(pwrite(fd.get(), middle.data(), middle.size(), kSize / 2), 4096);
        ASSERT_EQ(ftruncate(fd.get(), kSize), 0);
    }
    ChildProcess child({copy.program, sparse});
    ASSERT_TRUE(child.WaitForMapping("/sparse.so"));
    ProcessSnapshot snapshot;
    ASSERT_EQ(CProcessTools().BuildProcessList(snapshot), 0);
    const ProcessRecord* record = snapshot.Find(static_cast<DWORD>(child.pid()));
    ASSERT_NE(record, nullptr);
    DWORD j = 0;
    while (j < record->nModuleCount && record->pModules[j].strFileName != "sparse.so")
        ++j;
    ASSERT_LT(j, record->nModuleCount);
    TempDir into;
    CCopyFolder folder;
    ASSERT_TRUE(folder.Open(into.path.c_str()));
    ASSERT_TRUE(CProcessTools().CopyModuleFile(folder, *record, j).IsCopied());
    folder.Close();

    const std::string copied = into.path + "/sparse.so";
    struct stat st {};
    ASSERT_EQ(stat(copied.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, kSize);
    EXPECT_LE(st.st_blocks * 512, 1 << 20) << "the holes were written out";
    const ScopedFd fd(open(copied.c_str(), O_RDONLY | O_CLOEXEC));
    std::string read(4096, '\0');
    for (const auto& [at, bytes] :
         {std::pair{off_t{0}, head}, {kSize / 2, middle}, {kSize / 4, std::string(4096, '\0')}}) {
        ASSERT_EQ(pread(fd.get(), read.data(), read.size(), at), 4096);
        EXPECT_TRUE(read == bytes) << "at " << at;
    }
}

// The folder is the one opened: swapped for a link elsewhere between two files (as the user
// who owns it could do while root copies), the next file still goes into it, and nothing is
// written where the link points.
TEST(CopyLoadedFile, StaysInTheFolderItOpened) {
    PrivateTestProgram copy;
    ChildProcess child({copy.program});
    ASSERT_TRUE(child.WaitForMapping("libkovalin_testlib.so"));
    ProcessSnapshot snapshot;
    ASSERT_EQ(CProcessTools().BuildProcessList(snapshot), 0);
    const ProcessRecord* record = snapshot.Find(static_cast<DWORD>(child.pid()));
    ASSERT_NE(record, nullptr);
    ASSERT_GE(record->nModuleCount, 2u);

    TempDir base;
    const std::string named = base.path + "/into", moved = base.path + "/moved";
    const std::string elsewhere = base.path + "/elsewhere";
    fs::create_directory(named);
    fs::create_directory(elsewhere);
    CCopyFolder folder;
    ASSERT_TRUE(folder.Open(named.c_str()));
    CProcessTools tools;
    EXPECT_TRUE(tools.CopyModuleFile(folder, *record, 0).IsCopied());
    fs::rename(named, moved);
    fs::create_directory_symlink(elsewhere, named);
    for (DWORD j = 1; j < record->nModuleCount; ++j)
        EXPECT_FALSE(tools.CopyModuleFile(folder, *record, j).IsFailed())
            << record->pModules[j].strPath;
    folder.Close();
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(ReadAll(moved + "/kovalin_testprog") == ReadAll(copy.program));
    EXPECT_TRUE(ReadAll(moved + "/libkovalin_testlib.so") == ReadAll(copy.library));
}

} // namespace

namespace {

// On btrfs, maps shows one device for every subvolume, each numbering its inodes from 256: a
// file at the loaded file's path, or in the folder, can show the loaded file's identity in
// maps and be another file. The mapping's own entry names the mapped file itself; here the
// entries are links to the test's files, the mapped file or another one.
TEST(CopyLoadedFile, TellsFilesApartByTheMappedFilesOwnIdentity) {
    TempDir files;
    const std::string chosen = files.path + "/chosen.so", other = files.path + "/other.so",
                      third = files.path + "/third.so";
    ASSERT_TRUE(WriteFile(chosen, "the loaded file", 0644));
    ASSERT_TRUE(WriteFile(other, "its twin in maps", 0644));
    ASSERT_TRUE(WriteFile(third, "another library", 0644));
    FILEIDENTITY file, thirdFile;
    ASSERT_TRUE(GetFileIdentity(chosen.c_str(), &file));
    ASSERT_TRUE(GetFileIdentity(third.c_str(), &thirdFile));
    if (!file.HasOwn())
        GTEST_SKIP() << "reading a mapping's own identity takes root";

    // Each process maps /usr/lib/libx.so with the chosen file's identity in maps, which is
    // the file at that path in its root, and /opt/liby.so, the third file.
    FixtureTree tree;
    const struct {
        unsigned id;
        std::string mapped; // what libx.so's mapping is
    } processes[] = {{30, other}, {31, chosen}};
    for (const auto& process : processes) {
        tree.AddProcess(process.id, "/usr/bin/app",
                        (ExecLine(0x400000, "/usr/bin/app") +
                         ExecLine(0x1000, "/usr/lib/libx.so", file.ullInode, file.ullDevice) +
                         ExecLine(0x3000, "/opt/liby.so", thirdFile.ullInode, thirdFile.ullDevice))
                            .c_str());
        tree.AddLink(process.id, "map_files/1000-2000", process.mapped);
        tree.AddLink(process.id, "map_files/3000-4000", third);
        const fs::path lib = fs::path(tree.root()) / std::to_string(process.id) / "root/usr/lib";
        fs::create_directories(lib);
        fs::create_hard_link(chosen, lib / "libx.so");
    }
    ProcessSnapshot snapshot;
    ASSERT_EQ(CProcessTools().BuildProcessList(snapshot), 0);

    const struct {
        unsigned id;
        DWORD nModule;     // 1: libx.so, 2: liby.so
        bool bInTheFolder; // a second link to the chosen file, under the file's name, is there
        CopyReason reason;
        std::string copied; // what the folder then holds under that name
    } rows[] = {
        // The file at its path is not the one mapped there: not copied.
        {30, 1, false, CopyReason::NotLoadedFile, ""},
        {31, 1, false, CopyReason::None, "the loaded file"},
        // In the folder, the chosen file is none of process 30's loaded files: replaced.
        {30, 2, true, CopyReason::None, "another library"},
        {31, 2, true, CopyReason::IsLoadedFile, "the loaded file"},
    };
    CProcessTools tools;
    for (const auto& row : rows) {
        const ProcessRecord* record = snapshot.Find(row.id);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->nModuleCount, 3u);
        TempDir into;
        const std::string name(record->pModules[row.nModule].strFileName.View());
        if (row.bInTheFolder)
            fs::create_hard_link(chosen, into.path + "/" + name);
        CCopyFolder folder;
        ASSERT_TRUE(folder.Open(into.path.c_str()));
        const CopyResult result = tools.CopyModuleFile(folder, *record, row.nModule);
        EXPECT_EQ(result.reason, row.reason) << row.id << " " << name;
        EXPECT_EQ(ReadAll(into.path + "/" + name), row.copied) << row.id << " " << name;
    }
    EXPECT_EQ(ReadAll(chosen), "the loaded file");
}

// A process whose main thread has exited shows its mappings only through its live threads:
// a library deleted since it was loaded is still copied through its mapping.
TEST(CopyLoadedFile, FromAProcessWhoseMainThreadExited) {
    if (geteuid() != 0)
        GTEST_SKIP() << "reading through a mapping takes root";
    PrivateTestProgram copy;
    const std::string gone = copy.folder.path + "/gone.so";
    const std::string bytes(8192, 'g');
    ASSERT_TRUE(WriteFile(gone, bytes, 0644));
    ChildProcess child({copy.program, gone, "--exit-main-thread"});
    ASSERT_TRUE(child.WaitForMainThreadToExit());
    fs::remove(gone);

    ProcessSnapshot snapshot;
    ASSERT_EQ(CProcessTools().BuildProcessList(snapshot), 0);
    const ProcessRecord* record = snapshot.Find(static_cast<DWORD>(child.pid()));
    ASSERT_NE(record, nullptr);
    DWORD deleted = record->nModuleCount;
    for (DWORD j = 0; j < record->nModuleCount; ++j)
        if (record->pModules[j].bDeleted)
            deleted = j;
    ASSERT_LT(deleted, record->nModuleCount);
    TempDir into;
    CCopyFolder folder;
    ASSERT_TRUE(folder.Open(into.path.c_str()));
    const CopyResult result = CProcessTools().CopyModuleFile(folder, *record, deleted);
    EXPECT_TRUE(result.IsCopied()) << static_cast<int>(result.reason) << " " << result.nError;
    EXPECT_TRUE(ReadAll(into.path + "/gone.so (deleted)") == bytes);
}

} // namespace
