// A process's memory as its status file tells it, for the benchmarks.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

// The field `name` ("VmHWM:", "RssAnon:", ...) of /proc/<process>/status, in kB; `process` is
// an id or "self". -1 where there is none.
inline long StatusKilobytes(const std::string& process, const std::string& name) {
    std::ifstream status("/proc/" + process + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name, 0) == 0)
            return std::atol(line.c_str() + name.size());
    return -1;
}
