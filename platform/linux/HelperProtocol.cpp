/*
 * Turns the requests and answers exchanged with the helper into bytes and back, and moves them
 * over the socket one message at a time. HelperWriter appends fields to a string, and HelperReader
 * takes them off a view in the same order, so a writer and its reader must change together. A
 * request is checked against its verb's exact shape; an answer other than a snapshot's is read by
 * ReadAnswer, which wants the status word first and no bytes left over. A snapshot's answer comes
 * in parts: HelperSnapshotReader keeps the unread bytes between calls, and its caller alternates
 * Add with ReadIds, then with ReadProcess.
 */
#include "platform/linux/HelperProtocol.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>

namespace {

// A file in an answer takes at least this: its folder, the length of its name, its mapping's
// range and identity, and its mark. A folder takes at least its length.
constexpr std::size_t kFileSize = 2 * sizeof(DWORD) + 4 * sizeof(ULONGLONG) + sizeof(DWORD);
// An empty folder still costs its 4-byte length, so with 200 bytes left a count above 50 cannot be
// true.
constexpr std::size_t kFolderSize = sizeof(DWORD);

// A process's flags.
constexpr DWORD kListed = 1;
// The flags are separate bits: a listed process whose list was cut has 1 | 4 = 5.
// ReadProcessAnswer refuses bits outside these three, so a new flag has to be added to its mask as
// well.
constexpr DWORD kDenied = 2;
constexpr DWORD kCut = 4;

// The 8 bytes that begin a request about one process. A snapshot's request has no id and so is not
// built here.
std::string Request(DWORD dwVerb, DWORD dwProcessId) {
    std::string request;
    HelperWriter(request).U32(dwVerb).U32(dwProcessId);
    return request;
}

// Gives 24 bytes with the range alone and 40 with the identity, both within HELPER_MAX_REQUEST.
// bIdentity has to agree with what ParseHelperRequest reads for the verb, since a field too many
// or too few makes the request malformed.
std::string MappingRequest(DWORD dwVerb, DWORD dwProcessId, const MAPPING& mapping,
                           bool bIdentity) {
    std::string request = Request(dwVerb, dwProcessId);
    HelperWriter writer(request);
    writer.U64(mapping.ullStart).U64(mapping.ullEnd);
    if (bIdentity)
        writer.U64(mapping.ullDevice).U64(mapping.ullInode);
    return request;
}

HelperWriter& WriteMapping(HelperWriter& writer, const MAPPING& mapping) {
    return writer.U64(mapping.ullStart)
        .U64(mapping.ullEnd)
        .U64(mapping.ullDevice)
        .U64(mapping.ullInode);
}

// Reads in WriteMapping's order and stops at the first number that is missing, so after FALSE the
// mapping may be partly filled.
BOOL ReadMapping(HelperReader& reader, MAPPING& mapping) {
    return reader.U64(mapping.ullStart) && reader.U64(mapping.ullEnd) &&
           reader.U64(mapping.ullDevice) && reader.U64(mapping.ullInode);
}

// The beginning of an answer to a request that was done; the writers below append their fields to
// it.
std::string Given() {
    std::string answer;
    HelperWriter(answer).U32(HELPER_OK);
    return answer;
}

// The answer's status word; for HelperAnswer::Given the reader is left after it.
HelperAnswer ReadStatus(HelperReader& reader) {
    DWORD status = 0;
    if (!reader.U32(status))
        return HelperAnswer::Broken;
    // A refusal is the status word alone: the same word with 4 more bytes after it is Broken, as
    // is a status that is neither of the two known.
    if (status == HELPER_REFUSED)
        return reader.AtEnd() ? HelperAnswer::Refused : HelperAnswer::Broken;
    return status == HELPER_OK ? HelperAnswer::Given : HelperAnswer::Broken;
}

// Reads a whole answer: its status, then, for one that was given, what `rest` reads of it,
// which must be all of it.
template <class Rest> HelperAnswer ReadAnswer(std::string_view answer, const Rest& rest) {
    HelperReader reader(answer);
    const HelperAnswer status = ReadStatus(reader);
    if (status != HelperAnswer::Given)
        return status;
    // `rest` has to run before AtEnd is asked, and && keeps that order. Bytes that it leaves
    // unread make the answer Broken even when each field was good.
    return rest(reader) && reader.AtEnd() ? HelperAnswer::Given : HelperAnswer::Broken;
}

// A word that is 0 or 1.
BOOL ReadFlag(HelperReader& reader, BOOL& flag) {
    DWORD value = 0;
    if (!reader.U32(value) || value > 1)
        return FALSE;
    // Set only for a good value, so a word such as 2 leaves the caller's flag as it was.
    flag = value != 0;
    return TRUE;
}

} // namespace

