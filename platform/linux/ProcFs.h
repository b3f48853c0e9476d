// The primitives of /proc that the process reader is made of: a process's folder and a live
// thread's, its links and short files, its start time and owner, the kernel threads, pidfds.
// Nothing here keeps a process's files; LoadedFileList.h reads them.
#pragma once

#include "framework/Types.h"
#include "platform/linux/ScopedFd.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

// The directory read for processes is GetProcessRoot()'s (SystemProcessStatus.h): "/proc",
// unless a test lays out its own tree.

// A whole directory name as a process id; false for anything else.
bool ParseProcessId(const char* name, DWORD& id);

// The whole target of a symbolic link, however long; 0, or the errno of the failure.
int ReadLink(int dirfd, const char* name, std::string& target);

// A /proc file that the kernel writes whole with one read, such as a process's stat; empty
// when it cannot be read.
std::string_view ReadShortFile(int dirfd, const char* name, char* text, std::size_t size);

// A mapping's own entry under map_files, "<start>-<end>" in hexadecimal.
struct MappingName {
    char text[48];
    MappingName(ULONGLONG start, ULONGLONG end);
};

// The own identity (FILEIDENTITY's) of the file mapped at [start, end) in the process whose
// folder is dirfd: stat through the mapping's link, which the kernel lets only root follow.
bool MappedFileIdentity(int dirfd, ULONGLONG start, ULONGLONG end, ULONGLONG& device,
                        ULONGLONG& inode);

// A folder of the process's own, as GetProcessRoot() shows it; -1 with errno set.
int OpenProcessFolder(DWORD id);

// Once its main thread has exited, a process's own entries (exe, maps, map_files, root) read
// empty or missing, while each live thread's show the process's: the folder of such a thread,
// or -1.
int OpenLiveThread(int processFd, DWORD id);

// Does `read` (which takes a folder) on the process's folder, or, where the entry it reads is
// missing there because the main thread has exited, on a live thread's. (Such a main thread's
// root is missing; a mapping's entry under its map_files says there is no such process.)
template <class Read> bool ReadOfProcess(int processFd, DWORD id, const Read& read);

// Field `field` (from 3 on, a number) of a /proc/<id>/stat text.
bool ParseStatField(std::string_view text, int field, ULONGLONG& value);
// Field 22 of a process's stat (`name` in the folder dirfd): when it started, in clock ticks
// after boot.
bool ReadStartTime(int dirfd, const char* name, ULONGLONG& startTime);

// The ids of the process root's processes, ascending (threads are not processes). False
// when the root cannot be read.
bool ListProcessFolders(std::vector<DWORD>& ids);
// Whether the process the last listing gave that id is a kernel thread: a process without an
// executable is looked at for a live thread unless it is one of them.
bool IsKernelThread(DWORD id);

// Who the process is to a file system: the ids its file accesses are checked with, and its
// groups, as its status gives them.
struct ProcessCredentials {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};
bool ReadProcessCredentials(int dirfd, ProcessCredentials& credentials);

int PidfdOpen(DWORD id);
int PidfdSendSignal(int pidfd, int sig);
// The id that the pidfd's process has in the pid namespace of the process root: a pidfd names
// a process of this process's namespace, while the ids of the root's may be another's. -1 when
// it cannot be read.
long long PidOfPidfd(int pidfd);

template <class Read> bool ReadOfProcess(int processFd, DWORD id, const Read& read) {
    if (read(processFd))
        return true;
    if (errno != ENOENT && errno != ESRCH)
        return false;
    const ScopedFd thread(OpenLiveThread(processFd, id));
    if (thread.get() < 0) {
        errno = ENOENT;
        return false;
    }
    return read(thread.get());
}
