// A process for tests to find, inspect and end: it loads the test library, then waits to be
// killed. With a number as its argument it starts that many copies of itself first (the
// benchmarks use this for a crowded system) and waits for all of them. Otherwise it acts on its
// arguments one at a time, in the order given, so that each sees what those before it did: a
// file named after --chroot is found in the new root, a mount after --user-namespace is made
// in its namespace. Its arguments:
//   FILE                a file it maps executable, as a library is mapped;
//   --repeat N          the files after it are mapped N times over, each its own mapping;
//   --shared-memory     the kernel's shared memory, mapped executable: System V and huge pages
//                       where the kernel has them, then a shared anonymous mapping;
//   --exit-main-thread  once all is mapped, the main thread exits and a second one waits: the
//                       process lives on without it (wherever it stands);
//   --crowd-member      (given by the crowd's leader to its copies) goes when the leader goes;
//   --folder DIR        every regular file in DIR mapped as FILE is, once each, in name order;
//   --memfd FILE        a copy of the library FILE loaded from a memfd named after FILE's base
//                       name: its maps shows /memfd:NAME (deleted);
//   --user-namespace    a user namespace of its own, with its user and group root in it, and a
//                       mount namespace of its own whose mounts are all private;
//   --bind SRC DST      SRC bind-mounted on DST, with the mounts below it;
//   --chroot DIR        DIR becomes its root and its working folder.
// An option without all its arguments is taken for a FILE. The exit statuses, so that a test
// can say why it did not start: 1 the library does not answer; 2 a FILE could not be mapped;
// 3 no shared anonymous mapping; 4 no second thread; 5 a --folder, or a file in it, could not
// be read or mapped; 6 no copy of the --memfd library could be loaded; 7 the kernel gives this
// user no user namespace; 8 the namespace's ids or private mounts could not be set; 9 the bind
// mount failed; 10 the chroot failed.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern "C" int kovalin_testlib_answer();

namespace {

int StartCrowd(char** argv) {
    // The crowd goes when whoever started it goes, even if that one crashed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int copies = std::atoi(argv[1]);
    // Spawned, not forked: a fork copies this process's page tables each time, which for a
    // sanitized build makes a crowd of a thousand take a minute to start.
    char member[] = "--crowd-member";
    char* memberArgv[] = {argv[0], member, nullptr};
    for (int i = 0; i < copies; ++i) {
        pid_t pid = 0;
        posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, memberArgv, environ);
    }
    std::printf("started %d\n", copies);
    std::fflush(stdout);
    // The whole group is ended together; reap whatever ends before that.
    while (wait(nullptr) > 0 || errno == EINTR) {
    }
    return 0;
}

// Each segment is removed at once: it goes when the process does. The shared anonymous
// mapping comes last, for tests to wait for.
void MapSharedMemory() {
    const int prot = PROT_READ | PROT_EXEC;
    const int segment = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    if (segment >= 0) {
        shmat(segment, nullptr, SHM_RDONLY | SHM_EXEC);
        shmctl(segment, IPC_RMID, nullptr);
    }
    // Where the system has no huge pages, there are none to map.
    (void)mmap(nullptr, 2 << 20, prot, MAP_SHARED | MAP_ANONYMOUS | MAP_HUGETLB, -1, 0);
    if (mmap(nullptr, 4096, prot, MAP_SHARED | MAP_ANONYMOUS, -1, 0) == MAP_FAILED)
        std::exit(3);
}

bool MapFile(const char* path, int times) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Offset 0 every time: no two of these mappings can merge into one.
    for (int n = 0; n < times; ++n)
        if (mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE, fd, 0) == MAP_FAILED)
            return false;
    close(fd);
    return true;
}

