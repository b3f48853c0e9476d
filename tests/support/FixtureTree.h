// A temporary directory laid out like /proc, for what the live system cannot produce on
// demand. The process layer reads it instead of /proc while the tree exists.
#pragma once

#include <string>

class FixtureTree {
public:
    FixtureTree();
    ~FixtureTree(); // removes the tree and points the process layer back at /proc
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;

    // A process whose `exe` link points at `exe` and whose `maps` holds `maps`. An empty
    // `exe` leaves the link out; `maps` == nullptr leaves the file out.
    void AddProcess(unsigned id, const std::string& exe, const char* maps);
    // Another file of a process added before, such as its `stat`.
    void AddFile(unsigned id, const std::string& name, const std::string& text);
    // A link of a process (`name` may lie in a folder, made as needed), such as its `root` or
    // a mapping's entry under `map_files`.
    void AddLink(unsigned id, const std::string& name, const std::string& target);
    const std::string& root() const { return m_root; }

private:
    std::string m_root;
};

// A maps line for an executable mapping of `path` at the given address, one page long. The
// inode is `inode`, or else one that each path has to itself; the device is `device` (a dev_t),
// or else 08:01.
std::string ExecLine(unsigned long address, const std::string& path, unsigned long inode = 0,
                     unsigned long long device = 0);
// The inode ExecLine gives `path`.
unsigned long InodeOf(const std::string& path);
