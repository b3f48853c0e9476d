// One process's loaded files as this layer reads them from /proc (ReadLoadedFiles) and as the
// privileged helper sends them: each path kept as its folder, once for all the files in it,
// and its name, so that a list costs what is distinct in it; a file found again by a hash of
// its path and identity (LoadedFileIndex), so that reading one costs time in proportion to
// the process's maps; and a bound on what the list may cost the snapshot, past which it is
// cut and says so.
#pragma once

#include "framework/Types.h"
#include "platform/FileIdentity.h"
#include "platform/LoadedFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class LoadedFileList {
public:
    struct File {
        std::uint32_t nFolder = 0;
        std::uint32_t nNameAt = 0; // where the name starts in the list's text
        std::uint32_t nNameLength = 0;
        BOOL bDeleted = FALSE;
        MAPPING mapping;
    };

    std::size_t Count() const { return m_files.size(); }
    const File& operator[](std::size_t i) const { return m_files[i]; }
    std::size_t FolderCount() const { return m_folders.size(); }
    // A folder is a path up to and with its last '/' (empty for a path without one).
    std::string_view Folder(std::size_t nFolder) const {
        return Text(m_folders[nFolder].at, m_folders[nFolder].length);
    }
    std::string_view Folder(const File& file) const { return Folder(file.nFolder); }
    std::string_view Name(const File& file) const { return Text(file.nNameAt, file.nNameLength); }
    std::size_t PathLength(const File& file) const {
        return m_folders[file.nFolder].length + file.nNameLength;
    }
    std::string Path(const File& file) const;

    // Files were left out: the process maps more than the bound lets a list hold, which is
    // its executable and other files that cost LOADEDFILES_MAX_BYTES at most (LoadedFileCost).
    bool IsCut() const { return m_bCut; }
    void Cut() { m_bCut = true; }

    // Adds a folder for the files to come; its index.
    std::uint32_t AddFolder(std::string_view folder);
    // Adds a file of folder nFolder at the end. False, with nothing added and the list cut,
    // when the list would then cost more than it may; the executable (bExecutable) is not
    // counted, but may cost no more than a whole list.
    bool Add(std::uint32_t nFolder, std::string_view name, const MAPPING& mapping, BOOL bDeleted,
             bool bExecutable = false);
    // The same for a whole path, its folder added anew.
    bool Add(std::string_view path, const MAPPING& mapping, BOOL bDeleted);
    // The file at i becomes the first; the others keep their order.
    void MoveToFront(std::size_t i);
    // Empties the list, keeping its room for the next.
    void Clear();
    // The room it holds, in bytes.
    std::size_t Room() const {
        return m_text.capacity() + m_folders.capacity() * sizeof(Span) +
               m_files.capacity() * sizeof(File);
    }

private:
    struct Span {
        std::uint32_t at;
        std::uint32_t length;
    };
    std::string_view Text(std::uint32_t at, std::uint32_t length) const {
        return std::string_view(m_text).substr(at, length);
    }

    std::string m_text; // the folders and the names, end to end
    std::vector<Span> m_folders;
    std::vector<File> m_files;
    std::size_t m_cost = 0; // of the files kept but the executable
    bool m_bCut = false;
};

// The path split where ReadLoadedFiles keeps it: its folder and its name.
std::string_view FolderOf(std::string_view path);

// Finds a list's folders and files again by a hash of what they are (a file: its folder, name
// and identity), while the list is read: one list at a time, its room reused from one to the
// next.
class LoadedFileIndex {
public:
    // Starts over on `list` (empty, or read before: what it holds is taken in).
    void Reset(const LoadedFileList& list);
    // The folder's index in the list, added to it if it is new.
    std::uint32_t Folder(LoadedFileList& list, std::string_view folder);
    // The index of the file with that folder, name and identity in the list; SIZE_MAX when
    // there is none.
    std::size_t Find(const LoadedFileList& list, std::uint32_t nFolder, std::string_view name,
                     const MAPPING& mapping) const;
    // Takes in the file just added at the list's end.
    void Added(const LoadedFileList& list);
    // The room it holds, in bytes.
    std::size_t Room() const { return (m_folders.capacity() + m_files.capacity()) * sizeof(Slot); }

private:
    // A slot holds the generation it was written in (the high half) and an index plus one.
    using Slot = std::uint64_t;
    static std::size_t FileHash(std::uint32_t nFolder, std::string_view name,
                                const MAPPING& mapping);
    static std::size_t FolderHash(std::string_view folder);
    bool Live(Slot slot) const { return slot >> 32 == m_generation; }
    void Put(std::vector<Slot>& slots, std::size_t hash, std::size_t index) const;
    void Grow(std::vector<Slot>& slots, std::size_t nHeld, const LoadedFileList& list,
              bool bFolders);

    std::vector<Slot> m_folders;
    std::vector<Slot> m_files;
    std::size_t m_nFolders = 0;
    std::size_t m_nFiles = 0;
    std::uint32_t m_generation = 0;
    std::uint32_t m_lastFolder = UINT32_MAX; // most files share the folder of the file before
};

// Reading a list from /proc (ReadLoadedFiles.cpp).

// What reading a process's loaded files came to.
enum class FilesRead {
    Listed,
    Denied, // another user's process: its files are not ours to read
    None,   // a kernel thread, a zombie, a process that has ended, or one whose maps fail
};

// The loaded files of the process whose folder (under the process root) is processFd: its
// executable first, then every other file it maps executable, in address order of its first
// such mapping; a file is one path with one identity (two files can share a path as the kernel
// escapes it, and one file can show under two paths). A process whose main thread has exited
// is read through a live thread, whose folder is opened into threadFd (-1 until then; the
// caller closes it).
FilesRead ReadLoadedFiles(int processFd, DWORD dwProcessId, int& threadFd, LoadedFileList& files);

// One process, whole: what the privileged helper answers about it.
struct ProcessFiles {
    DWORD dwProcessId = 0;
    BOOL bListed = FALSE;
    BOOL bDenied = FALSE;
    ULONGLONG ullStartTime = 0; // 0 unless listed
    LoadedFileList files;
};

// Reads the process with that id from the process root into `process`.
void ReadProcessFiles(DWORD dwProcessId, ProcessFiles& process);
