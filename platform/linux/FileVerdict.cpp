#include "platform/FileVerdict.h"

#include "platform/PrivilegedHelper.h"
#include "platform/ProcessStatus.h"
#include "platform/linux/Md5.h"
#include "platform/linux/PackageIndex.h"
#include "platform/linux/ProcFs.h"
#include "platform/linux/ProcMaps.h"
#include "platform/linux/ProcessFiles.h"
#include "platform/linux/ScopedFd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kAdminDir = "/var/lib/dpkg";
// What is read of a file before it is known to be a package's: more than nearly every
// library, a fraction of a second to read.
constexpr std::uint64_t kEarlyReadLimit = std::uint64_t{64} << 20;

FileWhere WhereOf(std::string_view path) {
    const auto under = [&](std::string_view folder) {
        return path.starts_with(folder) && path.size() > folder.size() &&
               path[folder.size()] == '/';
    };
    if (under("/usr/local") || under("/opt"))
        return FileWhere::Local;
    if (under("/home") || under("/root"))
        return FileWhere::Home;
    if (under("/tmp") || under("/var/tmp") || under("/dev/shm"))
        return FileWhere::Temporary;
    if (under("/usr") || path.starts_with("/lib") || under("/bin") || under("/sbin") ||
        under("/etc") || under("/boot"))
        return FileWhere::System;
    return FileWhere::Elsewhere;
}

// Which bytes a sum was taken of: one file, as it was then.
struct FileVersion {
    dev_t device = 0;
    ino_t inode = 0;
    long long changedSeconds = 0;
    long nanoseconds = 0;
    off_t size = 0;
    auto operator<=>(const FileVersion&) const = default;
};

// A loaded file as the main list asks about it: its path and identity in maps.
using KnownKey = std::tuple<std::string, ULONGLONG, ULONGLONG>;

class Verifier {
public:
    static Verifier& Get() {
        static Verifier verifier;
        return verifier;
    }

