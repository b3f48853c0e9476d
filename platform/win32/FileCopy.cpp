/*
 * Copies files, and writes byte strings, into one destination folder whose handle stays open from
 * Open to Close. Both kinds of write need that handle and a plain file name, and both report the
 * outcome as a CopyResult, a reason with the system's error code beside it. Before replacing a
 * file, a copy compares volume and file index to find out what it would overwrite, including the
 * copies made since Open. WriteWholeFile runs the same open and write steps for a single path.
 */
#include "platform/FileCopy.h"

#include "framework/win32/Utf16.h"
#include "platform/FileIdentity.h"
#include "platform/ProcessStatus.h"
#include "platform/win32/LongPath.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

namespace {

// What the system's error means for a copy.
CopyResult Failed(DWORD dwError) {
    // The system's code is kept next to the reason, so errors grouped together can still be told
    // apart: 5 and 32 both give AccessDenied, each with its own number.
    switch (dwError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return {CopyReason::NotFound, static_cast<int>(dwError)};
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return {CopyReason::AccessDenied, static_cast<int>(dwError)};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return {CopyReason::NoSpace, static_cast<int>(dwError)};
    case ERROR_WRITE_PROTECT:
        return {CopyReason::ReadOnly, static_cast<int>(dwError)};
    default:
        return {CopyReason::SystemError, static_cast<int>(dwError)};
    }
}

// A name that makes a file in the folder, and nothing else.
bool IsFileName(std::string_view name) {
    // The colon is refused along with the separators because "C:x" names a drive and "a.txt:b" a
    // stream inside another file.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("\\/:") == std::string_view::npos;
}

bool IsFolder(const std::wstring& path) {
    const DWORD dwAttributes = GetFileAttributesW(path.c_str());
    // The failure value has every bit set, the directory bit too, so it must be ruled out first or
    // a missing path would count as a folder.
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

std::string GetErrorName(int nError) {
    struct Name {
        DWORD dwError;
        const char* name;
    };
    static constexpr Name kNames[] = {
        {ERROR_FILE_NOT_FOUND, "ERROR_FILE_NOT_FOUND"},
        {ERROR_PATH_NOT_FOUND, "ERROR_PATH_NOT_FOUND"},
        {ERROR_ACCESS_DENIED, "ERROR_ACCESS_DENIED"},
        {ERROR_SHARING_VIOLATION, "ERROR_SHARING_VIOLATION"},
        {ERROR_LOCK_VIOLATION, "ERROR_LOCK_VIOLATION"},
        {ERROR_DISK_FULL, "ERROR_DISK_FULL"},
        {ERROR_HANDLE_DISK_FULL, "ERROR_HANDLE_DISK_FULL"},
        {ERROR_WRITE_PROTECT, "ERROR_WRITE_PROTECT"},
        {ERROR_INVALID_NAME, "ERROR_INVALID_NAME"},
    };
    if (nError == 0)
        return {};
    for (const Name& name : kNames)
        if (name.dwError == static_cast<DWORD>(nError))
            return name.name;
    // A code outside the table is shown by number: 80 gives "ERROR 80".
    return "ERROR " + std::to_string(nError);
}

// The open folder, which keeps it where it is, and what was written into it.
struct CCopyFolder::Impl {
    BOOL Open(const char* lpFolder, CopyResult* pWhy);
    void Close();
    CopyResult CopyChecked(const char* lpSource, const char* lpName, BOOL bFailIfExists,
                           const LOADEDFILECHECK* pWhichLoadedFile);
    CopyResult WriteFile(const char* lpName, std::string_view bytes);

    HANDLE m_hFolder = INVALID_HANDLE_VALUE;
    std::string m_folder; // its path, with a separator at its end
    // What this object wrote: the identity (volume, index) of each file it copied.
    std::set<std::pair<ULONGLONG, ULONGLONG>> m_written;
};

CCopyFolder::CCopyFolder() : m_pImpl(std::make_unique<Impl>()) {}

CCopyFolder::~CCopyFolder() { Close(); }

BOOL CCopyFolder::Open(const char* lpFolder, CopyResult* pWhy) {
    return m_pImpl->Open(lpFolder, pWhy);
}

void CCopyFolder::Close() { m_pImpl->Close(); }

CopyResult CCopyFolder::CopyFile(const char* lpSource, const char* lpName, BOOL bFailIfExists) {
    return m_pImpl->CopyChecked(lpSource, lpName, bFailIfExists, nullptr);
}

CopyResult CCopyFolder::CopyLoadedFile(const LOADEDFILE& file, const char* lpName,
                                       const LOADEDFILECHECK& whichLoadedFile) {
    return m_pImpl->CopyChecked(file.lpPath, lpName, FALSE, &whichLoadedFile);
}

CopyResult CCopyFolder::WriteFile(const char* lpName, std::string_view bytes) {
    return m_pImpl->WriteFile(lpName, bytes);
}

BOOL CCopyFolder::Impl::Open(const char* lpFolder, CopyResult* pWhy) {
    // Opening again drops the previous folder and its record of copies, even when the new folder
    // then fails to open.
    Close();
    CopyResult why;
    const std::wstring folder = AfxLongPath(lpFolder ? lpFolder : "");
    // Without FILE_SHARE_DELETE: no one removes or renames the folder while it is open.
    m_hFolder =
        lpFolder && *lpFolder
            ? CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)
            : INVALID_HANDLE_VALUE;
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder, but an ordinary file opens as
    // well, hence the separate IsFolder test. If neither branch applies, the default result
    // stands, which counts as success.
    if (m_hFolder == INVALID_HANDLE_VALUE)
        why = lpFolder && *lpFolder ? Failed(GetLastError()) : CopyResult{CopyReason::NotFound, 0};
    else if (!IsFolder(folder))
        why = {CopyReason::NotFolder, 0};
    if (!why.IsCopied()) {
        Close();
        if (pWhy)
            *pWhy = why;
        return FALSE;
    }
    // A null or empty lpFolder has already failed above, so back() has a character to read.
    // "C:\out" is stored as "C:\out\", while "C:/" stays as it is.
    m_folder = lpFolder;
    if (m_folder.back() != '\\' && m_folder.back() != '/')
        m_folder += '\\';
    return TRUE;
}

void CCopyFolder::Impl::Close() {
    if (m_hFolder != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFolder);
    m_hFolder = INVALID_HANDLE_VALUE;
    m_folder.clear();
    m_written.clear();
}

CopyResult CCopyFolder::Impl::CopyChecked(const char* lpSource, const char* lpName,
                                          BOOL bFailIfExists,
                                          const LOADEDFILECHECK* pWhichLoadedFile) {
    if (m_hFolder == INVALID_HANDLE_VALUE)
        return {CopyReason::FolderGone, 0};
    if (!lpSource || !*lpSource)
        return {CopyReason::NotFound, 0};
    if (!lpName || !IsFileName(lpName))
        return {CopyReason::NoName, 0};
    const std::string destination = m_folder + lpName;
    const std::wstring wideDestination = AfxLongPath(destination);
    ULONGLONG ullVolume = 0, ullIndex = 0;
    // Folders have an identity too, so they are sorted out before the file comparisons.
    if (GetFileIdentity(destination.c_str(), &ullVolume, &ullIndex)) {
        if (IsFolder(wideDestination))
            return {CopyReason::FolderInTheWay, 0};
        // Two sources can share a name: after C:\a\x.dll is copied, C:\b\x.dll finds the first
        // copy at its destination and stops here instead of replacing it.
        if (m_written.contains({ullVolume, ullIndex}))
            return {CopyReason::AlreadyCopied, 0};
        if (pWhichLoadedFile) {
            FILEIDENTITY existing;
            existing.ullDevice = ullVolume;
            existing.ullInode = ullIndex;
            // The caller's check decides whether the existing file is one that must be kept; any
            // reason but None ends the copy before anything is touched.
            if (const CopyReason reason = (*pWhichLoadedFile)(existing); reason != CopyReason::None)
                return {reason, 0};
        }
        ULONGLONG ullSourceVolume = 0, ullSourceIndex = 0;
        // Comparing identities also catches a source reached by another spelling or link.
        if (GetFileIdentity(lpSource, &ullSourceVolume, &ullSourceIndex) &&
            ullSourceVolume == ullVolume && ullSourceIndex == ullIndex)
            return {CopyReason::IsSource, 0};
        if (bFailIfExists)
            return {CopyReason::Exists, 0};
    }
    // bFailIfExists is passed on as well, so a file that appears after the checks above is not
    // replaced.
    if (!CopyFileW(AfxLongPath(lpSource).c_str(), wideDestination.c_str(), bFailIfExists))
        return Failed(GetLastError());
    // The identity is read again because the copy may have created the file. If it can't be read,
    // the copy still succeeds but isn't remembered.
    if (GetFileIdentity(destination.c_str(), &ullVolume, &ullIndex))
        m_written.insert({ullVolume, ullIndex});
    return {};
}

CopyResult CCopyFolder::Impl::WriteFile(const char* lpName, std::string_view bytes) {
    if (m_hFolder == INVALID_HANDLE_VALUE)
        return {CopyReason::FolderGone, 0};
    if (!lpName || !IsFileName(lpName))
        return {CopyReason::NoName, 0};
    const std::wstring destination = AfxLongPath(m_folder + lpName);
    if (IsFolder(destination))
        return {CopyReason::FolderInTheWay, 0};
    // Written in full beside it, then moved over it: a reader sees the old file or the new one.
    const std::wstring temporary =
        destination + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    // For list.txt in process 1234 the temporary is list.txt.1234.tmp; CREATE_ALWAYS overwrites
    // one left from before.
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Failed(GetLastError());
    bool bWritten = true;
    for (std::string_view rest = bytes; bWritten && !rest.empty();) {
        DWORD dwWritten = 0;
        // WriteFile takes a 32-bit count, so 2.5 GiB goes out as 1, 1 and 0.5 GiB. Empty input
        // skips the loop and leaves an empty file.
        const auto dwChunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 30));
        bWritten = ::WriteFile(file, rest.data(), dwChunk, &dwWritten, nullptr) && dwWritten > 0;
        rest.remove_prefix(dwWritten);
    }
    // The data is flushed before the move gives it the final name.
    bWritten = bWritten && FlushFileBuffers(file);
    const DWORD dwError = bWritten ? 0 : GetLastError();
    CloseHandle(file);
    if (!bWritten || !MoveFileExW(temporary.c_str(), destination.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // A write error was saved before CloseHandle could change it, and a move error is fetched
        // before DeleteFileW can.
        const DWORD dwFailed = bWritten ? GetLastError() : dwError;
        DeleteFileW(temporary.c_str());
        return Failed(dwFailed);
    }
    return {};
}

CopyResult WriteWholeFile(const char* lpPath, std::string_view bytes) {
    const std::string path(lpPath ? lpPath : "");
    // The separator stays with the folder, so "C:\x" opens the root "C:\" and not the drive's
    // current folder. A bare name goes to "."; a path that is null or ends in a separator leaves
    // an empty name, which WriteFile answers with NoName.
    const std::size_t slash = path.find_last_of("\\/");
    CCopyFolder into;
    CopyResult why;
    if (!into.Open(slash == std::string::npos ? "." : path.substr(0, slash + 1).c_str(), &why))
        return why;
    return into.WriteFile(path.c_str() + (slash == std::string::npos ? 0 : slash + 1), bytes);
}
