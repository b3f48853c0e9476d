// How the command line names a loaded file's verdict (FILEVERDICT) for a program: the same
// words in every format, which the manual page lists.
#pragma once

#include "platform/FileCopy.h"
#include "platform/FileVerdict.h"

#include <string>

inline const char* VerdictKey(VerdictKind kind) {
    switch (kind) {
    case VerdictKind::Matches:
        return "matches";
    case VerdictKind::Differs:
        return "differs";
    case VerdictKind::NoPackage:
        return "no_package";
    case VerdictKind::NoChecksum:
        return "no_checksum";
    case VerdictKind::Signed:
        return "signed";
    case VerdictKind::Unsigned:
        return "unsigned";
    case VerdictKind::BadSignature:
        return "bad_signature";
    case VerdictKind::NoFile:
        return "no_file";
    case VerdictKind::Stale:
        return "stale";
    case VerdictKind::Unreadable:
        return "unreadable";
    case VerdictKind::OtherSystem:
        return "other_system";
    case VerdictKind::NoDatabase:
        return "no_database";
    }
    return "unreadable";
}

inline const char* WhereKey(FileWhere where) {
    switch (where) {
    case FileWhere::System:
        return "system";
    case FileWhere::Local:
        return "local";
    case FileWhere::Home:
        return "home";
    case FileWhere::Temporary:
        return "temporary";
    case FileWhere::Elsewhere:
        break;
    }
    return "elsewhere";
}

// What the verdict says besides its kind, for the sixth field of a line: where a file of no
// package lies, how the bytes were read ("mapping" or "path"), the error that kept them from
// being read; "-" when there is nothing to say.
inline std::string VerdictDetail(const FILEVERDICT& verdict) {
    switch (verdict.kind) {
    case VerdictKind::NoPackage:
        return WhereKey(verdict.where);
    case VerdictKind::Matches:
    case VerdictKind::Differs:
        return verdict.bAtPath ? "path" : "mapping";
    case VerdictKind::Unreadable:
        return verdict.nError != 0 ? GetErrorName(verdict.nError) : "-";
    default:
        return "-";
    }
}
