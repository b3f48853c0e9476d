#include "tests/support/FixtureTree.h"

#include "platform/ProcessStatus.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

FixtureTree::FixtureTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kovalin-proc-XXXXXX");
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_root = pattern;
    SetProcessRoot(m_root);
}

FixtureTree::~FixtureTree() {
    SetProcessRoot("/proc");
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

void FixtureTree::AddProcess(unsigned id, const std::string& exe, const char* maps) {
    const std::filesystem::path dir = std::filesystem::path(m_root) / std::to_string(id);
    std::filesystem::create_directory(dir);
    if (!exe.empty())
        std::filesystem::create_symlink(exe, dir / "exe");
    if (maps)
        std::ofstream(dir / "maps") << maps;
}

std::string ExecLine(unsigned long address, const std::string& path) {
    char head[96];
    std::snprintf(head, sizeof head, "%012lx-%012lx r-xp 00000000 08:01 %lu", address,
                  address + 0x1000, address / 0x1000 + 1);
    return std::string(head) + std::string(26 - 5, ' ') + path + "\n";
}
