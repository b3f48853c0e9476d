// The folder that files are copied into, on Windows (included by platform/FileCopy.h).
#pragma once

#include "framework/Types.h"

#include <set>
#include <string>
#include <string_view>
#include <utility>

struct CopyResult;
struct LOADEDFILE;

// A folder that files are copied into, one by one (CopyFileW, at any length). It is held open
// from Open to Close, so that it can be neither removed nor renamed meanwhile. A file that this
// folder object wrote is never replaced: a second file of that name is skipped. A destination
// that is the source file itself, whatever its path spells, is never replaced.
class CCopyFolder {
public:
    CCopyFolder() = default;
    CCopyFolder(const CCopyFolder&) = delete;
    CCopyFolder& operator=(const CCopyFolder&) = delete;
    ~CCopyFolder(); // Close()

    // Opens the folder at lpFolder. FALSE when it cannot be used, and in *pWhy (unless null)
    // why: NotFound, NotFolder, AccessDenied or SystemError.
    BOOL Open(const char* lpFolder, CopyResult* pWhy = nullptr);
    void Close();

    // Copies the file at lpSource into the folder as lpName (a name, not a path), replacing
    // what is there unless bFailIfExists.
    CopyResult CopyFile(const char* lpSource, const char* lpName, BOOL bFailIfExists);
    // Copies the loaded file into the folder as lpName. Copying every file of a process into
    // one folder must not destroy one of them with another: a destination that whichLoadedFile
    // says is one of them is never replaced (Windows locks a loaded file against writing, but
    // not every file of the list need still be loaded); any other file there is.
    CopyResult CopyLoadedFile(const LOADEDFILE& file, const char* lpName,
                              const LOADEDFILECHECK& whichLoadedFile);
    // Writes `bytes` into the folder as the file lpName, whole or not at all under that name
    // (written beside it, then moved over it), replacing whatever is there but a folder.
    CopyResult WriteFile(const char* lpName, std::string_view bytes);

private:
    CopyResult CopyChecked(const char* lpSource, const char* lpName, BOOL bFailIfExists,
                           const LOADEDFILECHECK* pWhichLoadedFile);

    HANDLE m_hFolder = INVALID_HANDLE_VALUE; // the open folder, which keeps it where it is
    std::string m_folder;                    // its path, with a separator at its end
    // What this object wrote: the identity (volume, index) of each file it copied.
    std::set<std::pair<ULONGLONG, ULONGLONG>> m_written;
};
