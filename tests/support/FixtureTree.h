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
    const std::string& root() const { return m_root; }

private:
    std::string m_root;
};

// A maps line for an executable mapping of `path` at the given address.
std::string ExecLine(unsigned long address, const std::string& path);
