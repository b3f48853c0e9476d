// A service's cgroup that a test makes (system.slice/NAME.service, in the first hierarchy the
// machine lets it write), for processes it moves into it; removed again once they have gone.
#pragma once

#include <string>

#include <sys/types.h>

class TestService {
public:
    TestService(); // named after this process, so that tests running at once do not meet
    ~TestService();
    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;

    // Empty when no cgroup could be made here (no root, no writable hierarchy): why not.
    const std::string& WhyNot() const { return m_why; }
    const std::string& Name() const { return m_name; } // "kovalin-test-PID.service"
    // Moves the process in; false when it cannot be.
    bool Move(pid_t pid) const;

private:
    std::string m_folder;
    std::string m_name;
    std::string m_why;
};
