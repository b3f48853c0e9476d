// Reading a process's loaded files from /proc into a LoadedFileList: its executable's link,
// then its maps, line by line.
#include "platform/linux/LoadedFileList.h"

#include "platform/linux/ProcFs.h"
#include "platform/linux/ProcMaps.h"
#include "platform/linux/ScopedFd.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The most room the index keeps from one process to the next: what a few thousand files take.
constexpr std::size_t kIndexRoom = std::size_t{256} << 10;

MAPPING MappingOf(const MapsLine& entry) {
    MAPPING mapping;
    mapping.ullStart = entry.start;
    mapping.ullEnd = entry.end;
    mapping.ullDevice = makedev(entry.major, entry.minor);
    mapping.ullInode = entry.inode;
    return mapping;
}

// The identity of the executable whose path is too long for its link (the kernel writes none
// longer than a page): of the file opened through the link, or stat's when it cannot be read.
bool IdentifyExecutable(int dirfd, FILEIDENTITY& identity) {
    const ScopedFd fd(openat(dirfd, "exe", O_RDONLY | O_CLOEXEC));
    if (fd.get() >= 0 && GetFileIdentityByHandle(fd.get(), &identity))
        return true;
    struct stat exe {};
    if (fstatat(dirfd, "exe", &exe, 0) != 0)
        return false;
    // Where maps shows another device than stat (btrfs, overlayfs), no mapping matches it.
    identity = FILEIDENTITY{};
    identity.ullDevice = exe.st_dev;
    identity.ullInode = exe.st_ino;
    return true;
}

// Whether a file the process maps is `file`: the same identity in maps and, where both own
// identities can be read, the same own one.
bool IsMappedAt(int dirfd, const MAPPING& mapping, const FILEIDENTITY& file) {
    if (!mapping.IsSameFile(file.ullDevice, file.ullInode))
        return false;
    ULONGLONG device = 0, inode = 0;
    return !file.HasOwn() ||
           !MappedFileIdentity(dirfd, mapping.ullStart, mapping.ullEnd, device, inode) ||
           (device == file.ullOwnDevice && inode == file.ullOwnInode);
}

} // namespace