long SendHelperMessage(int fd, std::string_view head, std::string_view body, int passFd) {
    // iovec has no const pointer, hence the casts; sendmsg only reads from these buffers.
    iovec parts[2] = {{const_cast<char*>(head.data()), head.size()},
                      {const_cast<char*>(body.data()), body.size()}};
    msghdr header{};
    header.msg_iov = parts;
    header.msg_iovlen = 2;
    // Aligned because it is accessed as a cmsghdr. It is attached to the header only when there is
    // a descriptor to pass; otherwise the message has no control data.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (passFd >= 0) {
        header.msg_control = control;
        // The length must be set before CMSG_FIRSTHDR, which gives null when the control buffer is
        // too short for a header.
        header.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&header);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        // CMSG_LEN counts the header and the descriptor without the padding at the end, which
        // CMSG_SPACE includes for the buffer's size.
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &passFd, sizeof passFd);
    }
    // A signal that interrupts the call only repeats it. MSG_NOSIGNAL turns a closed peer into an
    // error (EPIPE) instead of a SIGPIPE, which would by default end this process.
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
    // MSG_CMSG_CLOEXEC marks received descriptors close-on-exec as they arrive, so no program
    // started meanwhile from another thread can inherit them.
    ssize_t n;
    do
        n = recvmsg(fd, &header, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    // The control data means something only after a successful receive, so n is tested before a
    // header is followed.
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); n >= 0 && c; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        // What remains of cmsg_len after its header is the descriptors: 8 bytes are two of them.
        // They are appended even when the message itself was truncated, so the caller has them to
        // close in that case too.
        for (std::size_t i = 0; i < (c->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i) {
            int received = -1;
            std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof received);
            fds.push_back(received);
        }
    }
    *pnFlags = n >= 0 ? header.msg_flags : 0;
    return n;
}

// The value's own bytes are appended with no padding, so a field may begin at any offset;
// HelperReader copies it out with memcpy for that reason.
HelperWriter& HelperWriter::U32(DWORD value) {
    m_out.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
}

HelperWriter& HelperWriter::U64(ULONGLONG value) {
    m_out.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
}

// Three bytes of text take 7 here: the length 3 as a U32, then the text, with no terminator.
HelperWriter& HelperWriter::Bytes(std::string_view bytes) {
    U32(static_cast<DWORD>(bytes.size()));
    m_out.append(bytes);
    return *this;
}

// The one place where the reader moves on. A failure is lasting: when 3 bytes are left and a U32
// is asked for, a later request for a single byte fails too, and AtEnd stays false. Nothing is
// consumed by a failed call.
BOOL HelperReader::Take(std::size_t size, const char*& at) {
    if (m_failed || m_in.size() < size) {
        m_failed = TRUE;
        return FALSE;
    }
    at = m_in.data();
    m_in.remove_prefix(size);
    return TRUE;
}

BOOL HelperReader::U32(DWORD& value) {
    const char* at = nullptr;
    if (!Take(sizeof value, at))
        return FALSE;
    std::memcpy(&value, at, sizeof value);
    return TRUE;
}

