#include "tests/support/FixtureTree.h"

#include "platform/ProcessStatus.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include <sys/sysmacros.h>

FixtureTree::FixtureTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kovalin-proc-XXXXXX");
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_root = pattern;
    SetProcessRoot(m_root);
}

FixtureTree::~FixtureTree() {
    // Restored before the removal, so that the process layer is not left pointing at a vanishing
    // folder. The root becomes /proc whatever it was before, so trees should not overlap.
    SetProcessRoot("/proc");
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

void FixtureTree::AddProcess(unsigned id, const std::string& exe, const char* maps) {
    const std::filesystem::path dir = std::filesystem::path(m_root) / std::to_string(id);
    std::filesystem::create_directory(dir);
    // The target need not exist: a symlink stores any text, even a path ending in " (deleted)".
    if (!exe.empty())
        std::filesystem::create_symlink(exe, dir / "exe");
    if (maps)
        std::ofstream(dir / "maps") << maps;
}

void FixtureTree::AddFile(unsigned id, const std::string& name, const std::string& text) {
    std::ofstream(std::filesystem::path(m_root) / std::to_string(id) / name) << text;
}

void FixtureTree::AddLink(unsigned id, const std::string& name, const std::string& target) {
    const std::filesystem::path link = std::filesystem::path(m_root) / std::to_string(id) / name;
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(target, link);
}

unsigned long InodeOf(const std::string& path) {
    // Lies between 1 and 1000000, never 0, which ExecLine takes as a request for this value.
    return std::hash<std::string>()(path) % 1000000 + 1;
}

std::string ExecLine(unsigned long address, const std::string& path, unsigned long inode,
                     unsigned long long device) {
    if (device == 0)
        device = makedev(8, 1);
    char head[128];
    // Address 0x1000 gives "000000001000-000000002000 r-xp 00000000 08:01 " and then the inode.
    std::snprintf(head, sizeof head, "%012lx-%012lx r-xp 00000000 %02x:%02x %lu", address,
                  address + 0x1000, major(device), minor(device), inode ? inode : InodeOf(path));
    return std::string(head) + std::string(26 - 5, ' ') + path + "\n";
}
