#include "platform/FileCopy.h"

#include "platform/FileIdentity.h"
#include "platform/linux/FileCopyCalls.h"
#include "platform/linux/ProcessFiles.h"
#include "platform/linux/ScopedFd.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CopyReason ReasonOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return CopyReason::NotFound;
    case EACCES:
    case EPERM:
        return CopyReason::AccessDenied;
    case ENOSPC:
    case EDQUOT:
        return CopyReason::NoSpace;
    case EROFS:
        return CopyReason::ReadOnly;
    case EISDIR:
        return CopyReason::FolderInTheWay;
    default:
        return CopyReason::SystemError;
    }
}

CopyResult Failed(int error) { return {ReasonOf(error), error}; }

// A failure to write into the open folder: a name missing there means the folder itself went.
CopyResult FailedWriting(int error) {
    return error == ENOENT ? CopyResult{CopyReason::FolderGone, error} : Failed(error);
}

CopyResult Skipped(CopyReason reason) { return {reason, 0}; }

// A name that stays inside the folder: not a path, nor the folder or its parent.
bool IsPlainName(const char* lpName) {
    return lpName && *lpName && std::strchr(lpName, '/') == nullptr &&
           std::strcmp(lpName, ".") != 0 && std::strcmp(lpName, "..") != 0;
}

std::string SelfFd(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool WriteAll(int to, const char* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t w = write(to, data + done, size - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(w);
    }
    return true;
}

// Copies nSize bytes at nAt, to the same place in the copy.
bool CopyRange(int from, int to, off_t nAt, off_t nSize) {
    off_t in = nAt, out = nAt;
    const off_t end = nAt + nSize;
    while (in < end) {
        const auto want = static_cast<std::size_t>(std::min<off_t>(end - in, off_t{1} << 30));
        const ssize_t n = copy_file_range(from, &in, to, &out, want, 0);
        if (n > 0)
            continue;
        if (n == 0)
            return true; // the file was cut meanwhile: what there is
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return false;
        break; // not between these file systems: copy through a buffer
    }
    char buffer[1 << 16];
    while (in < end) {
        const ssize_t n = pread(
            from, buffer, static_cast<std::size_t>(std::min<off_t>(end - in, sizeof buffer)), in);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = pwrite(to, buffer + done, static_cast<std::size_t>(n - done), out);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += w;
            out += w;
        }
        in += n;
    }
    return true;
}

// The file's bytes as they were when it was opened, its holes kept as holes: a sparse file of
// any size (a user's, that their process maps) takes no more room or time to copy than its
// data, and one that its owner keeps growing is not copied forever.
bool CopyBytes(int from, int to) {
    struct stat st {};
    if (fstat(from, &st) != 0)
        return false;
    const off_t size = st.st_size;
    for (off_t at = 0; at < size;) {
        off_t data = lseek(from, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // holes to the end
        if (data < 0)
            data = at; // no holes told here: all of it is data
        if (data >= size)
            break;
        off_t hole = lseek(from, data, SEEK_HOLE);
        if (hole < 0 || hole > size)
            hole = size;
        if (!CopyRange(from, to, data, hole - data))
            return false;
        at = hole;
    }
    return ftruncate(to, size) == 0;
}

// The process's umask, read without changing it (umask() can only set it, and another thread
// may create a file meanwhile). Where it cannot be read, the strictest usual one.
mode_t CurrentUmask() {
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 077;
    char text[4096];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return 077;
    text[n] = '\0';
    const char* field = std::strstr(text, "\nUmask:");
    if (!field)
        return 077;
    char* end = nullptr;
    const unsigned long mask = std::strtoul(field + 7, &end, 8);
    return end == field + 7 ? 077 : static_cast<mode_t>(mask & 0777);
}

// ".name.XXXXXX": a temporary name beside `name` that no one is likely to use, cut to fit.
std::string TemporaryName(const char* lpName) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6] = {};
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        static unsigned counter = 0;
        const unsigned seed = static_cast<unsigned>(getpid()) * 7919u + ++counter;
        for (std::size_t i = 0; i < sizeof random; ++i)
            random[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
    // Appended, not "." + ...: GCC 12 warns wrongly of an overlap there (-Wrestrict) once
    // this is inlined into a Release build.
    std::string name = ".";
    name.append(std::string_view(lpName).substr(0, NAME_MAX - 8)).append(".");
    for (const unsigned char r : random)
        name += kLetters[r % (sizeof kLetters - 1)];
    return name;
}

