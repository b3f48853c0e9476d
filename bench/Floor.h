// The floor of a snapshot: opening each process, reading its executable link and its whole
// maps (and with withStat its stat, where the snapshot finds the start time), keeping nothing.
#pragma once

#include <climits>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

volatile long g_floorSink; // so that no read is left out

inline void KeepResult(long value) { g_floorSink = value; }

inline void FloorOnce(bool withStat) {
    char link[PATH_MAX];
    static char buffer[1 << 16];
    {
        DIR* dir = opendir("/proc");
        while (const dirent* e = readdir(dir)) {
            if (e->d_name[0] < '1' || e->d_name[0] > '9')
                continue;
            const int fd = open(("/proc/" + std::string(e->d_name)).c_str(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0)
                continue;
            KeepResult(readlinkat(fd, "exe", link, sizeof link));
            if (withStat) {
                const int stat = openat(fd, "stat", O_RDONLY | O_CLOEXEC);
                if (stat >= 0) {
                    KeepResult(read(stat, buffer, sizeof buffer));
                    close(stat);
                }
            }
            const int maps = openat(fd, "maps", O_RDONLY | O_CLOEXEC);
            if (maps >= 0) {
                while (read(maps, buffer, sizeof buffer) > 0) {
                }
                close(maps);
            }
            close(fd);
        }
        closedir(dir);
    }
}

} // namespace