BOOL HelperReader::U64(ULONGLONG& value) {
    const char* at = nullptr;
    if (!Take(sizeof value, at))
        return FALSE;
    std::memcpy(&value, at, sizeof value);
    return TRUE;
}

// The view points into the reader's input and copies nothing, so it lives only as long as the
// message's buffer. A length greater than what is left fails in Take before anything is made of
// it.
BOOL HelperReader::Bytes(std::string_view& bytes) {
    DWORD length = 0;
    const char* at = nullptr;
    if (!U32(length) || !Take(length, at))
        return FALSE;
    bytes = std::string_view(at, length);
    return TRUE;
}

BOOL ParseHelperRequest(std::string_view message, HelperRequest& request) {
    if (message.size() > HELPER_MAX_REQUEST)
        return FALSE;
    HelperReader reader(message);
    // Clears what an earlier request left, so fields the verb does not have are at their defaults.
    request = HelperRequest{};
    if (!reader.U32(request.dwVerb))
        return FALSE;
    MAPPING& m = request.mapping;
    switch (request.dwVerb) {
    case HELPER_SNAPSHOT:
        return reader.AtEnd();
    case HELPER_LOADED_FILES:
        // The id is judged last, once the message is known to have the right length.
        return reader.U32(request.dwProcessId) && reader.AtEnd() && request.dwProcessId != 0;
    case HELPER_END_PROCESS:
        return reader.U32(request.dwProcessId) && reader.U64(request.ullStartTime) &&
               reader.AtEnd() && request.dwProcessId != 0;
    case HELPER_OPEN_FILE:
    case HELPER_FILE_AT_ITS_PATH:
        return reader.U32(request.dwProcessId) && ReadMapping(reader, m) && reader.AtEnd() &&
               request.dwProcessId != 0 && m.HasRange();
    case HELPER_MAPPED_IDENTITY:
        // No identity is sent for this verb: device and inode keep the values that the reset gave
        // them.
        return reader.U32(request.dwProcessId) && reader.U64(m.ullStart) && reader.U64(m.ullEnd) &&
               reader.AtEnd() && request.dwProcessId != 0 && m.HasRange();
    default:
        return FALSE;
    }
}

std::string HelperSnapshotRequest() {
    std::string request;
    HelperWriter(request).U32(HELPER_SNAPSHOT);
    return request;
}

std::string HelperLoadedFilesRequest(DWORD dwProcessId) {
    return Request(HELPER_LOADED_FILES, dwProcessId);
}

// A writer appends to whatever the string holds, so this second one goes on after the verb and the
// id.
std::string HelperEndProcessRequest(DWORD dwProcessId, ULONGLONG ullStartTime) {
    std::string request = Request(HELPER_END_PROCESS, dwProcessId);
    HelperWriter(request).U64(ullStartTime);
    return request;
}

std::string HelperOpenFileRequest(DWORD dwProcessId, const MAPPING& mapping) {
    return MappingRequest(HELPER_OPEN_FILE, dwProcessId, mapping, true);
}

std::string HelperMappedIdentityRequest(DWORD dwProcessId, const MAPPING& mapping) {
    return MappingRequest(HELPER_MAPPED_IDENTITY, dwProcessId, mapping, false);
}

std::string HelperFileAtItsPathRequest(DWORD dwProcessId, const MAPPING& mapping) {
    return MappingRequest(HELPER_FILE_AT_ITS_PATH, dwProcessId, mapping, true);
}

// Fields that the verb does not send are left out of the result, and an unknown verb gives an
// empty string, which ParseHelperRequest would never accept.
std::string HelperRequestBytes(const HelperRequest& request) {
    switch (request.dwVerb) {
    case HELPER_SNAPSHOT:
        return HelperSnapshotRequest();
    case HELPER_LOADED_FILES:
        return HelperLoadedFilesRequest(request.dwProcessId);
    case HELPER_END_PROCESS:
        return HelperEndProcessRequest(request.dwProcessId, request.ullStartTime);
    case HELPER_OPEN_FILE:
        return HelperOpenFileRequest(request.dwProcessId, request.mapping);
    case HELPER_MAPPED_IDENTITY:
        return HelperMappedIdentityRequest(request.dwProcessId, request.mapping);
    case HELPER_FILE_AT_ITS_PATH:
        return HelperFileAtItsPathRequest(request.dwProcessId, request.mapping);
    default:
        return {};
    }
}

