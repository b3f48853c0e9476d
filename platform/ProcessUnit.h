// The unit of the service manager a process runs in: what an administrator restarts so that
// the process runs anew (a service, a user's service), or what holds it (a user's session, a
// container). Linux tells it by the process's cgroup; Windows has none of these.
#pragma once

#include "framework/CString.h"
#include "framework/Types.h"

enum class UnitKind {
    None,        // no unit: the root of the hierarchy, or no service manager
    Service,     // a unit of the system's manager: "nginx.service", "init.scope"
    UserService, // a unit of a user's own manager: "pipewire.service"
    Session,     // a user's login session: "session-3.scope"
    Container,   // a container's scope or slice: "docker-<id>.scope", "machine-web.scope"
};

struct ProcessUnit {
    UnitKind kind = UnitKind::None;
    CString strName;      // the unit's own name, as the service manager spells it
    DWORD dwUserId = 0;   // UserService, Session: the user's id
    CString strUser;      // and name, where the system has one for it
    CString strContainer; // Container: its name where the cgroup path gives one, else its id

    // One word for the kind, as the command line writes it: "service", "user-service",
    // "session", "container", or "none".
    const char* KindName() const;
    // The unit where the hierarchy has it, in one field: "nginx.service",
    // "user@1000.service/pipewire.service", "user-1000.slice/session-3.scope",
    // "docker-<id>.scope"; empty for none.
    CString Path() const;
};

// The unit of the process with that id, as the system names it now. FALSE, and *pUnit's kind
// None, when the system tells none (no such process, no cgroups, Windows).
BOOL GetProcessUnit(DWORD dwProcessId, ProcessUnit* pUnit);
