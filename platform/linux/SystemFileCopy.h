// The folder that files are copied into, on Linux (included by platform/FileCopy.h).
#pragma once

#include "framework/Types.h"
#include "platform/FileIdentity.h"

#include <set>
#include <string_view>
#include <utility>

struct CopyResult;
struct LOADEDFILE;

// A folder that files are copied into, one by one. It is opened once, as named, and every
// later step is taken inside the directory so opened: a folder swapped for a link meanwhile
// changes nothing.
//
// Each copy is written in full and synced before it appears under its name, so that no one
// sees a part of it, a crash leaves either the old file or the new one, and nothing at the
// destination (a link, a file put there meanwhile) is followed or written through. A file
// that this folder object wrote is never replaced: a second file of that name is skipped. A
// copy's permission bits are the source's without set-user-id, set-group-id and sticky, less
// the umask, and it belongs to whoever copies it.
class CCopyFolder {
public:
    CCopyFolder() = default;
    CCopyFolder(const CCopyFolder&) = delete;
    CCopyFolder& operator=(const CCopyFolder&) = delete;
    ~CCopyFolder(); // Close()

    // Opens the folder at lpFolder, looked up one name at a time. A link on the way is
    // followed only where no one but root and the caller may change it, so that another user
    // cannot send the files into a folder of their choosing (root's, as root copies): it is
    // in a folder of root's or the caller's that neither its group nor others may write, or
    // it belongs to root or the caller and is in such a folder that others may write but
    // that has the sticky bit (/tmp); and every folder before it was reached in the same
    // way. FALSE when it cannot be used, and in *pWhy (unless null) why: NotFound, NotFolder,
    // AccessDenied (it may not be entered), UntrustedLink (a link not followed) or
    // SystemError.
    BOOL Open(const char* lpFolder, CopyResult* pWhy = nullptr);
    // Makes the names of the files copied durable and closes the folder.
    void Close();

    // Copies the file at lpSource, its links followed, into the folder as lpName (a name, not
    // a path), replacing what is there unless bFailIfExists. A destination that is the
    // source file itself is never replaced.
    CopyResult CopyFile(const char* lpSource, const char* lpName, BOOL bFailIfExists);
    // Copies the loaded file into the folder as lpName, reading it as its process sees it:
    // through the process's own mapping of it where the system allows that (it takes root),
    // else inside the process's root directory, else at its path (never through a link
    // there); and only a file with the loaded file's identity (IsMappedFile), so that a
    // process in another mount namespace (a container) gives its own file, never another one
    // of that name. A file deleted since it was loaded is copied through its mapping. Copying
    // every file of a process into one folder must not destroy one of them with another
    // (where nothing locks a loaded file): a destination that whichLoadedFile says is one of
    // them is never replaced; any other file there is.
    CopyResult CopyLoadedFile(const LOADEDFILE& file, const char* lpName,
                              const LOADEDFILECHECK& whichLoadedFile);
    // Writes `bytes` into the folder as the file lpName (a name, not a path), as a copy is
    // written: whole or not at all under that name, replacing whatever is there but a folder
    // (a link is replaced, not followed). Its permission bits are 0666 less the umask.
    CopyResult WriteFile(const char* lpName, std::string_view bytes);

private:
    // bOnlyThroughHelper: `in` came from the privileged helper, opened where this user may
    // not, so the copy is the user's alone (0600): the folder or group that kept others from
    // the source do not come along.
    CopyResult CopyOpenFile(int in, const char* lpName, BOOL bFailIfExists,
                            const LOADEDFILECHECK* pWhichLoadedFile, BOOL bOnlyThroughHelper);
    CopyResult Publish(int out, const char* lpTemporary, const char* lpName, BOOL bNoReplace);

    int m_dir = -1;
    bool m_bSyncable = false; // m_dir can be synced (it was opened for reading)
    bool m_bWritten = false;
    // Whether files can be made without a name (O_TMPFILE) and named through /proc, found
    // out on first use.
    bool m_bUnnamedFiles = true;
    // What this object wrote: the identity (device, inode) of each file it published.
    std::set<std::pair<ULONGLONG, ULONGLONG>> m_written;
};

// What a copy says of a failure with that errno (ENOENT: NotFound, EACCES: AccessDenied, ...).
CopyResult CopyFailure(int error);

// Copies the bytes of `source` to `destination` as a CCopyFolder opened on the destination's
// folder does. FALSE on any failure, or when bFailIfExists and the destination exists.
BOOL CopyFileA(const char* source, const char* destination, BOOL bFailIfExists);
