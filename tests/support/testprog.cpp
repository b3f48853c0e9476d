// A process for tests to find, inspect and end: it loads the test library, then waits to be
// killed. With a number as its argument it starts that many copies of itself first (the
// benchmarks use this for a crowded system) and waits for all of them. Otherwise its arguments
// are, in any order:
//   FILE                a file it maps executable, as a library is mapped;
//   --repeat N          the files after it are mapped N times over, each its own mapping;
//   --shared-memory     the kernel's shared memory, mapped executable: System V and huge pages
//                       where the kernel has them, then a shared anonymous mapping;
//   --exit-main-thread  once all is mapped, the main thread exits and a second one waits: the
//                       process lives on without it.
//   --crowd-member      (given by the crowd's leader to its copies) goes when the leader goes.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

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
        else if (!MapFile(argv[i], times))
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
