// The floor of a snapshot: the work it cannot skip, keeping nothing. Each process is opened and
// its executable link read; a process that has one (the others list no files) has its maps
// read and parsed as the snapshot parses them, each executable mapping of a file taken apart,
// and with withStat its stat read, where the snapshot finds the start time.
#pragma once

#include "platform/linux/ProcMaps.h"

#include <climits>
#include <string>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

volatile long g_floorSink; // so that no read is left out

inline void KeepResult(long value) { g_floorSink = value; }

inline void FloorOnce(bool withStat) {
    char link[PATH_MAX];
    char stat[4096];
    DIR* dir = opendir("/proc");
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9')
            continue;
        const int fd =
            open(("/proc/" + std::string(e->d_name)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (readlinkat(fd, "exe", link, sizeof link) > 0) {
            LineReader maps;
            long files = 0;
            if (maps.Open(fd, "maps")) {
                for (std::string_view line; maps.Next(line);) {
                    MapsLine entry;
                    files += IsExecutableLine(line) && ParseMapsLine(line, entry) &&
                             entry.executable && IsLoadedFilePath(entry.path);
                }
            }
            KeepResult(files);
            if (withStat) {
                const int statFd = openat(fd, "stat", O_RDONLY | O_CLOEXEC);
                if (statFd >= 0) {
                    KeepResult(read(statFd, stat, sizeof stat));
                    close(statFd);
                }
            }
        }
        close(fd);
    }
    closedir(dir);
}

} // namespace
