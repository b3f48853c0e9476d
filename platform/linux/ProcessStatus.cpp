// The process-status calls over /proc: a query handle is the process's folder, a terminate
// handle a pidfd. While the privileged helper runs, the handles are its (HelperProcess.cpp):
// each call takes one branch to them.
#include "platform/ProcessStatus.h"

#include "platform/PrivilegedHelper.h"
#include "platform/linux/LoadedFileList.h"
#include "platform/linux/ProcFs.h"
#include "platform/linux/ProcessHandle.h"
#include "platform/linux/ScopedFd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

DWORD& LastError() {
    thread_local DWORD error = 0;
    return error;
}

const LoadedFileList::File* FileOf(HANDLE hProcess, HMODULE hModule) {
    const std::uintptr_t token = reinterpret_cast<std::uintptr_t>(hModule);
    if (!hProcess || token == 0 || token > hProcess->read.files.Count())
        return nullptr;
    return &hProcess->read.files[token - 1];
}

// The tokens of the handle's files, as EnumProcessModules gives them.
BOOL ModuleTokens(const ProcessHandle& process, HMODULE* lphModule, DWORD cb, DWORD* lpcbNeeded) {
    const auto count = static_cast<DWORD>(process.read.files.Count());
    *lpcbNeeded = static_cast<DWORD>(count * sizeof(HMODULE));
    const DWORD fit = std::min<DWORD>(count, cb / sizeof(HMODULE));
    for (DWORD i = 0; i < fit; ++i)
        lphModule[i] = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(i) + 1);
    return TRUE;
}

// The handle kept for the next OpenProcess.
std::unique_ptr<ProcessHandle>& SpareHandle() {
    thread_local std::unique_ptr<ProcessHandle> spare;
    return spare;
}

// The most room a spare handle's list keeps: a process that maps much is not paid for again.
constexpr std::size_t kSpareRoom = std::size_t{1} << 20;

} // namespace

std::unique_ptr<ProcessHandle> NewProcessHandle() {
    std::unique_ptr<ProcessHandle> handle = std::move(SpareHandle());
    if (!handle)
        return std::make_unique<ProcessHandle>();
    handle->Reset();
    return handle;
}

void DeleteProcessHandle(ProcessHandle* process) {
    if (!SpareHandle() && process->read.files.Room() <= kSpareRoom)
        SpareHandle().reset(process);
    else
        delete process;
}

void SetLastError(DWORD dwErrCode) { LastError() = dwErrCode; }
DWORD GetLastError() { return LastError(); }

BOOL IsUserAnAdmin() { return geteuid() == 0; }

AdminAccount GetAdminAccount() { return AdminAccount::Root; }

BOOL EnumProcesses(DWORD* pProcessIds, DWORD cb, DWORD* pcbReturned) {
    if (BOOL bListed = FALSE; HelperEnumProcesses(pProcessIds, cb, pcbReturned, &bListed))
        return bListed;
    thread_local std::vector<DWORD> ids;
    if (!ListProcessFolders(ids))
        return FALSE;
    const std::size_t n = std::min<std::size_t>(ids.size(), cb / sizeof(DWORD));
    std::copy_n(ids.begin(), n, pProcessIds);
    *pcbReturned = static_cast<DWORD>(n * sizeof(DWORD));
    return TRUE;
}

HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL /*bInheritHandle: always close-on-exec*/,
                   DWORD dwProcessId) {
    if (dwProcessId == 0)
        return nullptr;
    if (BOOL bAnswered = FALSE; IsPrivilegedHelperRunning()) {
        std::unique_ptr<ProcessHandle> helped =
            HelperOpenProcess(dwDesiredAccess, dwProcessId, &bAnswered);
        if (bAnswered)
            return helped.release();
    }
    std::unique_ptr<ProcessHandle> handle = NewProcessHandle();
    handle->dwProcessId = dwProcessId;
    if (dwDesiredAccess & (PROCESS_TERMINATE | SYNCHRONIZE)) {
        handle->kind = ProcessHandle::Kind::Pidfd;
        handle->fd = PidfdOpen(dwProcessId);
        if (handle->fd < 0)
            return nullptr;
        // Signal 0 only checks that we may signal it. The id is one of the process root's,
        // where the rows come from; the pidfd's process is the one that id names there, or
        // nothing is ended through it.
        if (PidfdSendSignal(handle->fd, 0) != 0 || PidOfPidfd(handle->fd) != dwProcessId) {
            close(handle->fd);
            return nullptr;
        }
        return handle.release();
    }
    handle->kind = ProcessHandle::Kind::Folder;
    handle->fd = OpenProcessFolder(dwProcessId);
    if (handle->fd < 0) {
        SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : 0);
        return nullptr;
    }
    return handle.release();
}