    void Verify(const LOADEDFILE& file, FILEVERDICT& verdict);
    bool Known(const LOADEDFILE& file, FILEVERDICT& verdict) {
        if (!m_bAnyJudged.load(std::memory_order_acquire) || !file.lpPath)
            return false;
        const std::lock_guard lock(m_mutex);
        const auto it = m_known.find({file.lpPath, file.mapping.ullDevice, file.mapping.ullInode});
        if (it == m_known.end())
            return false;
        verdict = it->second;
        return true;
    }

private:
    // The index, read on a thread of its own from the first question on, while the first
    // files' bytes are read; read again once dpkg has changed what is installed (its status
    // file is rewritten whenever it does), since the sums of an upgraded package describe the
    // files that new processes load.
    std::shared_ptr<const PackageIndex> Index(bool bWait, bool bNewProcess) {
        {
            const std::lock_guard lock(m_mutex);
            const std::optional<timespec> changed = StatusChanged();
            if (!m_ready.valid() || (bNewProcess && changed)) {
                if (m_ready.valid())
                    m_known.clear();
                m_statusTime = changed.value_or(timespec{});
                m_ready = std::async(std::launch::async, [] {
                              auto index = std::make_shared<PackageIndex>();
                              return index->Read(kAdminDir)
                                         ? std::shared_ptr<const PackageIndex>(std::move(index))
                                         : nullptr;
                          }).share();
            }
        }
        // Each thread waits on a copy of its own: one future is not to be shared between them.
        std::shared_future<std::shared_ptr<const PackageIndex>> ready;
        {
            const std::lock_guard lock(m_mutex);
            ready = m_ready;
        }
        if (!bWait && ready.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return nullptr;
        return ready.get();
    }
    // The status file's time when it differs from the one the index was read at.
    std::optional<timespec> StatusChanged() const {
        struct stat st {};
        if (stat((std::string(kAdminDir) + "/status").c_str(), &st) != 0)
            return std::nullopt;
        if (m_ready.valid() && st.st_mtim.tv_sec == m_statusTime.tv_sec &&
            st.st_mtim.tv_nsec == m_statusTime.tv_nsec)
            return std::nullopt;
        return st.st_mtim;
    }
    // The sum already taken of the very file the process maps, found by a look at it through
    // the mapping's own entry (one stat, where we may look there: it takes root), as long as
    // the file has not changed since; nothing else is opened or read.
    std::optional<Md5::Digest> KnownSum(const LOADEDFILE& file);
    // The sum of the open file's bytes, taken once for each version of the file; none where
    // the file is larger than nLimit bytes (bTooLarge). Only the bytes it had when it was
    // opened are read: a file that its owner keeps growing is not read forever.
    std::optional<Md5::Digest> Sum(int fd, std::uint64_t nLimit, bool& bTooLarge, int& nError);
    // Whether the open file, another than the one at its path in our own view (one bound over
    // it in a mount namespace of its process's) and of another size, differs from its
    // package for that alone: when ours has the package's bytes. Ours is read, once a run,
    // as every process that maps it would have it read; the other is not.
    bool DiffersFromOursInSize(int fd, std::string_view path,
                               const std::vector<PackageIndex::Owner>& owners,
                               std::uint64_t nLimit);
    // Whether the process sees the files we see: its root is ours. Asked once for each
    // process in turn, since its files are judged one after the other.
    bool SeesOurFiles(DWORD dwProcessId, bool& bNewProcess);
    void Remember(const LOADEDFILE& file, const FILEVERDICT& verdict) {
        const std::lock_guard lock(m_mutex);
        m_known[{file.lpPath, file.mapping.ullDevice, file.mapping.ullInode}] = verdict;
        m_bAnyJudged.store(true, std::memory_order_release);
    }

    std::shared_future<std::shared_ptr<const PackageIndex>> m_ready;
    timespec m_statusTime{};
    std::mutex m_mutex;
    std::map<FileVersion, Md5::Digest> m_sums;
    std::map<KnownKey, FILEVERDICT> m_known;
    std::atomic<bool> m_bAnyJudged{false};
    DWORD m_dwLastProcess = 0;
    // The folder of the process whose files are judged, kept while they are.
    DWORD m_dwFolderProcess = 0;
    ScopedFd m_folder;
    bool m_bLastSeesOurs = true;
};

std::optional<Md5::Digest> Verifier::Sum(int fd, std::uint64_t nLimit, bool& bTooLarge,
                                         int& nError) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        nError = errno;
        return std::nullopt;
    }
    const FileVersion version{st.st_dev, st.st_ino, st.st_ctim.tv_sec, st.st_ctim.tv_nsec,
                              st.st_size};
    {
        const std::lock_guard lock(m_mutex);
        if (const auto it = m_sums.find(version); it != m_sums.end())
            return it->second;
    }
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > nLimit) {
        bTooLarge = true;
        return std::nullopt;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    static thread_local std::vector<char> buffer(std::size_t{256} << 10);
    Md5 md5;
    std::uint64_t nLeft = static_cast<std::uint64_t>(st.st_size);
    while (nLeft > 0) {
        const ssize_t n = read(fd, buffer.data(), std::min<std::uint64_t>(buffer.size(), nLeft));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            nError = errno;
            return std::nullopt;
        }
        if (n == 0)
            break;
        md5.Update(buffer.data(), static_cast<std::size_t>(n));
        nLeft -= static_cast<std::uint64_t>(n);
    }
    const Md5::Digest digest = md5.Final();
    // A file changed while it was read: the sum is of what was read, and is not kept for it.
    struct stat after {};
    if (nLeft != 0 || fstat(fd, &after) != 0 || after.st_size != st.st_size ||
        after.st_ctim.tv_sec != st.st_ctim.tv_sec || after.st_ctim.tv_nsec != st.st_ctim.tv_nsec)
        return digest;
    const std::lock_guard lock(m_mutex);
    m_sums[version] = digest;
    return digest;
}