std::string HelperRefusedAnswer() {
    std::string answer;
    HelperWriter(answer).U32(HELPER_REFUSED);
    return answer;
}

// Folders go before files because a file names its folder by number, the folder's position in this
// order.
void WriteProcessAnswer(HelperWriter& writer, const ProcessFiles& process) {
    const LoadedFileList& files = process.files;
    writer.U32(process.dwProcessId)
        .U32((process.bListed ? kListed : 0) | (process.bDenied ? kDenied : 0) |
             (files.IsCut() ? kCut : 0))
        .U64(process.ullStartTime)
        .U32(static_cast<DWORD>(files.FolderCount()));
    for (std::size_t i = 0; i < files.FolderCount(); ++i)
        writer.Bytes(files.Folder(i));
    writer.U32(static_cast<DWORD>(files.Count()));
    for (std::size_t i = 0; i < files.Count(); ++i) {
        const LoadedFileList::File& file = files[i];
        writer.U32(file.nFolder).Bytes(files.Name(file));
        WriteMapping(writer, file.mapping).U32(file.bDeleted ? 1 : 0);
    }
}

BOOL ReadProcessAnswer(HelperReader& reader, ProcessFiles& process) {
    // The counts start at 0 and are trusted only after they were held against the bytes left.
    DWORD flags = 0, nFolders = 0, nFiles = 0;
    if (!reader.U32(process.dwProcessId) || !reader.U32(flags) ||
        !reader.U64(process.ullStartTime) || !reader.U32(nFolders) ||
        (flags & ~(kListed | kDenied | kCut)) != 0)
        return FALSE;
    process.bListed = (flags & kListed) != 0;
    process.bDenied = (flags & kDenied) != 0;
    LoadedFileList& files = process.files;
    // The caller may pass an object that already holds files; they must not mix with the answer's.
    files.Clear();
    // A count that the rest cannot hold is false, and nothing is made for it.
    if (nFolders > reader.Left() / kFolderSize)
        return FALSE;
    for (DWORD i = 0; i < nFolders; ++i) {
        std::string_view folder;
        if (!reader.Bytes(folder))
            return FALSE;
        files.AddFolder(folder);
    }
    // Left() is asked after the folders were taken off, so the count is measured against the
    // files' bytes alone. With 100 bytes left and at least 44 a file, a count of 3 is refused.
    if (!reader.U32(nFiles) || nFiles > reader.Left() / kFileSize)
        return FALSE;
    for (DWORD i = 0; i < nFiles; ++i) {
        DWORD nFolder = 0;
        std::string_view name;
        MAPPING mapping;
        BOOL bDeleted = FALSE;
        // The executable comes first: a list holds it whatever the others cost.
        if (!reader.U32(nFolder) || nFolder >= nFolders || !reader.Bytes(name) ||
            !ReadMapping(reader, mapping) || !ReadFlag(reader, bDeleted) ||
            !files.Add(nFolder, name, mapping, bDeleted, i == 0))
            return FALSE;
    }
    // Restores what IsCut told the writer, so the receiving side also knows that the list is
    // incomplete.
    if (flags & kCut)
        files.Cut();
    return TRUE;
}

std::string HelperLoadedFilesAnswer(const ProcessFiles& process) {
    std::string answer = Given();
    HelperWriter writer(answer);
    WriteProcessAnswer(writer, process);
    return answer;
}

HelperAnswer ReadLoadedFilesAnswer(std::string_view answer, ProcessFiles& process) {
    return ReadAnswer(answer,
                      [&](HelperReader& reader) { return ReadProcessAnswer(reader, process); });
}