BOOL EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb, DWORD* lpcbNeeded) {
    if (!hProcess || hProcess->kind == ProcessHandle::Kind::Pidfd)
        return FALSE;
    if (hProcess->IsHelpers())
        return HelperHandleModules(*hProcess) && ModuleTokens(*hProcess, lphModule, cb, lpcbNeeded);
    // Read at the first call: a caller whose buffer was too small asks again at once, and a
    // process that maps much would cost as much again.
    ProcessFiles& read = hProcess->read;
    if (!hProcess->bRead) {
        const FilesRead result =
            ReadLoadedFiles(hProcess->fd, hProcess->dwProcessId, hProcess->threadFd, read.files);
        read.bListed = result == FilesRead::Listed;
        read.bDenied = result == FilesRead::Denied;
        hProcess->bRead = true;
    }
    if (!read.bListed) {
        SetLastError(read.bDenied ? ERROR_ACCESS_DENIED : 0);
        return FALSE;
    }
    return ModuleTokens(*hProcess, lphModule, cb, lpcbNeeded);
}

BOOL IsModuleListCut(HANDLE hProcess) { return hProcess && hProcess->read.files.IsCut(); }

DWORD GetModuleFileNameExA(HANDLE hProcess, HMODULE hModule, char* lpFilename, DWORD nSize) {
    const LoadedFileList::File* file = FileOf(hProcess, hModule);
    if (!file || nSize == 0)
        return 0;
    const LoadedFileList& files = hProcess->read.files;
    const std::string_view folder = files.Folder(*file);
    const std::string_view name = files.Name(*file);
    const std::size_t length = folder.size() + name.size();
    if (length >= nSize) {
        const std::size_t fromFolder = std::min<std::size_t>(folder.size(), nSize - 1);
        std::memcpy(lpFilename, folder.data(), fromFolder);
        std::memcpy(lpFilename + fromFolder, name.data(), nSize - 1 - fromFolder);
        lpFilename[nSize - 1] = '\0';
        return nSize;
    }
    std::memcpy(lpFilename, folder.data(), folder.size());
    std::memcpy(lpFilename + folder.size(), name.data(), name.size());
    lpFilename[length] = '\0';
    return static_cast<DWORD>(length);
}

BOOL GetLoadedFileInfo(HANDLE hProcess, HMODULE hModule, LOADEDFILE* lpFile) {
    const LoadedFileList::File* file = FileOf(hProcess, hModule);
    if (!file || !lpFile)
        return FALSE;
    lpFile->mapping = file->mapping;
    lpFile->bDeleted = file->bDeleted;
    return TRUE;
}

BOOL GetProcessTimes(HANDLE hProcess, ULONGLONG* lpCreationTime) {
    if (!hProcess || !lpCreationTime)
        return FALSE;
    if (hProcess->IsHelpers())
        return HelperHandleTimes(*hProcess, lpCreationTime);
    if (hProcess->kind == ProcessHandle::Kind::Folder)
        return ReadStartTime(hProcess->fd, "stat", *lpCreationTime);
    // A pidfd cannot be read from: read the id's entry, then make sure the pidfd's process
    // still held that id (it has not been reaped), so the entry was its own.
    const std::string stat =
        GetProcessRoot() + "/" + std::to_string(hProcess->dwProcessId) + "/stat";
    ULONGLONG startTime = 0;
    if (!ReadStartTime(AT_FDCWD, stat.c_str(), startTime) || PidfdSendSignal(hProcess->fd, 0) != 0)
        return FALSE;
    *lpCreationTime = startTime;
    return TRUE;
}

BOOL TerminateProcess(HANDLE hProcess, UINT /*uExitCode*/) {
    if (!hProcess)
        return FALSE;
    if (hProcess->IsHelpers())
        return HelperHandleTerminate(*hProcess);
    return hProcess->kind == ProcessHandle::Kind::Pidfd &&
           PidfdSendSignal(hProcess->fd, SIGKILL) == 0;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    if (!hHandle)
        return WAIT_FAILED;
    if (hHandle->IsHelpers())
        return HelperHandleWait(*hHandle);
    if (hHandle->kind != ProcessHandle::Kind::Pidfd)
        return WAIT_FAILED;
    // A pidfd becomes readable when its process has ended.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd pfd{hHandle->fd, POLLIN, 0};
        // poll takes an int: a wait longer than it holds is cut to the longest it does.
        const int ready =
            poll(&pfd, 1, static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX)));
        if (ready > 0)
            return WAIT_OBJECT_0;
        if (ready == 0)
            return WAIT_TIMEOUT;
        if (errno != EINTR)
            return WAIT_FAILED;
    }
}

BOOL CloseHandle(HANDLE hObject) {
    if (!hObject)
        return FALSE;
    if (hObject->fd >= 0)
        close(hObject->fd);
    if (hObject->threadFd >= 0)
        close(hObject->threadFd);
    DeleteProcessHandle(hObject);
    return TRUE;
}
