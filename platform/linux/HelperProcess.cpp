// The handles the privileged helper answers for: a listing that is its answer (every process's
// id at once, then each with its files as the helper reads it, taken by the OpenProcess that
// asks for it, so that a snapshot is one request, read here while the helper reads on), a
// process it read alone, and one it ends.
#include "platform/PrivilegedHelper.h"
#include "platform/ProcessStatus.h"
#include "platform/linux/ProcFs.h"
#include "platform/linux/ProcessHandle.h"

#include <algorithm>
#include <string>
#include <vector>

#include <fcntl.h>

namespace {

struct HelperListing {
    bool bActive = false;
    std::vector<DWORD> ids;                               // ascending
    std::vector<std::unique_ptr<ProcessFiles>> processes; // those that have come, in the ids' order
    std::vector<bool> taken;
    std::size_t nTaken = 0;
    bool bCut = false; // the ids did not all fit the caller's buffer: it will ask again
};

HelperListing& LastHelperListing() {
    thread_local HelperListing listing;
    return listing;
}

// The process's files from the listing, each once; false when it has none for the id (or the
// helper has gone before sending it).
bool TakeFromListing(DWORD id, ProcessFiles& process) {
    HelperListing& listing = LastHelperListing();
    if (!listing.bActive)
        return false;
    const auto at = std::lower_bound(listing.ids.begin(), listing.ids.end(), id);
    const auto i = static_cast<std::size_t>(at - listing.ids.begin());
    if (at == listing.ids.end() || *at != id || listing.taken[i])
        return false;
    while (listing.processes.size() <= i) {
        auto next = std::make_unique<ProcessFiles>();
        if (HelperNextProcess(*next) <= 0)
            return false;
        // A process skipped by the caller is dropped as the next one comes: what waits in the
        // listing is never more than the one asked for.
        if (listing.processes.size() < i)
            next.reset();
        listing.processes.push_back(std::move(next));
    }
    listing.taken[i] = true;
    ++listing.nTaken;
    if (!listing.processes[i])
        return false;
    process = std::move(*listing.processes[i]);
    listing.processes[i].reset();
    return true;
}

} // namespace

BOOL HelperEnumProcesses(DWORD* pProcessIds, DWORD cb, DWORD* pcbReturned, BOOL* pbListed) {
    HelperListing& listing = LastHelperListing();
    // A caller whose buffer came back full asks again at once: the same listing answers.
    if (!(listing.bActive && listing.bCut && listing.nTaken == 0)) {
        listing = HelperListing{};
        BOOL bListed = FALSE;
        if (!IsPrivilegedHelperRunning() || !HelperBeginSnapshot(listing.ids, &bListed))
            return FALSE;
        *pbListed = bListed;
        if (!bListed)
            return TRUE;
        listing.bActive = true;
        listing.taken.assign(listing.ids.size(), false);
    }
    const std::size_t n = std::min<std::size_t>(listing.ids.size(), cb / sizeof(DWORD));
    std::copy_n(listing.ids.begin(), n, pProcessIds);
    listing.bCut = n == cb / sizeof(DWORD);
    *pcbReturned = static_cast<DWORD>(n * sizeof(DWORD));
    *pbListed = TRUE;
    return TRUE;
}

std::unique_ptr<ProcessHandle> HelperOpenProcess(DWORD dwDesiredAccess, DWORD dwProcessId,
                                                 BOOL* pbAnswered) {
    *pbAnswered = FALSE;
    std::unique_ptr<ProcessHandle> handle = NewProcessHandle();
    handle->dwProcessId = dwProcessId;
    const bool bEnding = dwDesiredAccess & (PROCESS_TERMINATE | SYNCHRONIZE);
    if (!bEnding && TakeFromListing(dwProcessId, handle->read)) {
        handle->kind = ProcessHandle::Kind::HelperListed;
        *pbAnswered = TRUE;
        return handle;
    }
    if (!IsPrivilegedHelperRunning())
        return nullptr;
    // The helper reads or ends it; the process root says whether it is there at all.
    const ScopedFd folder(OpenProcessFolder(dwProcessId));
    if (folder.get() < 0) {
        SetLastError(0);
        *pbAnswered = TRUE;
        return nullptr;
    }
    if (bEnding) {
        handle->kind = ProcessHandle::Kind::HelperEnding;
        *pbAnswered = TRUE;
        return handle;
    }
    BOOL bRefused = FALSE;
    if (!HelperLoadedFiles(dwProcessId, handle->read, &bRefused))
        return nullptr; // the helper has gone: read it here
    *pbAnswered = TRUE;
    if (bRefused)
        return nullptr;
    handle->kind = ProcessHandle::Kind::HelperListed;
    return handle;
}

BOOL HelperHandleModules(ProcessHandle& process) {
    if (process.kind != ProcessHandle::Kind::HelperListed)
        return FALSE;
    if (!process.read.bListed) {
        SetLastError(process.read.bDenied ? ERROR_ACCESS_DENIED : 0);
        return FALSE;
    }
    return TRUE;
}

BOOL HelperHandleTimes(ProcessHandle& process, ULONGLONG* lpCreationTime) {
    if (process.kind == ProcessHandle::Kind::HelperListed) {
        if (!process.read.bListed || process.read.ullStartTime == 0)
            return FALSE;
        *lpCreationTime = process.read.ullStartTime;
        return TRUE;
    }
    // Anyone may read it; the helper checks it again on the process it ends.
    const std::string stat = GetProcessRoot() + "/" + std::to_string(process.dwProcessId) + "/stat";
    if (!ReadStartTime(AT_FDCWD, stat.c_str(), process.read.ullStartTime))
        return FALSE;
    process.bStartTimeRead = true;
    *lpCreationTime = process.read.ullStartTime;
    return TRUE;
}

BOOL HelperHandleTerminate(ProcessHandle& process) {
    if (process.kind != ProcessHandle::Kind::HelperEnding)
        return FALSE;
    // The helper ends only the process that started then: the time read for the check the
    // caller made, or else the process's time now.
    ULONGLONG ullStartTime = 0;
    if (!process.bStartTimeRead && !HelperHandleTimes(process, &ullStartTime))
        return FALSE;
    int nStatus = -1;
    if (!HelperEndProcess(process.dwProcessId, process.read.ullStartTime, &nStatus))
        return FALSE;
    process.bEnded = nStatus == 0;
    return nStatus == 0;
}

DWORD HelperHandleWait(const ProcessHandle& process) {
    if (process.kind != ProcessHandle::Kind::HelperEnding)
        return WAIT_FAILED;
    // The helper has waited for the process it ended.
    return process.bEnded ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}
