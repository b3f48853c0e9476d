// A process for tests to find, inspect and end: it loads the test library, then waits to be
// killed. With a number as its argument it starts that many copies of itself first (the
// benchmarks use this for a crowded system) and waits for all of them. Any other arguments are
// files that it maps executable, as a library is mapped, before it waits.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" int kovalin_testlib_answer();

int main(int argc, char** argv) {
    if (kovalin_testlib_answer() != 42)
        return 1;
    if (argc > 1 && argv[1][0] >= '0' && argv[1][0] <= '9') {
        // The crowd goes when whoever started it goes, even if that one crashed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int copies = std::atoi(argv[1]);
        for (int i = 0; i < copies; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                execl("/proc/self/exe", argv[0], static_cast<char*>(nullptr));
                _exit(127);
            }
        }
        std::printf("started %d\n", copies);
        std::fflush(stdout);
        // The whole group is ended together; reap whatever ends before that.
        while (wait(nullptr) > 0 || errno == EINTR) {
        }
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        const int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0 || mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE, fd, 0) == MAP_FAILED)
            return 2;
        close(fd);
    }
    for (;;)
        pause();
}