// Each file opened through the folder's descriptor, so that a long path is walked once, not
// once a file.
bool MapFolder(const char* path) {
    DIR* dir = opendir(path);
    if (!dir)
        return false;
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir)) {
        struct stat st {};
        if (e->d_type == DT_REG ||
            (e->d_type == DT_UNKNOWN &&
             fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)))
            names.emplace_back(e->d_name);
    }
    std::sort(names.begin(), names.end());
    bool mapped = true;
    for (const std::string& name : names) {
        const int fd = openat(dirfd(dir), name.c_str(), O_RDONLY | O_CLOEXEC);
        mapped =
            fd >= 0 && mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE, fd, 0) != MAP_FAILED;
        if (fd >= 0)
            close(fd);
        if (!mapped)
            break;
    }
    closedir(dir);
    return mapped;
}

// The loader takes a path, not a descriptor: the memfd's own under /proc/self/fd. Its inode is
// not the library's, so the loader does not take it for the copy it has loaded already.
bool LoadFromMemfd(const char* path) {
    const int in = open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const char* slash = std::strrchr(path, '/');
    const int memfd = memfd_create(slash ? slash + 1 : path, MFD_CLOEXEC);
    bool copied = memfd >= 0;
    char buffer[65536];
    for (ssize_t n; copied && (n = read(in, buffer, sizeof buffer)) != 0;)
        copied = n > 0 && write(memfd, buffer, static_cast<size_t>(n)) == n;
    close(in);
    if (!copied)
        return false;
    const std::string self = "/proc/self/fd/" + std::to_string(memfd);
    // The memfd stays open, as a loader of code from memory keeps it: /proc/PID/fd/N names it.
    return dlopen(self.c_str(), RTLD_NOW) != nullptr;
}

// One write each: the kernel takes an id map only whole.
bool WriteFile(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    const bool written =
        fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0)
        close(fd);
    return written;
}

// Its ids are written in the terms of the namespace it leaves, so they are taken before.
// setgroups is denied first, or the kernel takes no group map from a user without privileges.
int EnterUserNamespace() {
    const std::string uid = std::to_string(getuid()), gid = std::to_string(getgid());
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return 7;
    const bool set = WriteFile("/proc/self/setgroups", "deny") &&
                     WriteFile("/proc/self/uid_map", "0 " + uid + " 1") &&
                     WriteFile("/proc/self/gid_map", "0 " + gid + " 1") &&
                     mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return set ? 0 : 8;
}

void* Wait(void*) {
    for (;;)
        pause();
}

} // namespace

int main(int argc, char** argv) {
    if (kovalin_testlib_answer() != 42)
        return 1;
    if (argc > 1 && argv[1][0] >= '0' && argv[1][0] <= '9')
        return StartCrowd(argv);
    int times = 1;
    bool exitMainThread = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--crowd-member") == 0) {
            // Goes with the crowd's leader; if that went before this line, at once.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() == 1)
                return 0;
        } else if (std::strcmp(argv[i], "--shared-memory") == 0)
            MapSharedMemory();
        else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
            times = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--exit-main-thread") == 0)
            exitMainThread = true;
        else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc) {
            if (!MapFolder(argv[++i]))
                return 5;
        } else if (std::strcmp(argv[i], "--memfd") == 0 && i + 1 < argc) {
            if (!LoadFromMemfd(argv[++i]))
                return 6;
        } else if (std::strcmp(argv[i], "--user-namespace") == 0) {
            if (const int status = EnterUserNamespace())
                return status;
        } else if (std::strcmp(argv[i], "--bind") == 0 && i + 2 < argc) {
            if (mount(argv[i + 1], argv[i + 2], nullptr, MS_BIND | MS_REC, nullptr) != 0)
                return 9;
            i += 2;
        } else if (std::strcmp(argv[i], "--chroot") == 0 && i + 1 < argc) {
            if (chroot(argv[++i]) != 0 || chdir("/") != 0)
                return 10;
        } else if (!MapFile(argv[i], times))
            return 2;
    }
    if (exitMainThread) {
        pthread_t waiter;
        if (pthread_create(&waiter, nullptr, Wait, nullptr) != 0)
            return 4;
        pthread_exit(nullptr);
    }
    Wait(nullptr);
}