// The status may be negative and travels as its bit pattern: -1 goes out as 0xFFFFFFFF, and the
// reader's cast makes it -1 again.
std::string HelperEndProcessAnswer(LONG nStatus) {
    std::string answer = Given();
    HelperWriter(answer).U32(static_cast<DWORD>(nStatus));
    return answer;
}

HelperAnswer ReadEndProcessAnswer(std::string_view answer, LONG& nStatus) {
    return ReadAnswer(answer, [&](HelperReader& reader) {
        DWORD value = 0;
        if (!reader.U32(value))
            return false;
        nStatus = static_cast<LONG>(value);
        // Only what ending a process can come to.
        return nStatus == 0 || nStatus == -1 || nStatus == -2;
    });
}

std::string HelperOpenFileAnswer(const CopyResult& result) {
    std::string answer = Given();
    HelperWriter(answer)
        .U32(static_cast<DWORD>(result.reason))
        .U32(static_cast<DWORD>(result.nError));
    return answer;
}

HelperAnswer ReadOpenFileAnswer(std::string_view answer, CopyResult& result) {
    return ReadAnswer(answer, [&](HelperReader& reader) {
        // Both words are checked before `result` is touched. The comparison takes SystemError as
        // the highest reason, so a reason added after it would be refused until this bound is
        // moved.
        DWORD reason = 0, error = 0;
        if (!reader.U32(reason) || !reader.U32(error) ||
            reason > static_cast<DWORD>(CopyReason::SystemError))
            return false;
        result = {static_cast<CopyReason>(reason), static_cast<int>(error)};
        return true;
    });
}

std::string HelperMappedIdentityAnswer(BOOL bKnown, ULONGLONG ullDevice, ULONGLONG ullInode) {
    std::string answer = Given();
    HelperWriter(answer).U32(bKnown ? 1 : 0).U64(ullDevice).U64(ullInode);
    return answer;
}

HelperAnswer ReadMappedIdentityAnswer(std::string_view answer, BOOL& bKnown, ULONGLONG& ullDevice,
                                      ULONGLONG& ullInode) {
    // Device and inode are present even when bKnown is false: the answer has one fixed length.
    return ReadAnswer(answer, [&](HelperReader& reader) {
        return ReadFlag(reader, bKnown) && reader.U64(ullDevice) && reader.U64(ullInode);
    });
}

std::string HelperFileAtItsPathAnswer(BOOL bThere) {
    std::string answer = Given();
    HelperWriter(answer).U32(bThere ? 1 : 0);
    return answer;
}

HelperAnswer ReadFileAtItsPathAnswer(std::string_view answer, BOOL& bThere) {
    return ReadAnswer(answer, [&](HelperReader& reader) { return ReadFlag(reader, bThere); });
}

// The ids have to be ascending, without 0 or duplicates, and there must be none when bListed is
// false, or ReadIds rejects the answer. Three ids make 12 + 12 = 24 bytes.
std::string HelperSnapshotHead(BOOL bListed, const std::vector<DWORD>& ids) {
    std::string answer;
    HelperWriter writer(answer);
    writer.U32(HELPER_OK).U32(bListed ? 1 : 0).U32(static_cast<DWORD>(ids.size()));
    for (const DWORD id : ids)
        writer.U32(id);
    return answer;
}

void WriteSnapshotProcess(std::string& answer, const ProcessFiles& process) {
    // Its size first, written once it is known.
    const std::size_t at = answer.size();
    // `at` is an offset and not a pointer, because appending may move the string's storage.
    HelperWriter writer(answer);
    writer.U32(0);
    WriteProcessAnswer(writer, process);
    // The size does not count itself: a process of 100 bytes appended at 24 ends at 128, and 128 -
    // 24 - 4 = 100.
    const auto size = static_cast<DWORD>(answer.size() - at - sizeof(DWORD));
    std::memcpy(answer.data() + at, &size, sizeof size);
}

