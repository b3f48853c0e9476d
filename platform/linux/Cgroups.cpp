#include "platform/linux/Cgroups.h"

#include "platform/ProcessStatus.h"
#include "platform/linux/ProcFs.h"
#include "platform/linux/ProcMaps.h"
#include "platform/linux/ScopedFd.h"

#include <charconv>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

// A number that is the whole of `text`.
bool ParseId(std::string_view text, DWORD& id) {
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), id);
    return !text.empty() && parsed.ec == std::errc() && parsed.ptr == text.data() + text.size();
}

// `name` as PREFIX<middle>SUFFIX: its middle, or false.
bool Between(std::string_view name, std::string_view prefix, std::string_view suffix,
             std::string_view& middle) {
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix))
        return false;
    middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return true;
}

// systemd writes a '-' of a name as "\x2d" in a unit's name: the name as it was given.
std::string Unescaped(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned value = 0;
        if (name.compare(i, 2, "\\x") == 0 && i + 4 <= name.size() &&
            std::from_chars(name.data() + i + 2, name.data() + i + 4, value, 16).ptr ==
                name.data() + i + 4) {
            out += static_cast<char>(value);
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

// A container's scope, as its runtime names it, and the container it names.
bool IsContainer(std::string_view name, std::string& container) {
    static constexpr std::string_view kById[] = {"docker-", "libpod-", "cri-containerd-", "crio-"};
    std::string_view middle;
    for (const std::string_view prefix : kById)
        if (Between(name, prefix, ".scope", middle)) {
            container.assign(middle);
            return true;
        }
    // systemd-nspawn's and libvirt's machines, LXC's containers: by name.
    if (Between(name, "machine-", ".scope", middle)) {
        container = Unescaped(middle);
        return true;
    }
    if (name.starts_with("lxc.payload.") && name.size() > 12) {
        container.assign(name.substr(12));
        return true;
    }
    return false;
}

// The unit a cgroup path names.
void UnitOfPath(std::string_view path, ProcessUnit& unit) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        if (slash != 0)
            parts.push_back(path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    unit = ProcessUnit{};
    DWORD user = 0;
    bool bUserManager = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        std::string container;
        std::string_view middle;
        // What holds the process from outside first: a container, whatever runs inside it.
        // cgroupfs's drivers name a container's cgroup by its id under theirs.
        if ((part == "docker" || part == "lxc") && i + 1 < parts.size()) {
            unit = ProcessUnit{};
            unit.kind = UnitKind::Container;
            unit.strName = CString(std::string(part) + "/" + std::string(parts[i + 1]));
            unit.strContainer = CString(parts[i + 1]);
            return;
        }
        if (IsContainer(part, container)) {
            unit = ProcessUnit{};
            unit.kind = UnitKind::Container;
            unit.strName = CString(part);
            unit.strContainer = CString(container);
            return;
        }
        if (Between(part, "user-", ".slice", middle) && ParseId(middle, user))
            continue;
        if (Between(part, "user@", ".service", middle) && ParseId(middle, user)) {
            // The user's own manager: what runs under it is its unit; the manager's own
            // processes are the system's unit user@UID.service.
            bUserManager = true;
            unit.kind = UnitKind::Service;
            unit.strName = CString(part);
            continue;
        }
        if (bUserManager && (part.ends_with(".service") || part.ends_with(".scope")) &&
            part != "init.scope") {
            unit.kind = UnitKind::UserService;
            unit.strName = CString(part);
            unit.dwUserId = user;
            continue; // a later one is the unit itself: app.slice/x.service/...
        }
        if (!bUserManager && Between(part, "session-", ".scope", middle)) {
            unit.kind = UnitKind::Session;
            unit.strName = CString(part);
            unit.dwUserId = user;
            return;
        }
        if (!bUserManager && unit.kind == UnitKind::None &&
            (part.ends_with(".service") || part.ends_with(".scope"))) {
            unit.kind = UnitKind::Service;
            unit.strName = CString(part);
        }
    }
}

} // namespace

void ParseCgroupUnit(std::string_view text, ProcessUnit& unit) {
    std::string_view unified, named;
    bool bUnified = false, bNamed = false;
    while (!text.empty()) {
        const std::string_view line = TakeLine(text);
        const std::size_t first = line.find(':');
        const std::size_t second =
            first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::string_view hierarchy = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        if (hierarchy == "0" && controllers.empty()) {
            unified = path;
            bUnified = true;
        } else if (controllers == "name=systemd") {
            named = path;
            bNamed = true;
        }
    }
    unit = ProcessUnit{};
    if (bUnified)
        UnitOfPath(unified, unit);
    if (unit.kind == UnitKind::None && bNamed)
        UnitOfPath(named, unit);
}

BOOL GetProcessUnit(DWORD dwProcessId, ProcessUnit* pUnit) {
    if (!pUnit)
        return FALSE;
    *pUnit = ProcessUnit{};
    const ScopedFd folder(OpenProcessFolder(dwProcessId));
    LineReader cgroup;
    if (folder.get() < 0 || !cgroup.Open(folder.get(), "cgroup"))
        return FALSE;
    std::string text;
    for (std::string_view line; cgroup.Next(line);)
        text.append(line).append("\n");
    ParseCgroupUnit(text, *pUnit);
    if (pUnit->kind == UnitKind::UserService || pUnit->kind == UnitKind::Session) {
        // The user's name, where the system has one: a name a person knows.
        passwd entry{}, *found = nullptr;
        std::vector<char> room(4096);
        if (getpwuid_r(static_cast<uid_t>(pUnit->dwUserId), &entry, room.data(), room.size(),
                       &found) == 0 &&
            found)
            pUnit->strUser = found->pw_name;
    }
    return pUnit->kind != UnitKind::None;
}
