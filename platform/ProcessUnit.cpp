/*
 * Turns an already filled ProcessUnit into text from its own fields alone, without asking the
 * system again.
 */
#include "platform/ProcessUnit.h"

const char* ProcessUnit::KindName() const {
    switch (kind) {
    case UnitKind::Service:
        return "service";
    case UnitKind::UserService:
        return "user-service";
    case UnitKind::Session:
        return "session";
    case UnitKind::Container:
        return "container";
    // UnitKind::None lands here, as would a kind added without its own case.
    default:
        return "none";
    }
}

CString ProcessUnit::Path() const {
    CString strPath;
    if (kind == UnitKind::UserService)
        strPath.Format("user@%u.service/", static_cast<unsigned>(dwUserId));
    else if (kind == UnitKind::Session)
        strPath.Format("user-%u.slice/", static_cast<unsigned>(dwUserId));
    else if (kind == UnitKind::None)
        return strPath;
    // Service and Container arrive with strPath still empty, so they give the bare name.
    return strPath + strName;
}
