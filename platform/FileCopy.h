// Copying files into a folder: what became of each file, and the folder that files are
// copied into (CCopyFolder, declared for this platform by its SystemFileCopy.h, platform/linux/
// or platform/win32/, which the build puts on the include path).
#pragma once

#include "framework/Types.h"
#include "platform/FileIdentity.h"
#include "platform/LoadedFile.h"

#include <functional>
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

#include "SystemFileCopy.h"
