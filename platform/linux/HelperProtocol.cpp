#include "platform/linux/HelperProtocol.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>

namespace {

// A file in an answer takes at least this: its mapping's range and identity, its mark, and
// the length of its path.
constexpr std::size_t kFileSize = 4 * sizeof(ULONGLONG) + 2 * sizeof(DWORD);

std::string Request(DWORD dwVerb, DWORD dwProcessId) {
    std::string request;
    CHelperWriter(request).U32(dwVerb).U32(dwProcessId);
    return request;
}

} // namespace

long SendHelperMessage(int fd, std::string_view head, std::string_view body, int passFd) {
    iovec parts[2] = {{const_cast<char*>(head.data()), head.size()},
                      {const_cast<char*>(body.data()), body.size()}};
    msghdr header{};
    header.msg_iov = parts;
    header.msg_iovlen = 2;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (passFd >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&header);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &passFd, sizeof passFd);
    }
    ssize_t sent;
    do
        sent = sendmsg(fd, &header, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent;
}

long ReceiveHelperMessage(int fd, char* buffer, std::size_t capacity, std::vector<int>& fds,
                          int* pnFlags) {
    iovec part{buffer, capacity};
    // Room for a few: more than one is a fault of the peer, and must be seen to be closed.
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t n;
    do
        n = recvmsg(fd, &header, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); n >= 0 && c; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        for (std::size_t i = 0; i < (c->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i) {
            int received = -1;
            std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof received);
            fds.push_back(received);
        }
    }
    *pnFlags = n >= 0 ? header.msg_flags : 0;
    return n;
}

CHelperWriter& CHelperWriter::U32(DWORD value) {
    m_out.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
}

CHelperWriter& CHelperWriter::U64(ULONGLONG value) {
    m_out.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
}

CHelperWriter& CHelperWriter::Bytes(std::string_view bytes) {
    U32(static_cast<DWORD>(bytes.size()));
    m_out.append(bytes);
    return *this;
}

BOOL CHelperReader::Take(std::size_t size, const char*& at) {
    if (m_failed || m_in.size() < size) {
        m_failed = TRUE;
        return FALSE;
    }
    at = m_in.data();
    m_in.remove_prefix(size);
    return TRUE;
}

BOOL CHelperReader::U32(DWORD& value) {
    const char* at = nullptr;
    if (!Take(sizeof value, at))
        return FALSE;
    std::memcpy(&value, at, sizeof value);
    return TRUE;
}

BOOL CHelperReader::U64(ULONGLONG& value) {
    const char* at = nullptr;
    if (!Take(sizeof value, at))
        return FALSE;
    std::memcpy(&value, at, sizeof value);
    return TRUE;
}

BOOL CHelperReader::Bytes(std::string_view& bytes) {
    DWORD length = 0;
    const char* at = nullptr;
    if (!U32(length) || !Take(length, at))
        return FALSE;
    bytes = std::string_view(at, length);
    return TRUE;
}

BOOL ParseHelperRequest(std::string_view message, HELPERREQUEST& request) {
    if (message.size() > HELPER_MAX_REQUEST)
        return FALSE;
    CHelperReader reader(message);
    request = HELPERREQUEST{};
    if (!reader.U32(request.dwVerb))
        return FALSE;
    switch (request.dwVerb) {
    case HELPER_SNAPSHOT:
        return reader.AtEnd();
    case HELPER_LOADED_FILES:
        return reader.U32(request.dwProcessId) && reader.AtEnd() && request.dwProcessId != 0;
    case HELPER_END_PROCESS:
        return reader.U32(request.dwProcessId) && reader.U64(request.ullStartTime) &&
               reader.AtEnd() && request.dwProcessId != 0;
    case HELPER_OPEN_FILE:
    case HELPER_MAPPED_IDENTITY: {
        LOADEDFILE& m = request.mapping;
        const bool identity = request.dwVerb == HELPER_OPEN_FILE;
        return reader.U32(request.dwProcessId) && reader.U64(m.ullMapStart) &&
               reader.U64(m.ullMapEnd) &&
               (!identity || (reader.U64(m.ullDevice) && reader.U64(m.ullInode))) &&
               reader.AtEnd() && request.dwProcessId != 0 && m.ullMapStart < m.ullMapEnd;
    }
    case HELPER_FILE_IDENTITY: {
        std::string_view path;
        if (!reader.U32(request.dwProcessId) || !reader.Bytes(path) || !reader.AtEnd() ||
            request.dwProcessId == 0 || path.empty() || path.size() >= HELPER_MAX_PATH ||
            path.front() != '/' || path.find('\0') != std::string_view::npos)
            return FALSE;
        request.path = path;
        return TRUE;
    }
    default:
        return FALSE;
    }
}

std::string HelperSnapshotRequest() {
    std::string request;
    CHelperWriter(request).U32(HELPER_SNAPSHOT);
    return request;
}

std::string HelperLoadedFilesRequest(DWORD dwProcessId) {
    return Request(HELPER_LOADED_FILES, dwProcessId);
}

std::string HelperEndProcessRequest(DWORD dwProcessId, ULONGLONG ullStartTime) {
    std::string request = Request(HELPER_END_PROCESS, dwProcessId);
    CHelperWriter(request).U64(ullStartTime);
    return request;
}

std::string HelperOpenFileRequest(DWORD dwProcessId, const LOADEDFILE& mapping) {
    std::string request = Request(HELPER_OPEN_FILE, dwProcessId);
    CHelperWriter(request)
        .U64(mapping.ullMapStart)
        .U64(mapping.ullMapEnd)
        .U64(mapping.ullDevice)
        .U64(mapping.ullInode);
    return request;
}