FilesRead ReadLoadedFiles(int processFd, DWORD dwProcessId, int& threadFd, LoadedFileList& files) {
    files.Clear();
    // Read for every process of a snapshot, most of which have none: into room of its own.
    // The kernel writes none longer than a page: a link that fills it is too long to read.
    char exeLink[PATH_MAX];
    std::string_view exe;
    const auto readExe = [&](int dirfd) {
        const ssize_t n = readlinkat(dirfd, "exe", exeLink, sizeof exeLink);
        if (n < 0)
            return errno;
        exe = std::string_view(exeLink, static_cast<std::size_t>(n));
        return static_cast<std::size_t>(n) < sizeof exeLink ? 0 : ENAMETOOLONG;
    };
    int dir = threadFd >= 0 ? threadFd : processFd;
    int exeError = readExe(dir);
    if (exeError == ENOENT && threadFd < 0 && !IsKernelThread(dwProcessId)) {
        // A zombie, or a process whose main thread has exited.
        threadFd = OpenLiveThread(processFd, dwProcessId);
        if (threadFd >= 0) {
            dir = threadFd;
            exeError = readExe(dir);
        }
    }
    FILEIDENTITY exeFile;
    if (exeError == ENAMETOOLONG) {
        // The executable's mapping names it in maps: found below by its identity.
        if (!IdentifyExecutable(dir, exeFile))
            return FilesRead::None;
    } else if (exeError != 0 || exe.empty()) {
        // A kernel thread or a zombie has no executable; another user's process has one that
        // is not ours to read.
        return exeError == EACCES || exeError == EPERM ? FilesRead::Denied : FilesRead::None;
    }
    LineReader maps;
    if (!maps.Open(dir, "maps"))
        return errno == EACCES ? FilesRead::Denied : FilesRead::None;

    // The executable comes first whatever the others cost.
    const bool bExeNamed = exeError == 0;
    const auto isExecutable = [&](std::string_view path, const MAPPING& mapping) {
        return bExeNamed ? path == exe : IsMappedAt(dir, mapping, exeFile);
    };
    thread_local LoadedFileIndex index;
    index.Reset(files);
    // The room a process that maps much took is not kept for the next.
    const struct Trim {
        LoadedFileIndex& index;
        ~Trim() {
            if (index.Room() > kIndexRoom)
                index = LoadedFileIndex{};
        }
    } trim{index};
    std::size_t exeAt = SIZE_MAX;
    // The executable's mapping and path as maps names it, where it lies past the bound.
    MAPPING exeMapping;
    std::string exeMapsPath;
    bool bExeMapped = false;
    // A library's executable mappings usually stand together: the last one's file is looked
    // at first.
    std::size_t last = SIZE_MAX;
    std::string named;
    for (std::string_view line; maps.Next(line);) {
        MapsLine entry;
        if (!IsExecutableLine(line) || !ParseMapsLine(line, entry) || !entry.executable ||
            !IsLoadedFilePath(entry.path))
            continue;
        const MAPPING mapping = MappingOf(entry);
        std::string_view path = entry.path;
        if (HasEscapedNewline(path)) {
            // A newline, or those four bytes in the name itself: the mapping's link knows.
            if (ReadLink(dir, MappingName(entry.start, entry.end).text, named) != 0)
                named = DecodeMapsPath(path);
            path = named;
        }
        const std::string_view folder = FolderOf(path);
        const std::string_view name = path.substr(folder.size());
        if (last < files.Count()) {
            const LoadedFileList::File& file = files[last];
            if (file.mapping.ullDevice == mapping.ullDevice &&
                file.mapping.ullInode == mapping.ullInode && files.Name(file) == name &&
                files.Folder(file) == folder)
                continue;
        }
        if (files.IsCut()) {
            // Nothing more is kept, but the executable is looked for still.
            if (exeAt == SIZE_MAX && !bExeMapped && isExecutable(path, mapping)) {
                exeMapping = mapping;
                exeMapsPath.assign(path);
                bExeMapped = true;
            }
            continue;
        }
        const std::uint32_t nFolder = index.Folder(files, folder);
        if (const std::size_t found = index.Find(files, nFolder, name, mapping);
            found != SIZE_MAX) {
            last = found;
            continue;
        }
        const bool bExe = exeAt == SIZE_MAX && isExecutable(path, mapping);
        if (!files.Add(nFolder, name, mapping, IsDeletedFilePath(path), bExe)) {
            if (bExe) {
                exeMapping = mapping;
                exeMapsPath.assign(path);
                bExeMapped = true;
            }
            continue;
        }
        index.Added(files);
        last = files.Count() - 1;
        if (bExe)
            exeAt = last;
    }
    if (maps.Failed())
        return FilesRead::None;

    if (exeAt == SIZE_MAX) {
        // Never on the inode alone: a long path's executable must be among the mappings.
        if (!bExeNamed && !bExeMapped)
            return FilesRead::None;
        // Past the bound, or not mapped at all (it is its executable all the same): as its link
        // names it, and as maps names it where it is mapped.
        const std::string_view path = bExeNamed ? exe : std::string_view(exeMapsPath);
        const std::uint32_t nFolder = index.Folder(files, FolderOf(path));
        // A program run from memory (a memfd) was never a file on disk to delete.
        if (!files.Add(nFolder, path.substr(FolderOf(path).size()),
                       bExeMapped ? exeMapping : MAPPING{}, IsDeletedFilePath(path), true))
            return FilesRead::None;
        exeAt = files.Count() - 1;
    }
    files.MoveToFront(exeAt);
    return FilesRead::Listed;
}

void ReadProcessFiles(DWORD dwProcessId, ProcessFiles& process) {
    process.dwProcessId = dwProcessId;
    process.bListed = process.bDenied = FALSE;
    process.ullStartTime = 0;
    process.files.Clear();
    const ScopedFd folder(OpenProcessFolder(dwProcessId));
    if (folder.get() < 0) {
        process.bDenied = errno == EACCES;
        return;
    }
    int threadFd = -1;
    const FilesRead read = ReadLoadedFiles(folder.get(), dwProcessId, threadFd, process.files);
    const ScopedFd thread(threadFd);
    process.bListed = read == FilesRead::Listed;
    process.bDenied = read == FilesRead::Denied;
    // Its start time stays the main thread's.
    if (process.bListed)
        ReadStartTime(folder.get(), "stat", process.ullStartTime);
}
