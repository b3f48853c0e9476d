// The command line run in this process, as `kovalin ARGS...` would run: its status and what it
// wrote to each stream.
#pragma once

#include "app/CommandLine.h"
#include "ui/resources/Resources.h"

#include <sstream>
#include <string>
#include <vector>

struct Answer {
    int status;
    std::string out;
    std::string err;
};

inline Answer Kovalin(std::vector<std::string> args) {
    AfxSetResources(&g_kovalinResources);
    args.insert(args.begin(), "kovalin");
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    const int status = RunCommandLine(static_cast<int>(args.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}