std::string HelperMappedIdentityRequest(DWORD dwProcessId, ULONGLONG ullMapStart,
                                        ULONGLONG ullMapEnd) {
    std::string request = Request(HELPER_MAPPED_IDENTITY, dwProcessId);
    CHelperWriter(request).U64(ullMapStart).U64(ullMapEnd);
    return request;
}

std::string HelperFileIdentityRequest(DWORD dwProcessId, std::string_view path) {
    std::string request = Request(HELPER_FILE_IDENTITY, dwProcessId);
    CHelperWriter(request).Bytes(path);
    return request;
}

void WriteProcessHeader(CHelperWriter& writer, DWORD dwProcessId, BOOL bListed, BOOL bDenied,
                        ULONGLONG ullStartTime, DWORD nFiles) {
    writer.U32(dwProcessId)
        .U32((bListed ? 1u : 0u) | (bDenied ? 2u : 0u))
        .U64(ullStartTime)
        .U32(nFiles);
}

void WriteProcessFile(CHelperWriter& writer, std::string_view path, const LOADEDFILE& info) {
    writer.U64(info.ullMapStart)
        .U64(info.ullMapEnd)
        .U64(info.ullDevice)
        .U64(info.ullInode)
        .U32(info.bDeleted ? 1 : 0)
        .Bytes(path);
}

BOOL ReadProcessFiles(CHelperReader& reader, PROCESSFILES& process) {
    DWORD flags = 0, nFiles = 0;
    if (!reader.U32(process.dwProcessId) || !reader.U32(flags) ||
        !reader.U64(process.ullStartTime) || !reader.U32(nFiles) || flags > 3)
        return FALSE;
    process.bListed = (flags & 1) != 0;
    process.bDenied = (flags & 2) != 0;
    // Each file takes at least kFileSize bytes: a count that the rest cannot hold is false,
    // and is never reserved for.
    if (nFiles > reader.Left() / kFileSize)
        return FALSE;
    process.files.clear();
    process.paths.clear();
    process.files.reserve(nFiles);
    for (DWORD i = 0; i < nFiles; ++i) {
        LOADEDFILE info;
        DWORD deleted = 0;
        std::string_view path;
        if (!reader.U64(info.ullMapStart) || !reader.U64(info.ullMapEnd) ||
            !reader.U64(info.ullDevice) || !reader.U64(info.ullInode) || !reader.U32(deleted) ||
            !reader.Bytes(path) || deleted > 1)
            return FALSE;
        info.bDeleted = deleted != 0;
        process.AddFile(path, info);
    }
    return TRUE;
}

BOOL CHelperSnapshotReader::Add(std::string_view bytes, BOOL bLast) {
    if (m_broken || m_last || bytes.size() > HELPER_MAX_ANSWER - m_total) {
        Broken();
        return FALSE;
    }
    m_total += bytes.size();
    m_last = bLast != FALSE;
    // What was read goes; what was not (the start of a process that the part cut) stays, and
    // a process larger than a part only ever grows at the end.
    m_bytes.erase(0, m_at);
    m_at = 0;
    m_bytes.append(bytes);
    return TRUE;
}

CHelperSnapshotReader::Step CHelperSnapshotReader::Broken() {
    m_broken = true;
    m_bytes.clear();
    m_at = 0;
    return HELPER_BROKEN;
}

CHelperSnapshotReader::Step CHelperSnapshotReader::Want() {
    return m_last ? Broken() : HELPER_WANT_PART;
}

CHelperSnapshotReader::Step CHelperSnapshotReader::ReadIds(BOOL& bListed, std::vector<DWORD>& ids) {
    if (m_broken)
        return HELPER_BROKEN;
    if (!m_head) {
        CHelperReader reader(Left());
        DWORD status = 0, listed = 0;
        if (!reader.U32(status) || !reader.U32(listed) || !reader.U32(m_count))
            return Want();
        // Without a listing there are no processes.
        if (status != HELPER_OK || listed > 1 || (listed == 0 && m_count != 0))
            return Broken();
        m_bListed = listed != 0;
        m_head = true;
        m_at += 3 * sizeof(DWORD);
    }
    // Each id is taken only once its bytes have come: the count alone allocates nothing.
    CHelperReader reader(Left());
    for (DWORD id = 0; m_ids.size() < m_count && reader.U32(id); m_at += sizeof id) {
        if (id == 0 || (!m_ids.empty() && id <= m_ids.back()))
            return Broken();
        m_ids.push_back(id);
    }
    if (m_ids.size() < m_count)
        return Want();
    bListed = m_bListed;
    ids = m_ids;
    return HELPER_READ;
}

CHelperSnapshotReader::Step CHelperSnapshotReader::ReadProcess(PROCESSFILES& process) {
    if (m_broken || !m_head || m_ids.size() < m_count)
        return HELPER_BROKEN;
    if (m_nRead == m_count) {
        if (!Left().empty())
            return Broken();
        return m_last ? HELPER_FINISHED : HELPER_WANT_PART;
    }
    CHelperReader sized(Left());
    DWORD size = 0;
    if (!sized.U32(size))
        return Want();
    if (size > HELPER_MAX_ANSWER)
        return Broken();
    if (sized.Left() < size)
        return Want();
    CHelperReader reader(Left().substr(sizeof size, size));
    if (!ReadProcessFiles(reader, process) || !reader.AtEnd() ||
        process.dwProcessId != m_ids[m_nRead])
        return Broken();
    m_at += sizeof size + size;
    ++m_nRead;
    return HELPER_READ;
}
