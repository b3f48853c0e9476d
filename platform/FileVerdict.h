// Whether the code a process runs is what was installed: on Linux each loaded file held against
// the package that installed it (dpkg's records of its files and their sums), on Windows each
// module's signature as the system checks it. The bytes judged are the ones the process mapped,
// read through its own mapping where the system allows that.
#pragma once

#include "framework/CString.h"
#include "framework/Types.h"
#include "platform/LoadedFile.h"

enum class VerdictKind {
    Matches,      // the bytes its package recorded (strPackage, strVersion)
    Differs,      // other bytes than its package recorded (strPackage, strVersion)
    NoPackage,    // no package installed it (where: FILEVERDICT::where)
    NoChecksum,   // its package (strPackage) recorded no sum for it: not checked
    Signed,       // Windows: a signature that verifies (strPackage: the signer)
    Unsigned,     // Windows: no signature, in the file or in a catalog of the system
    BadSignature, // Windows: a signature that does not verify
    NoFile,       // code with no file: loaded from memory (a memfd), shared memory
    Stale,        // not checked: replaced or deleted since it was loaded, so what was
                  // installed since describes another file
    Unreadable,   // not checked: its bytes could not be read (nError)
    OtherSystem,  // not checked: the process sees another system's files (a container,
                  // a chroot), which this system's packages do not describe
    NoDatabase,   // not checked: this system keeps no record of what was installed
};

// Where a file no package installed lies.
enum class FileWhere {
    System,    // a folder that packages own: /usr but /usr/local, /lib*, /bin, /sbin, /etc, /boot
    Local,     // /usr/local, /opt: an administrator's own
    Home,      // a user's home folder
    Temporary, // /tmp, /var/tmp, /dev/shm
    Elsewhere,
};

struct FILEVERDICT {
    VerdictKind kind = VerdictKind::Unreadable;
    FileWhere where = FileWhere::Elsewhere; // for NoPackage
    CString strPackage;                     // the package (Windows: the signer)
    CString strVersion;
    // The bytes were read at the file's path (its identity checked), not through the
    // process's mapping: a user may not open another process's mappings, even their own.
    BOOL bAtPath = FALSE;
    int nError = 0; // for Unreadable: the system's error number

    // What an administrator is to look at first: code that is not its package's, code of no
    // package in a folder that packages own, a signature that does not verify.
    bool IsSuspect() const {
        return kind == VerdictKind::Differs || kind == VerdictKind::BadSignature ||
               (kind == VerdictKind::NoPackage && where == FileWhere::System);
    }
};

// Judges each of nFiles loaded files (pVerdicts[i] for pFiles[i]), several read at once where
// the system allows it: reads the record of what was installed the first time it is asked in
// a run (never before), and each distinct file's bytes once a run (again only once the file
// has changed). Nothing is written anywhere.
void VerifyLoadedFiles(const LOADEDFILE* pFiles, DWORD nFiles, FILEVERDICT* pVerdicts);

// The verdict this run already gave the loaded file (the same path and identity), reading
// nothing: FALSE when it has not been judged.
BOOL GetKnownVerdict(const LOADEDFILE& file, FILEVERDICT* pVerdict);