bool Verifier::DiffersFromOursInSize(int fd, std::string_view path,
                                     const std::vector<PackageIndex::Owner>& owners,
                                     std::uint64_t nLimit) {
    struct stat theirs {
    }, ours{};
    const std::string at(path);
    // (stat first: a package's path that holds a device is not opened)
    if (fstat(fd, &theirs) != 0 || stat(at.c_str(), &ours) != 0 || !S_ISREG(ours.st_mode) ||
        (theirs.st_dev == ours.st_dev && theirs.st_ino == ours.st_ino) ||
        theirs.st_size == ours.st_size)
        return false;
    const ScopedFd our(open(at.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    bool bTooLarge = false;
    int nError = 0;
    const std::optional<Md5::Digest> sum =
        our.get() >= 0 ? Sum(our.get(), nLimit, bTooLarge, nError) : std::nullopt;
    return sum && std::ranges::any_of(owners, [&](const PackageIndex::Owner& owner) {
               return owner.sum && *owner.sum == *sum;
           });
}

std::optional<Md5::Digest> Verifier::KnownSum(const LOADEDFILE& file) {
    const std::lock_guard lock(m_mutex);
    if (m_sums.empty() || !file.mapping.HasRange())
        return std::nullopt;
    if (m_dwFolderProcess != file.dwProcessId || m_folder.get() < 0) {
        m_folder.reset(OpenProcessFolder(file.dwProcessId));
        m_dwFolderProcess = file.dwProcessId;
    }
    struct stat st {};
    // A folder kept for a process that has ended names no mapping: nothing is found.
    if (m_folder.get() < 0 ||
        fstatat(m_folder.get(), MappingName(file.mapping.ullStart, file.mapping.ullEnd).text, &st,
                0) != 0 ||
        !S_ISREG(st.st_mode))
        return std::nullopt;
    const auto it =
        m_sums.find({st.st_dev, st.st_ino, st.st_ctim.tv_sec, st.st_ctim.tv_nsec, st.st_size});
    if (it == m_sums.end())
        return std::nullopt;
    return it->second;
}

bool Verifier::SeesOurFiles(DWORD dwProcessId, bool& bNewProcess) {
    {
        const std::lock_guard lock(m_mutex);
        bNewProcess = dwProcessId != m_dwLastProcess;
        if (!bNewProcess)
            return m_bLastSeesOurs;
    }
    // Its root is ours when it is the same folder: a service the service manager sandboxes in
    // a mount namespace of its own still has it (its other mounts may be read-only, or a /tmp
    // of its own, and its files are still judged by the path it names), while a container's
    // or a chroot's root is another folder. What may not be looked at (another user's
    // process, for a user) is taken to be ours: the helper's answers are of our files.
    bool bOurs = true;
    const ScopedFd process(OpenProcessFolder(dwProcessId));
    struct stat itsRoot {
    }, ourRoot{};
    if (process.get() >= 0 &&
        ReadOfProcess(process.get(), dwProcessId,
                      [&](int dirfd) { return fstatat(dirfd, "root/", &itsRoot, 0) == 0; }) &&
        stat("/", &ourRoot) == 0)
        bOurs = itsRoot.st_dev == ourRoot.st_dev && itsRoot.st_ino == ourRoot.st_ino;
    const std::lock_guard lock(m_mutex);
    m_dwLastProcess = dwProcessId;
    m_bLastSeesOurs = bOurs;
    return bOurs;
}

// The loaded file's bytes as the process mapped them: through its mapping where we may open
// it, else through the helper where it runs (it opens any mapping), else at the path (a user
// may open no mapping, not even of their own processes), and only that very file.
int OpenToJudge(const LOADEDFILE& file, FILEVERDICT& verdict) {
    CopyResult why;
    verdict.bAtPath = FALSE;
    int fd = OpenMappedLoadedFile(file, &why);
    if (fd >= 0)
        return fd;
    if (IsPrivilegedHelperRunning()) {
        if (HelperOpenFile(file.dwProcessId, file.mapping, &fd, &why) && fd >= 0)
            return fd;
    } else if ((fd = OpenLoadedFile(file, &why)) >= 0) {
        verdict.bAtPath = TRUE;
        return fd;
    }
    verdict.nError = why.nError != 0 ? why.nError : ENOENT;
    return -1;
}

void Verifier::Verify(const LOADEDFILE& file, FILEVERDICT& verdict) {
    verdict = FILEVERDICT{};
    const std::string_view path = file.lpPath ? file.lpPath : "";
    if (IsMemoryFilePath(path) || IsKernelSharedMemoryPath(path)) {
        verdict.kind = VerdictKind::NoFile;
        Remember(file, verdict);
        return;
    }
    if (path.empty() || !file.mapping.HasIdentity()) {
        verdict.nError = ENOENT;
        return;
    }
    // The sums installed since describe the new file, not the one the process runs.
    if (file.bDeleted && !IsLoadedFileAtItsPath(file)) {
        verdict.kind = VerdictKind::Stale;
        Remember(file, verdict);
        return;
    }
    bool bNewProcess = false;
    if (!SeesOurFiles(file.dwProcessId, bNewProcess)) {
        verdict.kind = VerdictKind::OtherSystem;
        Remember(file, verdict);
        return;
    }
    // Until the index is there, the bytes of a file of a library's size are read first:
    // reading the index overlaps them. A larger one waits to be known as a package's, so that
    // no one's file of any size is read for nothing.
    std::shared_ptr<const PackageIndex> index = Index(false, bNewProcess);
    std::optional<Md5::Digest> sum;
    bool bTried = false;
    bool bUnread = false;                    // differs without being read
    std::vector<PackageIndex::Owner> owners; // once the index is there
    const auto takeSum = [&](std::uint64_t nLimit) {
        bTried = true;
        bUnread = false;
        if ((sum = KnownSum(file)))
            return;
        const ScopedFd fd(OpenToJudge(file, verdict));
        if (fd.get() < 0)
            return;
        if (!owners.empty() && DiffersFromOursInSize(fd.get(), path, owners, nLimit))
            bUnread = true;
        else
            sum = Sum(fd.get(), nLimit, bUnread, verdict.nError);
    };
    if (!index) {
        takeSum(kEarlyReadLimit);
        bTried = !bUnread;
        index = Index(true, false);
    }
    if (!index) {
        verdict.kind = VerdictKind::NoDatabase;
        return;
    }
    owners = index->Find(path);
    const PackageIndex::Owner* summed = nullptr;
    // No file of a package is larger than all that the package installs: a larger one at its
    // path (bound there in a mount namespace of a user's own, say) differs, unread; so does
    // one of another size than ours where ours is the package's (DiffersFromOursInSize).
    std::uint64_t nLimit = 0;
    for (const PackageIndex::Owner& owner : owners)
        if (owner.sum) {
            if (!summed)
                summed = &owner;
            nLimit =
                std::max(nLimit, owner.nInstalledBytes != 0 ? owner.nInstalledBytes : UINT64_MAX);
        }
    if (!summed) {
        // Judged by its path alone: whatever was read of it meanwhile does not count.
        verdict = FILEVERDICT{};
        if (owners.empty()) {
            verdict.kind = VerdictKind::NoPackage;
            verdict.where = WhereOf(path);
        } else {
            verdict.kind = VerdictKind::NoChecksum;
            verdict.strPackage = CString(owners.front().package);
            verdict.strVersion = CString(owners.front().version);
        }
        Remember(file, verdict);
        return;
    }
    if (!bTried)
        takeSum(nLimit);
    if (bUnread) {
        verdict.kind = VerdictKind::Differs;
        verdict.strPackage = CString(summed->package);
        verdict.strVersion = CString(summed->version);
        Remember(file, verdict);
        return;
    }
    if (!sum) {
        verdict.kind = VerdictKind::Unreadable;
        return;
    }
    // Packages of two architectures may both list a file; the one whose bytes it has.
    for (const PackageIndex::Owner& owner : owners)
        if (owner.sum && *owner.sum == *sum)
            summed = &owner;
    verdict.kind = *summed->sum == *sum ? VerdictKind::Matches : VerdictKind::Differs;
    verdict.strPackage = CString(summed->package);
    verdict.strVersion = CString(summed->version);
    Remember(file, verdict);
}

} // namespace

void VerifyLoadedFiles(const LOADEDFILE* pFiles, DWORD nFiles, FILEVERDICT* pVerdicts) {
    // Reading and summing a process's libraries takes most of a verification: a few threads
    // share it. The helper answers one question at a time, so while it runs, one thread asks.
    constexpr unsigned kMaxThreads = 4;
    const unsigned nThreads =
        IsPrivilegedHelperRunning()
            ? 1
            : std::min({kMaxThreads, std::max(1U, std::thread::hardware_concurrency()),
                        static_cast<unsigned>(nFiles)});
    std::atomic<DWORD> next{0};
    const auto work = [&] {
        for (DWORD i; (i = next.fetch_add(1)) < nFiles;)
            Verifier::Get().Verify(pFiles[i], pVerdicts[i]);
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < nThreads; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
}

BOOL GetKnownVerdict(const LOADEDFILE& file, FILEVERDICT* pVerdict) {
    FILEVERDICT ignored;
    return Verifier::Get().Known(file, pVerdict ? *pVerdict : ignored);
}
