#include "platform/linux/ProcessFiles.h"

#include "platform/FileIdentity.h"
#include "platform/PrivilegedHelper.h"
#include "platform/ProcessStatus.h"
#include "platform/linux/FileCopyCalls.h"
#include "platform/linux/ProcFs.h"
#include "platform/linux/ProcMaps.h"
#include "platform/linux/ScopedFd.h"

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/openat2.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// While it lives, this thread's file accesses are checked as those of another user (only the
// file system ids and the groups change; root's other rights stay). Restored as it goes.
class FileAccessAs {
public:
    explicit FileAccessAs(const ProcessCredentials& who) {
        const int n = getgroups(0, nullptr);
        if (n < 0)
            return;
        m_groups.resize(static_cast<std::size_t>(n));
        if (getgroups(n, m_groups.data()) != n)
            return;
        m_uid = static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1)));
        m_gid = static_cast<gid_t>(setfsgid(static_cast<gid_t>(-1)));
        m_bChanged = true;
        if (setgroups(who.groups.size(), who.groups.data()) != 0)
            return;
        setfsgid(who.gid);
        setfsuid(who.uid);
        // Each returns the id it had: asked again, what it has now.
        m_bActive = static_cast<gid_t>(setfsgid(static_cast<gid_t>(-1))) == who.gid &&
                    static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))) == who.uid;
    }
    ~FileAccessAs() {
        if (!m_bChanged)
            return;
        const int error = errno;
        setfsuid(m_uid);
        setfsgid(m_gid);
        setgroups(m_groups.size(), m_groups.data());
        errno = error;
    }
    FileAccessAs(const FileAccessAs&) = delete;
    FileAccessAs& operator=(const FileAccessAs&) = delete;
    bool IsActive() const { return m_bActive; }

private:
    std::vector<gid_t> m_groups;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_bChanged = false;
    bool m_bActive = false;
};

// maps names a process's files as our root sees them; the process names them from its own
// root, which in a chroot lies inside ours: the path it names is what follows our view of its
// root. A file outside its root (loaded before a chroot) it does not name at all: such a path
// is ours, looked up from our root. In a mount namespace of its own (a container) the kernel
// shows its root as "/", and its paths as it names them.
struct ProcessPath {
    std::string_view path;
    bool bInItsRoot = true;
};