// Gives the unnamed file `fd` a temporary name in `dir`; -1 with errno when it cannot.
int LinkTemporary(int fd, int dir, const char* lpName, std::string& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryName(lpName);
        if (linkat(AT_FDCWD, SelfFd(fd).c_str(), dir, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// A new file under a temporary name in `dir`, for writing; -1 with errno when it cannot.
int CreateTemporary(int dir, const char* lpName, std::string& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryName(lpName);
        const int fd = openat(dir, temporary.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// A new file to be published in `dir` as lpName, for writing: unnamed where the file system
// makes such files (bUnnamedFiles, cleared when it does not), else under a temporary name in
// `temporary`. -1 with errno when it cannot be made.
int CreateUnpublished(int dir, bool& bUnnamedFiles, const char* lpName, std::string& temporary) {
    temporary.clear();
    if (bUnnamedFiles) {
        const int fd = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        // Not every file system makes unnamed files (older kernels say EISDIR).
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
            return fd;
        bUnnamedFiles = false;
    }
    return CreateTemporary(dir, lpName, temporary);
}

// Who may change the entries of a folder: root and the caller alone (Closed); anyone, but
// only root and the caller those that belong to them (Sticky, as /tmp: others may add names,
// not take or rename theirs); or someone else too (Open). An access list that lets another
// user write shows in the group bits (its mask); a writable group counts whoever is in it.
enum class FolderKeeper { Closed, Sticky, Open };

bool IsRootOrCaller(uid_t uid) { return uid == 0 || uid == geteuid(); }

FolderKeeper KeeperOf(const struct stat& folder) {
    if (!IsRootOrCaller(folder.st_uid))
        return FolderKeeper::Open;
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return FolderKeeper::Closed;
    return (folder.st_mode & S_ISVTX) != 0 ? FolderKeeper::Sticky : FolderKeeper::Open;
}

// Whether no one but root and the caller may change an entry, which belongs to `owner`, of a
// folder so kept.
bool KeepsEntry(FolderKeeper keeper, uid_t owner) {
    return keeper == FolderKeeper::Closed ||
           (keeper == FolderKeeper::Sticky && IsRootOrCaller(owner));
}

// A folder on the way, held for its path alone.
struct WalkedFolder {
    WalkedFolder(int fd, bool bFixed, const struct stat& folder)
        : fd(fd), bFixed(bFixed), keeper(KeeperOf(folder)), owner(folder.st_uid) {}

    // Whether no one but root and the caller may change this entry of the folder, nor which
    // folder this is.
    bool Keeps(uid_t entryOwner) const { return bFixed && KeepsEntry(keeper, entryOwner); }

    ScopedFd fd;
    bool bFixed; // no one but root and the caller may change which folder this is
    FolderKeeper keeper;
    uid_t owner;
};

constexpr int kMaxLinks = 40; // as many as the kernel follows in one path

// Puts the names of `path` before those still to be walked.
void WalkNext(std::deque<std::string>& names, std::string_view path) {
    std::deque<std::string> first;
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (const std::string_view name = path.substr(start, slash - start);
            !name.empty() && name != ".")
            first.emplace_back(name);
        start = slash + 1;
    }
    names.insert(names.begin(), first.begin(), first.end());
}

// The folder at lpFolder, held for its path alone (O_PATH), or -1 with why. Every name is
// looked up in the folder before it, no link followed by the system: a link is followed here
// only where WalkedFolder::Keeps it, so that no one else may make the path lead elsewhere
// while it is walked or before. ".." goes back to the folder the walk came from: the one
// that holds a folder now may be another, if someone else may move it.
int OpenFolderPath(const char* lpFolder, CopyResult& why) {
    std::deque<WalkedFolder> way;
    // The walk starts at the root, or at the current folder, either already ours.
    const auto start = [&](const char* lpStart) {
        const int fd = open(lpStart, O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat folder;
        if (fd < 0 || fstat(fd, &folder) != 0) {
            why = Failed(errno);
            if (fd >= 0)
                close(fd);
            return false;
        }
        way.clear();
        way.emplace_back(fd, true, folder);
        return true;
    };
    const auto fail = [&](CopyResult result) {
        why = result;
        return -1;
    };
    if (!start(*lpFolder == '/' ? "/" : "."))
        return -1;
    std::deque<std::string> names;
    WalkNext(names, lpFolder);
    int nLinks = 0;
    while (!names.empty()) {
        const std::string name = std::move(names.front());
        names.pop_front();
        const WalkedFolder& here = way.back();
        if (name == "..") {
            if (way.size() > 1) {
                way.pop_back();
                continue;
            }
            // Above where the walk started: the folder that holds it now.
            ScopedFd up(openat(here.fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            struct stat folder;
            if (up.get() < 0 || fstat(up.get(), &folder) != 0)
                return fail(Failed(errno));
            const bool bFixed = here.bFixed && KeepsEntry(KeeperOf(folder), here.owner);
            way.clear();
            way.emplace_back(up.release(), bFixed, folder);
            continue;
        }
        // O_DIRECTORY makes an automounted folder appear; a link or a file is looked at again.
        int fd = openat(here.fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 && (errno == ENOTDIR || errno == ELOOP))
            fd = openat(here.fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        ScopedFd entry(fd);
        struct stat found;
        if (entry.get() < 0 || fstat(entry.get(), &found) != 0)
            return fail(errno == ENOTDIR ? CopyResult{CopyReason::NotFolder, ENOTDIR}
                                         : Failed(errno));
        const bool bKept = here.Keeps(found.st_uid);
        if (S_ISDIR(found.st_mode)) {
            way.emplace_back(entry.release(), bKept, found);
            continue;
        }
        if (!S_ISLNK(found.st_mode))
            return fail({CopyReason::NotFolder, ENOTDIR});
        if (!bKept)
            return fail({CopyReason::UntrustedLink, ELOOP});
        if (++nLinks > kMaxLinks)
            return fail(Failed(ELOOP));
        // Read from the link that was looked at, not from its name again.
        char target[PATH_MAX];
        const ssize_t n = readlinkat(entry.get(), "", target, sizeof target);
        if (n < 0)
            return fail(Failed(errno));
        if (n == 0 || static_cast<std::size_t>(n) == sizeof target)
            return fail(Failed(n == 0 ? ENOENT : ENAMETOOLONG));
        const std::string_view path(target, static_cast<std::size_t>(n));
        if (path.front() == '/' && !start("/"))
            return -1;
        WalkNext(names, path);
    }
    return way.back().fd.release();
}

} // namespace

CopyResult CopyFailure(int error) { return Failed(error); }

std::string GetErrorName(int nError) {
    if (nError == 0)
        return "";
    const char* name = strerrorname_np(nError);
    return name ? name : "errno " + std::to_string(nError);
}

// The folder, opened once, and what was written into it.
struct CCopyFolder::Impl {
    BOOL Open(const char* lpFolder, CopyResult* pWhy);
    void Close();
    CopyResult CopyFile(const char* lpSource, const char* lpName, BOOL bFailIfExists);
    CopyResult CopyLoadedFile(const LOADEDFILE& file, const char* lpName,
                              const LOADEDFILECHECK& whichLoadedFile);
    CopyResult WriteFile(const char* lpName, std::string_view bytes);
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

CCopyFolder::CCopyFolder() : m_pImpl(std::make_unique<Impl>()) {}

CCopyFolder::~CCopyFolder() { Close(); }

BOOL CCopyFolder::Open(const char* lpFolder, CopyResult* pWhy) {
    return m_pImpl->Open(lpFolder, pWhy);
}

void CCopyFolder::Close() { m_pImpl->Close(); }

CopyResult CCopyFolder::CopyFile(const char* lpSource, const char* lpName, BOOL bFailIfExists) {
    return m_pImpl->CopyFile(lpSource, lpName, bFailIfExists);
}

CopyResult CCopyFolder::CopyLoadedFile(const LOADEDFILE& file, const char* lpName,
                                       const LOADEDFILECHECK& whichLoadedFile) {
    return m_pImpl->CopyLoadedFile(file, lpName, whichLoadedFile);
}

CopyResult CCopyFolder::WriteFile(const char* lpName, std::string_view bytes) {
    return m_pImpl->WriteFile(lpName, bytes);
}

BOOL CCopyFolder::Impl::Open(const char* lpFolder, CopyResult* pWhy) {
    Close();
    m_written.clear();
    const auto fail = [&](CopyResult why) {
        if (pWhy)
            *pWhy = why;
        return FALSE;
    };
    if (!lpFolder || !*lpFolder)
        return fail(Failed(ENOENT));
    CopyResult why;
    ScopedFd path(OpenFolderPath(lpFolder, why));
    if (path.get() < 0)
        return fail(why);
    // Read access lets the folder's entries be synced at the end; a folder that may only be
    // written into is held for its path alone.
    int dir = openat(path.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_bSyncable = dir >= 0;
    if (dir < 0 && errno == EACCES)
        dir = path.release();
    if (dir < 0)
        return fail(Failed(errno));
    // Every later step looks a name up in it.
    if (faccessat(dir, ".", X_OK, AT_EACCESS) != 0) {
        const int error = errno;
        close(dir);
        return fail(Failed(error));
    }
    m_dir = dir;
    m_bWritten = false;
    // An unnamed file gets its name through /proc (which takes no privilege, unlike linking
    // the descriptor itself); without /proc, files are written under a temporary name.
    m_bUnnamedFiles = faccessat(AT_FDCWD, SelfFd(m_dir).c_str(), F_OK, 0) == 0;
    if (pWhy)
        *pWhy = {};
    return TRUE;
}

void CCopyFolder::Impl::Close() {
    if (m_dir < 0)
        return;
    if (m_bWritten && m_bSyncable)
        fsync(m_dir);
    close(m_dir);
    m_dir = -1;
}

CopyResult CCopyFolder::Impl::CopyFile(const char* lpSource, const char* lpName,
                                       BOOL bFailIfExists) {
    if (m_dir < 0)
        return Failed(EBADF);
    if (!lpSource || !*lpSource)
        return Failed(ENOENT);
    errno = 0;
    ScopedFd in(OpenRegularFile(lpSource, FALSE));
    if (in.get() < 0)
        return Failed(errno != 0 ? errno : EINVAL); // EINVAL: not a regular file
    return CopyOpenFile(in.get(), lpName, bFailIfExists, nullptr, FALSE);
}

CopyResult CCopyFolder::Impl::CopyLoadedFile(const LOADEDFILE& file, const char* lpName,
                                             const LOADEDFILECHECK& whichLoadedFile) {
    if (m_dir < 0)
        return Failed(EBADF);
    CopyResult why;
    BOOL bOnlyThroughHelper = FALSE;
    ScopedFd in(OpenLoadedFile(file, &why, &bOnlyThroughHelper));
    if (in.get() < 0)
        return why;
    return CopyOpenFile(in.get(), lpName, FALSE, &whichLoadedFile, bOnlyThroughHelper);
}

CopyResult CCopyFolder::Impl::CopyOpenFile(int in, const char* lpName, BOOL bFailIfExists,
                                           const LOADEDFILECHECK* pWhichLoadedFile,
                                           BOOL bOnlyThroughHelper) {
    if (!IsPlainName(lpName))
        return {CopyReason::NoName, 0};
    struct stat from;
    if (fstat(in, &from) != 0)
        return Failed(errno);

    // What is at the destination: whether it may be replaced, and whether anything is there.
    bool bExists = false;
    const auto look = [&]() -> CopyResult {
        struct stat existing;
        bExists = fstatat(m_dir, lpName, &existing, AT_SYMLINK_NOFOLLOW) == 0;
        if (!bExists)
            return errno == ENOENT ? CopyResult{} : FailedWriting(errno);
        if (S_ISDIR(existing.st_mode))
            return Failed(EISDIR);
        if (S_ISREG(existing.st_mode)) {
            if (m_written.count({existing.st_dev, existing.st_ino}))
                return Skipped(CopyReason::AlreadyCopied);
            if (existing.st_dev == from.st_dev && existing.st_ino == from.st_ino)
                return Skipped(CopyReason::IsSource); // writing it would destroy it
            // The loaded files are told apart by their mappings' identities: the file's is
            // taken the same way (where it can be read).
            if (pWhichLoadedFile) {
                FILEIDENTITY identity;
                identity.ullDevice = existing.st_dev;
                identity.ullInode = existing.st_ino;
                ScopedFd fd(OpenRegularFileAt(m_dir, lpName, TRUE));
                if (fd.get() >= 0)
                    GetFileIdentityByHandle(fd.get(), &identity);
                if (const CopyReason loaded = (*pWhichLoadedFile)(identity);
                    loaded != CopyReason::None)
                    return Skipped(loaded);
            }
        }
        // Anything else (a link, a pipe) is replaced; what it names is untouched.
        return bFailIfExists ? Skipped(CopyReason::Exists) : CopyResult{};
    };
    if (const CopyResult seen = look(); !seen.IsCopied())
        return seen;

    // The copy is written where no one can reach it: an unnamed file, else one under a
    // temporary name, removed again unless it is published.
    std::string temporary;
    const int fd = CreateUnpublished(m_dir, m_bUnnamedFiles, lpName, temporary);
    if (fd < 0)
        return FailedWriting(errno);
    ScopedFd out(fd);
    const auto removeTemporary = [&] {
        if (!temporary.empty())
            unlinkat(m_dir, temporary.c_str(), 0);
    };
    // A copy is a plain file of whoever copies it: a set-user-id program of another user
    // must not become one of ours. Its bytes are on disk before its name is.
    const mode_t mode = (bOnlyThroughHelper ? 0600 : from.st_mode & 0777) & ~CurrentUmask();
    struct stat made;
    if (!CopyBytes(in, out.get()) || fchmod(out.get(), mode) != 0 || fsync(out.get()) != 0 ||
        fstat(out.get(), &made) != 0) {
        const int error = errno;
        removeTemporary();
        return FailedWriting(error);
    }

    // A file that appears at the destination meanwhile is looked at again, as the first was.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            if (const CopyResult seen = look(); !seen.IsCopied()) {
                removeTemporary();
                return seen;
            }
        }
        const CopyResult published =
            Publish(out.get(), temporary.c_str(), lpName, bFailIfExists || !bExists);
        if (published.IsCopied()) {
            m_written.insert({made.st_dev, made.st_ino});
            m_bWritten = true;
            return published;
        }
        if (published.nError != EEXIST) {
            removeTemporary();
            return published;
        }
    }
    removeTemporary();
    return FailedWriting(EEXIST);
}

CopyResult CCopyFolder::Impl::WriteFile(const char* lpName, std::string_view bytes) {
    if (m_dir < 0)
        return Failed(EBADF);
    if (!IsPlainName(lpName))
        return {CopyReason::NoName, 0};
    std::string temporary;
    const int fd = CreateUnpublished(m_dir, m_bUnnamedFiles, lpName, temporary);
    if (fd < 0)
        return FailedWriting(errno);
    ScopedFd out(fd);
    CopyResult result;
    if (!WriteAll(out.get(), bytes.data(), bytes.size()) ||
        fchmod(out.get(), 0666 & ~CurrentUmask()) != 0 || fsync(out.get()) != 0)
        result = FailedWriting(errno);
    else
        result = Publish(out.get(), temporary.c_str(), lpName, FALSE);
    if (!result.IsCopied() && !temporary.empty())
        unlinkat(m_dir, temporary.c_str(), 0);
    m_bWritten = m_bWritten || result.IsCopied();
    return result;
}

// Gives the written file `out` (named lpTemporary, or unnamed when that is empty) the name
// lpName: replacing what is there, or with bNoReplace only where nothing is (EEXIST when
// something is). Either way in one step: no one sees the name without the whole file.
CopyResult CCopyFolder::Impl::Publish(int out, const char* lpTemporary, const char* lpName,
                                      BOOL bNoReplace) {
    if (*lpTemporary) {
        if (!bNoReplace)
            return renameat(m_dir, lpTemporary, m_dir, lpName) == 0 ? CopyResult{}
                                                                    : FailedWriting(errno);
        if (renameat2(m_dir, lpTemporary, m_dir, lpName, RENAME_NOREPLACE) == 0)
            return {};
        // Some file systems (NFS) cannot rename without replacing: a link cannot replace.
        if (errno != EINVAL && errno != ENOSYS)
            return FailedWriting(errno);
        if (linkat(m_dir, lpTemporary, m_dir, lpName, 0) != 0)
            return FailedWriting(errno);
        unlinkat(m_dir, lpTemporary, 0);
        return {};
    }
    // A link to an existing name fails, on every file system (NFS included).
    if (bNoReplace)
        return linkat(AT_FDCWD, SelfFd(out).c_str(), m_dir, lpName, AT_SYMLINK_FOLLOW) == 0
                   ? CopyResult{}
                   : FailedWriting(errno);
    // Only a rename replaces a name in one step, and only a named file can be renamed: the
    // name it gets for that lasts no longer than the two calls.
    std::string temporary;
    if (LinkTemporary(out, m_dir, lpName, temporary) != 0)
        return FailedWriting(errno);
    if (renameat(m_dir, temporary.c_str(), m_dir, lpName) == 0)
        return {};
    const int error = errno;
    unlinkat(m_dir, temporary.c_str(), 0);
    return FailedWriting(error);
}

namespace {

// The folder of a path and the name in it ("." for a bare name).
std::pair<std::string, std::string> SplitPath(const char* lpPath) {
    const std::string path(lpPath);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

} // namespace

BOOL CopyFileA(const char* source, const char* destination, BOOL bFailIfExists) {
    if (!source || !destination || !*destination)
        return FALSE;
    const auto [folder, name] = SplitPath(destination);
    CCopyFolder into;
    return into.Open(folder.c_str()) &&
           into.CopyFile(source, name.c_str(), bFailIfExists).IsCopied();
}

CopyResult WriteWholeFile(const char* lpPath, std::string_view bytes) {
    if (!lpPath || !*lpPath)
        return Failed(ENOENT);
    const auto [folder, name] = SplitPath(lpPath);
    CCopyFolder into;
    CopyResult why;
    if (!into.Open(folder.c_str(), &why))
        return why;
    return into.WriteFile(name.c_str(), bytes);
}