BOOL HelperSnapshotReader::Add(std::string_view bytes, BOOL bLast) {
    // What was read goes; what was not (the start of a process that the part cut) stays, and
    // a process larger than a part only ever grows at the end, up to a process's size.
    if (m_broken || m_last || Left().size() + bytes.size() > HELPER_MAX_ANSWER + HELPER_MAX_PART) {
        Broken();
        return FALSE;
    }
    m_last = bLast != FALSE;
    // With 80 bytes held and 50 of them read, 30 stay and the new part follows them. Views taken
    // from Left() before this are no longer valid.
    m_bytes.erase(0, m_at);
    m_at = 0;
    m_bytes.append(bytes);
    return TRUE;
}

// Gives the memory back and returns the step, so that a caller can end with it. m_at must go to 0
// along with the bytes, since Left() may not start beyond the string's end.
HelperSnapshotReader::Step HelperSnapshotReader::Broken() {
    m_broken = true;
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_at = 0;
    return HELPER_BROKEN;
}

// Too few bytes are normal while parts are still coming, and a truncated answer once the last one
// is here.
HelperSnapshotReader::Step HelperSnapshotReader::Want() {
    return m_last ? Broken() : HELPER_WANT_PART;
}

// Can be called again after each Add: m_head and m_ids keep what was already read, and the
// caller's variables are written only when all ids are there.
HelperSnapshotReader::Step HelperSnapshotReader::ReadIds(BOOL& bListed, std::vector<DWORD>& ids) {
    if (m_broken)
        return HELPER_BROKEN;
    if (!m_head) {
        // If one of the three words is missing, m_at has not moved, and the next call reads them
        // again from the start. Until m_head is set, m_count means nothing.
        HelperReader reader(Left());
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
    HelperReader reader(Left());
    // m_at advances by one id at a time: with 3 ids expected and 10 bytes here, two are taken and
    // the last 2 bytes wait for the next part.
    for (DWORD id = 0; m_ids.size() < m_count && reader.U32(id); m_at += sizeof id) {
        // Strictly ascending and not 0, so a duplicate breaks the answer. TakeFromListing searches
        // the ids by halves and depends on this order.
        if (id == 0 || (!m_ids.empty() && id <= m_ids.back()))
            return Broken();
        m_ids.push_back(id);
    }
    if (m_ids.size() < m_count)
        return Want();
    bListed = m_bListed;
    // A copy, because ReadProcess still compares each process with m_ids.
    ids = m_ids;
    return HELPER_READ;
}

HelperSnapshotReader::Step HelperSnapshotReader::ReadProcess(ProcessFiles& process) {
    // Called before the ids are complete, this returns HELPER_BROKEN without marking the reader as
    // broken.
    if (m_broken || !m_head || m_ids.size() < m_count)
        return HELPER_BROKEN;
    // After the last process not one more byte may follow. The end itself may still be to come, as
    // when the last part is empty, so a part is wanted until m_last is set.
    if (m_nRead == m_count) {
        if (!Left().empty())
            return Broken();
        return m_last ? HELPER_FINISHED : HELPER_WANT_PART;
    }
    HelperReader sized(Left());
    DWORD size = 0;
    if (!sized.U32(size))
        return Want();
    // Checked before waiting for the bytes, so that a false size is refused at once and not after
    // parts have been gathered for it.
    if (size > HELPER_MAX_PROCESS)
        return Broken();
    if (sized.Left() < size)
        return Want();
    // The reader sees this process's bytes and no others, so a wrong count inside it cannot run
    // into the next process; AtEnd then requires that its size was exact.
    HelperReader reader(Left().substr(sizeof size, size));
    if (!ReadProcessAnswer(reader, process) || !reader.AtEnd() ||
        process.dwProcessId != m_ids[m_nRead])
        return Broken();
    // Moves only past a process that was read whole. A step that wanted a part has left m_at at
    // the size word, and the next call begins there again.
    m_at += sizeof size + size;
    ++m_nRead;
    return HELPER_READ;
}
