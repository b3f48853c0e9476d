// Copying files into a folder: what became of each file, and the folder that files are
// copied into (CCopyFolder), declared once here and carried out by each platform's
// FileCopy.cpp (platform/linux/ inside an open directory, platform/win32/ over CopyFileW).
#pragma once

#include "framework/Types.h"
#include "platform/FileIdentity.h"
#include "platform/LoadedFile.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Why a file was not copied, or CopyReason::None when it was.
enum class CopyReason {
    None,
    // Skipped: left alone on purpose.
    AlreadyCopied, // the same copy already wrote a file of that name into the folder
    IsSource,      // the destination is the very file to copy
    IsLoadedFile,  // the destination is another file the process loaded
    Exists,        // a file of that name is there, and the copy was asked not to replace it
    // Failed.
    NotFound,       // no such file (or folder)
    NotFolder,      // the folder named is not a folder
    NotLoadedFile,  // the file at that path is not the one the process loaded any more
    AccessDenied,   // the file may not be read, or the folder entered or written
    NoSpace,        // the folder's file system, or the user's quota, is full
    ReadOnly,       // the folder is on a read-only file system
    FolderInTheWay, // a folder of that name is in the folder
    FolderGone,     // the folder was removed while the copy ran
    NoName,         // the file has no name that can be made in a folder
    SystemError,    // any other failure: CopyResult::nError says which
    // After SystemError, which the privileged helper's answers end at: it never says this.
    UntrustedLink, // the folder's path goes through a link that another user may change
};

struct CopyResult {
    CopyReason reason = CopyReason::None;
    int nError = 0; // the system's error number, for a failure

    bool IsCopied() const { return reason == CopyReason::None; }
    bool IsSkipped() const {
        return reason == CopyReason::AlreadyCopied || reason == CopyReason::IsSource ||
               reason == CopyReason::IsLoadedFile || reason == CopyReason::Exists;
    }
    bool IsFailed() const { return !IsCopied() && !IsSkipped(); }
};

// The system's name for an error number (CopyResult::nError: "EIO", "ERROR_ACCESS_DENIED"),
// for a message; empty for 0.
std::string GetErrorName(int nError);

// Which of a process's loaded files the file with this identity (GetFileIdentity's) is:
// CopyReason::IsSource for the one being copied, IsLoadedFile for another, None for none.
using LOADEDFILECHECK = std::function<CopyReason(const FILEIDENTITY&)>;

// Writes `bytes` as the file at lpPath through a CCopyFolder opened on its folder (see
// CCopyFolder::Open and WriteFile): a reader of lpPath sees the old file or the new one,
// whole, never a part.
CopyResult WriteWholeFile(const char* lpPath, std::string_view bytes);

// A folder that files are copied into, one by one, at a path of any length. A file that this
// folder object wrote is never replaced: a second file of that name is skipped
// (AlreadyCopied). A destination that is the source file itself, whatever its path spells, is
// never replaced (IsSource). A folder in the way of a name is never replaced.
//
// How each platform keeps the folder: Linux opens it once, as named, and takes every later
// step inside the directory so opened (a folder swapped for a link meanwhile changes nothing);
// Windows holds it open from Open to Close, so that it can be neither removed nor renamed.
// How a copy is written: on Linux in full and synced before it appears under its name, so that
// no one sees a part of it, a crash leaves the old file or the new one, and nothing at the
// destination (a link, a file put there meanwhile) is followed or written through; its
// permission bits are the source's without set-user-id, set-group-id and sticky, less the
// umask, and it belongs to whoever copies it. On Windows CopyFileW writes it, attributes and
// all.
class CCopyFolder {
public:
    CCopyFolder();
    CCopyFolder(const CCopyFolder&) = delete;
    CCopyFolder& operator=(const CCopyFolder&) = delete;
    ~CCopyFolder(); // Close()

    // Opens the folder at lpFolder. FALSE when it cannot be used, and in *pWhy (unless null)
    // why: NotFound, NotFolder, AccessDenied (it may not be entered), UntrustedLink or
    // SystemError. UntrustedLink is Linux's, where the path is looked up one name at a time
    // and a link on the way is followed only where no one but root and the caller may change
    // it, so that another user cannot send the files into a folder of their choosing (root's,
    // as root copies): it is in a folder of root's or the caller's that neither its group nor
    // others may write, or it belongs to root or the caller and is in such a folder that
    // others may write but that has the sticky bit (/tmp); and every folder before it was
    // reached in the same way.
    BOOL Open(const char* lpFolder, CopyResult* pWhy = nullptr);
    // Closes the folder (on Linux, after making the names of the files copied durable).
    void Close();

    // Copies the file at lpSource, a link there followed to its file, into the folder as
    // lpName (a name, not a path), replacing what is there unless bFailIfExists (Exists).
    CopyResult CopyFile(const char* lpSource, const char* lpName, BOOL bFailIfExists);
    // Copies the loaded file into the folder as lpName. Copying every file of a process into
    // one folder must not destroy one of them with another: a destination that
    // whichLoadedFile says is one of them is never replaced; any other file there is. Windows
    // locks a loaded file against writing, but not every file of the list need still be
    // loaded; on Linux nothing locks one.
    //
    // Where the file is read: on Windows at its path. On Linux as its process sees it: through
    // the process's own mapping of it where the system allows that (it takes root), else
    // inside the process's root directory, else at its path (never through a link there); and
    // only a file with the loaded file's identity (IsMappedFile), so that a process in another
    // mount namespace (a container) gives its own file, never another one of that name. A file
    // deleted since it was loaded is copied through its mapping.
    CopyResult CopyLoadedFile(const LOADEDFILE& file, const char* lpName,
                              const LOADEDFILECHECK& whichLoadedFile);
    // Writes `bytes` into the folder as the file lpName (a name, not a path), whole or not at
    // all under that name (written apart, then put in its place), replacing whatever is there
    // but a folder (a link is replaced, not followed). On Linux its permission bits are 0666
    // less the umask.
    CopyResult WriteFile(const char* lpName, std::string_view bytes);

    // The open folder and what was written into it, each platform's own.
    struct Impl;

private:
    std::unique_ptr<Impl> m_pImpl;
};
