// The files as a process sees them: a path it loaded a file at, resolved as the process would
// resolve it (in its root, through its mount namespace), and a file it maps, opened through
// its own mapping. A process in a chroot or a container names its files otherwise than we do;
// a path it names is never followed out of its root, nor through a link at its end.
#pragma once

#include "framework/Types.h"
#include "platform/FileCopy.h"
#include "platform/LoadedFile.h"

#include <string_view>

// Opens the regular file at the absolute path lpPath, for reading, as the process sees it:
// resolved inside the process's root directory (an absolute link on the way resolves there
// too, never in ours; no link of /proc's kind is followed), with no final link followed. -1
// when there is no such file, with errno: ELOOP for a link, EISDIR for a folder, EINVAL for a
// device, a pipe or a socket (none of them is the file), and otherwise what the system said
// (ENOENT, EACCES; for the process's root too, when the process is gone or not ours).
int OpenProcessFile(DWORD dwProcessId, const char* lpPath);

// Whether the file at `path`, which maps gave for the process (as our root sees it), is the
// file the process maps at `mapping`: `path` taken as the process names it (our view of its
// root taken off), resolved as OpenProcessFile resolves it, and with bAsOwner with the file
// system rights of the process's owner (it takes root to change them), so that a process's
// links lead nowhere its owner could not go.
BOOL IsFileAtPathMapped(DWORD dwProcessId, std::string_view path, const MAPPING& mapping,
                        bool bAsOwner);

// The own identity (FILEIDENTITY's) of the file that the process maps at the mapping's range,
// through that mapping's link. FALSE when it cannot be read: the mapping is gone, or the
// caller may not follow the link (it takes root).
BOOL GetMappedFileIdentity(DWORD dwProcessId, const MAPPING& mapping, ULONGLONG* pullDevice,
                           ULONGLONG* pullInode);

// The file that the process maps at the mapping's range, opened for reading through that
// mapping: the very file the process mapped, even deleted or of another mount namespace. A
// process whose main thread has exited is read through a live thread. -1 with errno: the
// mapping is gone, the caller may not read it (it takes root), or it is no regular file.
int OpenMappedFile(DWORD dwProcessId, const MAPPING& mapping);

// The loaded file opened for reading as its process sees it, as CCopyFolder::CopyLoadedFile
// reads it: through the process's own mapping where the system allows that (it takes root),
// else at its path as the process names it, else at the path as we see it (never through a
// link there); and only a file with the loaded file's identity. While the privileged helper
// runs, it opens what we may not, and *pbOnlyThroughHelper (unless null) says so. A
// descriptor, or -1 and in *pWhy (unless null) why not (NotLoadedFile when a file was found
// that is another one).
int OpenLoadedFile(const LOADEDFILE& file, CopyResult* pWhy, BOOL* pbOnlyThroughHelper = nullptr);

// The same through the mapping alone: what the privileged helper opens, for which no path a
// process names is a way to a file.
int OpenMappedLoadedFile(const LOADEDFILE& file, CopyResult* pWhy);