ProcessPath ProcessPathOf(int dirfd, std::string_view path) {
    std::string root;
    if (ReadLink(dirfd, "root", root) != 0 || root == "/" || !root.starts_with('/'))
        return {path, true};
    if (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/')
        return {path.substr(root.size()), true};
    return {path, false};
}

// The regular file at lpPath as the process sees it (ProcessPathOf), as a path-only descriptor
// (it opens nothing), or -1 with errno set. With bAsOwner, looked up with the file system
// rights of the process's owner.
int OpenProcessPath(DWORD dwProcessId, std::string_view lpPath, bool bAsOwner) {
    if (lpPath.empty() || lpPath.front() != '/' || lpPath.find('\0') != std::string_view::npos) {
        errno = EINVAL;
        return -1;
    }
    const ScopedFd process(OpenProcessFolder(dwProcessId));
    if (process.get() < 0)
        return -1;
    ScopedFd root;
    std::string path;
    if (!ReadOfProcess(process.get(), dwProcessId, [&](int dirfd) {
            root.reset(openat(dirfd, "root", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (root.get() < 0)
                return false;
            const ProcessPath seen = ProcessPathOf(dirfd, lpPath);
            path.assign(seen.path);
            if (!seen.bInItsRoot)
                root.reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            return root.get() >= 0;
        }))
        return -1;
    ProcessCredentials owner;
    if (bAsOwner && !ReadProcessCredentials(process.get(), owner)) {
        errno = ESRCH;
        return -1;
    }
    open_how how{};
    how.flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
    const auto resolve = [&] {
        return static_cast<int>(syscall(SYS_openat2, root.get(), path.c_str(), &how, sizeof how));
    };
    ScopedFd fd;
    if (bAsOwner) {
        const FileAccessAs as(owner);
        if (!as.IsActive()) {
            errno = EPERM;
            return -1;
        }
        fd.reset(resolve());
    } else {
        fd.reset(resolve());
    }
    if (fd.get() < 0)
        return -1;
    struct stat file {};
    if (fstat(fd.get(), &file) != 0)
        return -1;
    if (!S_ISREG(file.st_mode)) {
        // What stands there is not the file: a link (never followed), a folder, or a device,
        // a pipe or a socket.
        errno = S_ISLNK(file.st_mode) ? ELOOP : S_ISDIR(file.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    return fd.release();
}

// Whether the open file is the loaded file, by the identity rule of the whole program.
bool IsLoadedFile(int fd, const LOADEDFILE& file) {
    FILEIDENTITY identity;
    return GetFileIdentityByHandle(fd, &identity) && IsMappedFile(file, identity);
}

} // namespace

int OpenProcessFile(DWORD dwProcessId, const char* lpPath) {
    const ScopedFd path(OpenProcessPath(dwProcessId, lpPath ? lpPath : "", false));
    // Opened through the descriptor, so what is read is what was resolved.
    return path.get() < 0 ? -1 : ReopenForReading(path.get());
}

BOOL IsFileAtPathMapped(DWORD dwProcessId, std::string_view path, const MAPPING& mapping,
                        bool bAsOwner) {
    const ScopedFd at(OpenProcessPath(dwProcessId, path, bAsOwner));
    if (at.get() < 0 || !mapping.HasRange())
        return FALSE;
    // Where the mapping's own file can be looked at (it takes root), the two are compared as
    // they are: one file, or two.
    ULONGLONG device = 0, inode = 0;
    struct stat file {};
    if (GetMappedFileIdentity(dwProcessId, mapping, &device, &inode))
        return fstat(at.get(), &file) == 0 && file.st_dev == device && file.st_ino == inode;
    // Else as any file is held against a loaded one: its identity as maps would show it.
    FILEIDENTITY identity;
    const ScopedFd fd(ReopenForReading(at.get()));
    if (fd.get() < 0 || !GetFileIdentityByHandle(fd.get(), &identity)) {
        if (fstat(at.get(), &file) != 0)
            return FALSE;
        identity = FILEIDENTITY{};
        identity.ullDevice = file.st_dev;
        identity.ullInode = file.st_ino;
    }
    LOADEDFILE loaded;
    loaded.dwProcessId = dwProcessId;
    loaded.mapping = mapping;
    return IsMappedFile(loaded, identity);
}

BOOL IsLoadedFileAtItsPath(const LOADEDFILE& file) {
    if (!file.lpPath)
        return FALSE;
    BOOL bThere = FALSE;
    if (IsPrivilegedHelperRunning() &&
        HelperIsFileAtItsPath(file.dwProcessId, file.mapping, &bThere))
        return bThere;
    return IsFileAtPathMapped(file.dwProcessId, file.lpPath, file.mapping, false);
}

BOOL IsMappedFile(const LOADEDFILE& file, const FILEIDENTITY& identity) {
    if (!file.mapping.IsSameFile(identity.ullDevice, identity.ullInode))
        return FALSE;
    // Looked at only now, for the few files that match in maps: the mapped file's own
    // identity, where the system shows it, confirms the match or refutes it.
    ULONGLONG ullDevice = 0, ullInode = 0;
    if (!identity.HasOwn() ||
        !GetMappedFileIdentity(file.dwProcessId, file.mapping, &ullDevice, &ullInode))
        return TRUE;
    return ullDevice == identity.ullOwnDevice && ullInode == identity.ullOwnInode;
}

BOOL GetMappedFileIdentity(DWORD dwProcessId, const MAPPING& mapping, ULONGLONG* pullDevice,
                           ULONGLONG* pullInode) {
    if (!pullDevice || !pullInode || !mapping.HasRange())
        return FALSE;
    BOOL bKnown = FALSE;
    if (IsPrivilegedHelperRunning() &&
        HelperMappedFileIdentity(dwProcessId, mapping, &bKnown, pullDevice, pullInode))
        return bKnown;
    const ScopedFd process(OpenProcessFolder(dwProcessId));
    if (process.get() < 0)
        return FALSE;
    return ReadOfProcess(process.get(), dwProcessId, [&](int dirfd) {
        return MappedFileIdentity(dirfd, mapping.ullStart, mapping.ullEnd, *pullDevice, *pullInode);
    });
}

int OpenMappedFile(DWORD dwProcessId, const MAPPING& mapping) {
    const ScopedFd process(OpenProcessFolder(dwProcessId));
    if (process.get() < 0)
        return -1;
    if (!mapping.HasRange()) {
        errno = EINVAL;
        return -1;
    }
    int fd = -1;
    // The mapping's entry is a link of /proc's kind, to the mapped file itself: following it
    // is the point.
    ReadOfProcess(process.get(), dwProcessId, [&](int dirfd) {
        fd = OpenRegularFileAt(dirfd, MappingName(mapping.ullStart, mapping.ullEnd).text, FALSE);
        return fd >= 0;
    });
    return fd;
}

int OpenMappedLoadedFile(const LOADEDFILE& file, CopyResult* pWhy) {
    CopyResult ignored;
    CopyResult& why = pWhy ? *pWhy : ignored;
    why = {CopyReason::NotLoadedFile, 0};
    if (!file.mapping.HasIdentity())
        return -1;
    errno = 0;
    ScopedFd fd(OpenMappedFile(file.dwProcessId, file.mapping));
    if (fd.get() >= 0)
        return IsLoadedFile(fd.get(), file) ? fd.release() : -1;
    // A mapping that is gone (or whose process is) is a file no longer there.
    if (errno != EINVAL)
        why = CopyFailure(errno == ESRCH ? ENOENT : errno);
    return -1;
}

namespace {

// OpenLoadedFile's ways that take no helper: what this process itself may open.
int OpenLoadedFileOurselves(const LOADEDFILE& file, CopyResult& why) {
    // Each way to the file: what it opened (or -1) and the error it gave.
    bool bOther = false; // a file was found that is another one
    int denied = 0, missing = 0, other = 0, mapping = 0;
    const auto tried = [&](int fd, int error) {
        if (fd >= 0) {
            if (IsLoadedFile(fd, file))
                return fd;
            close(fd);
            bOther = true;
        } else if (error == EACCES || error == EPERM) {
            denied = error;
        } else if (error == ENOENT || error == ENOTDIR) {
            missing = error;
        } else if (error == ELOOP || error == EINVAL || error == 0) {
            bOther = true; // a link, or something other than a file, at that path
        } else {
            other = error;
        }
        return -1;
    };
    if (file.mapping.HasRange()) {
        errno = 0;
        const int fd = OpenMappedFile(file.dwProcessId, file.mapping);
        if (fd >= 0 && IsLoadedFile(fd, file))
            return fd;
        // Reading a mapping takes a privilege that most users lack: its refusal says
        // nothing about the file.
        mapping = fd >= 0 ? 0 : errno;
        if (fd >= 0)
            close(fd);
    }
    // At its path, and where the kernel marks it deleted, also without the mark: a file
    // renamed over it there is not it, which says more than "no such file".
    std::string paths[2];
    if (file.lpPath && file.lpPath[0] == '/' && !IsMemoryFilePath(file.lpPath)) {
        paths[0] = file.lpPath;
        if (paths[0].size() > kDeletedSuffix.size() && paths[0].ends_with(kDeletedSuffix))
            paths[1] = paths[0].substr(0, paths[0].size() - kDeletedSuffix.size());
    }
    for (const std::string& path : paths) {
        if (path.empty())
            continue;
        errno = 0;
        int fd = OpenProcessFile(file.dwProcessId, path.c_str());
        if ((fd = tried(fd, errno)) >= 0)
            return fd;
        // Where the process's root is not ours to enter, the path as we see it: the same
        // file in the same mount namespace. A link there is never the loaded file.
        errno = 0;
        fd = OpenRegularFile(path.c_str(), TRUE);
        if ((fd = tried(fd, errno)) >= 0)
            return fd;
    }
    if (bOther)
        why = {CopyReason::NotLoadedFile, 0};
    else if (denied || missing || other)
        why = CopyFailure(denied ? denied : missing ? missing : other);
    else if (mapping)
        why = CopyFailure(mapping);
    return -1;
}

} // namespace

int OpenLoadedFile(const LOADEDFILE& file, CopyResult* pWhy, BOOL* pbOnlyThroughHelper) {
    CopyResult ignored;
    CopyResult& why = pWhy ? *pWhy : ignored;
    if (pbOnlyThroughHelper)
        *pbOnlyThroughHelper = FALSE;
    // A file the system gave no path for is not there to copy; without an identity, no file
    // could be told to be the one the process loaded.
    why = file.lpPath && *file.lpPath ? CopyResult{CopyReason::NotLoadedFile, 0}
                                      : CopyFailure(ENOENT);
    if (!file.mapping.HasIdentity())
        return -1;
    const int fd = OpenLoadedFileOurselves(file, why);
    if (fd >= 0 || !IsPrivilegedHelperRunning())
        return fd;
    // What we may not open, the privileged helper opens through the mapping and passes on;
    // its answer is the one that counts.
    int helped = -1;
    if (!HelperOpenFile(file.dwProcessId, file.mapping, &helped, &why))
        return -1;
    if (helped >= 0 && pbOnlyThroughHelper)
        *pbOnlyThroughHelper = TRUE;
    return helped;
}
