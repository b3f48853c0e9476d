/*
 * Makes a cgroup folder under the first mount point that takes one and removes it on destruction.
 * An empty m_folder marks failure: Move then returns false and m_why holds the reason.
 */
#include "tests/support/TestService.h"

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

TestService::TestService() : m_name("kovalin-test-" + std::to_string(getpid()) + ".service") {
    if (geteuid() != 0) {
        m_why = "making a cgroup takes root";
        return;
    }
    for (const char* mount :
         {"/sys/fs/cgroup/unified", "/sys/fs/cgroup/systemd", "/sys/fs/cgroup"}) {
        std::error_code error;
        const std::string folder = std::string(mount) + "/system.slice/" + m_name;
        // Without cgroup.procs the mount is no cgroup itself. create_directories returns false for
        // a folder that already exists, which is_directory then accepts.
        if (fs::exists(std::string(mount) + "/cgroup.procs") &&
            (fs::create_directories(folder, error) || fs::is_directory(folder))) {
            m_folder = folder;
            return;
        }
    }
    m_why = "no cgroup hierarchy to write here";
}

TestService::~TestService() {
    // Only an empty cgroup can go: its processes have been ended and reaped by now.
    if (!m_folder.empty())
        rmdir(m_folder.c_str());
}

bool TestService::Move(pid_t pid) const {
    return !m_folder.empty() && static_cast<bool>(std::ofstream(m_folder + "/cgroup.procs") << pid);
}
