// What the window and its privileged helper (kovalin-helper, started through polkit) say to
// each other over the socket the helper inherits: a SOCK_SEQPACKET socket, one message per
// request. HACKING.md describes the protocol; this is its one definition: every request and
// every answer has its writer and its reader here, and both sides use them.
//
// Numbers are the machine's own (both ends run on it), fixed-size and unaligned. A request is
// a verb and its fields, nothing more; an answer is sent in one or more parts, each a part
// header and a slice of the answer's bytes, the last marked so.
#pragma once

#include "framework/Types.h"
#include "platform/FileCopy.h"
#include "platform/LoadedFile.h"
#include "platform/linux/LoadedFileList.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The helper's first message, once it runs as root: this word and the protocol's version.
constexpr DWORD HELPER_HELLO = 0x6b766c68; // "hlvk"
constexpr DWORD HELPER_VERSION = 3;

enum HelperVerb : DWORD {
    // Every process with its loaded files and start time: ProcessStatus's listing, whole. The
    // ids come first, then each process as the helper reads it (HelperSnapshotReader).
    HELPER_SNAPSHOT = 1,
    // One process (an id) with its loaded files and start time.
    HELPER_LOADED_FILES = 2,
    // Ends a process, only if the id still names the process that started at that time.
    HELPER_END_PROCESS = 3,
    // Opens a file the process loaded (id, its mapping: range and identity) for reading,
    // through that mapping alone, and passes the descriptor back (SCM_RIGHTS).
    HELPER_OPEN_FILE = 4,
    // The own identity of the file the process maps at a range that one of its loaded files
    // has.
    HELPER_MAPPED_IDENTITY = 5,
    // Whether the file at the path a loaded file (id, its mapping) was loaded from, as the
    // process sees that path and as its owner may reach it, is the mapping's own file.
    HELPER_FILE_AT_ITS_PATH = 6,
};

// Bounds: nothing the peer sends is taken whole beyond them, and no allocation is sized by
// the peer without them.
constexpr std::size_t HELPER_MAX_REQUEST = 64;                  // the longest request
constexpr std::size_t HELPER_MAX_PART = std::size_t{60} * 1024; // one message of an answer
// One process in an answer: its list may cost LOADEDFILES_MAX_BYTES, its executable as much
// again, and an answer spells no file longer than the snapshot's records of it.
constexpr std::size_t HELPER_MAX_PROCESS = 2 * LOADEDFILES_MAX_BYTES + 4096;
// A whole answer, but a snapshot's: one process at most. A snapshot's answer is as long as the
// processes are many, and is read one process at a time.
constexpr std::size_t HELPER_MAX_ANSWER = HELPER_MAX_PROCESS + 64;

// A part's header: HELPER_PART when more parts follow, HELPER_LAST for the answer's last.
constexpr DWORD HELPER_PART = 1;
constexpr DWORD HELPER_LAST = 2;

// An answer's first word.
enum HelperStatus : DWORD {
    HELPER_OK = 0,      // the request was valid; what became of it follows
    HELPER_REFUSED = 1, // an unknown verb, a malformed or oversized request, or one the
                        // helper does not do (a file the process did not load)
};

// A request, as the helper takes it apart. Which fields a verb has is in ParseHelperRequest.
struct HelperRequest {
    DWORD dwVerb = 0;
    DWORD dwProcessId = 0;
    ULONGLONG ullStartTime = 0; // HELPER_END_PROCESS
    // HELPER_OPEN_FILE, _FILE_AT_ITS_PATH (range and identity), _MAPPED_IDENTITY (range)
    MAPPING mapping;
};

// Takes a request apart: FALSE unless it is exactly one of the verbs' shapes, with a process
// id that is not 0 and a mapping range that is not empty.
BOOL ParseHelperRequest(std::string_view message, HelperRequest& request);

// The requests, as the window writes them.
std::string HelperSnapshotRequest();
std::string HelperLoadedFilesRequest(DWORD dwProcessId);
std::string HelperEndProcessRequest(DWORD dwProcessId, ULONGLONG ullStartTime);
std::string HelperOpenFileRequest(DWORD dwProcessId, const MAPPING& mapping);
std::string HelperMappedIdentityRequest(DWORD dwProcessId, const MAPPING& mapping);
std::string HelperFileAtItsPathRequest(DWORD dwProcessId, const MAPPING& mapping);
// The request as its writer above writes it: what a request taken apart must have been.
std::string HelperRequestBytes(const HelperRequest& request);

// One message on the socket: `head` and `body` end to end, with the descriptor passFd unless
// it is -1. The bytes sent, or -1 (errno).
long SendHelperMessage(int fd, std::string_view head, std::string_view body, int passFd);
// One message into `buffer` (at most `capacity` bytes), the descriptors it carried appended to
// `fds` (the caller closes them), its recvmsg flags (MSG_TRUNC, MSG_CTRUNC) in *pnFlags. Its
// size, 0 at the end of the socket, or -1 (errno).
long ReceiveHelperMessage(int fd, char* buffer, std::size_t capacity, std::vector<int>& fds,
                          int* pnFlags);

// Appends numbers and bytes to an answer or a request.
class HelperWriter {
public:
    explicit HelperWriter(std::string& out) : m_out(out) {}
    HelperWriter& U32(DWORD value);
    HelperWriter& U64(ULONGLONG value);
    // A length (U32) and the bytes.
    HelperWriter& Bytes(std::string_view bytes);

private:
    std::string& m_out;
};

// Reads them back, never past the end: each call FALSE (and the reader failed) when what it
// asks for is not there.
class HelperReader {
public:
    explicit HelperReader(std::string_view in) : m_in(in) {}
    BOOL U32(DWORD& value);
    BOOL U64(ULONGLONG& value);
    BOOL Bytes(std::string_view& bytes);
    BOOL AtEnd() const { return m_in.empty() && !m_failed; }
    std::size_t Left() const { return m_in.size(); }

private:
    BOOL Take(std::size_t size, const char*& at);
    std::string_view m_in;
    BOOL m_failed = FALSE;
};

// What reading an answer came to.
enum class HelperAnswer {
    Given,   // the request was done; what became of it was read
    Refused, // the helper refused it
    Broken,  // the answer breaks the protocol
};

// The answers, each written by the helper with the first function and read by the window with
// the second, which takes the whole answer and accepts nothing but what the writer writes.
std::string HelperRefusedAnswer();

// A process: its id, whether its files were listed (or, when not, whether it is another
// user's), its start time, and its files, their folders first. Read back, every count is held
// against the bytes that are left, and FALSE leaves `process` unspecified.
void WriteProcessAnswer(HelperWriter& writer, const ProcessFiles& process);
BOOL ReadProcessAnswer(HelperReader& reader, ProcessFiles& process);

std::string HelperLoadedFilesAnswer(const ProcessFiles& process);
HelperAnswer ReadLoadedFilesAnswer(std::string_view answer, ProcessFiles& process);

// CProcessTools::TerminateProcessById's status: 0, -1, or -2.
std::string HelperEndProcessAnswer(LONG nStatus);
HelperAnswer ReadEndProcessAnswer(std::string_view answer, LONG& nStatus);

// What became of opening the file (CopyReason::None: its descriptor comes with the answer).
std::string HelperOpenFileAnswer(const CopyResult& result);
HelperAnswer ReadOpenFileAnswer(std::string_view answer, CopyResult& result);

std::string HelperMappedIdentityAnswer(BOOL bKnown, ULONGLONG ullDevice, ULONGLONG ullInode);
HelperAnswer ReadMappedIdentityAnswer(std::string_view answer, BOOL& bKnown, ULONGLONG& ullDevice,
                                      ULONGLONG& ullInode);

std::string HelperFileAtItsPathAnswer(BOOL bThere);
HelperAnswer ReadFileAtItsPathAnswer(std::string_view answer, BOOL& bThere);

// A snapshot's answer: `status, listed, count`, the count ids (ascending), then that many
// processes in the ids' order, each a U32 size and a process of that many bytes. The helper
// sends each part once it is full, so the window reads one part while the helper reads the
// processes of the next; a part may end anywhere, even inside a number.
std::string HelperSnapshotHead(BOOL bListed, const std::vector<DWORD>& ids);
void WriteSnapshotProcess(std::string& answer, const ProcessFiles& process);

class HelperSnapshotReader {
public:
    enum Step {
        HELPER_WANT_PART, // what comes next is not all here yet: Add the next part
        HELPER_READ,      // the ids, or the next process, were read
        HELPER_FINISHED,  // every process was read, and the answer ended just after the last
        HELPER_BROKEN,    // the answer breaks the protocol: read no more of it
    };
    // Adds the bytes of the answer's next part (after its header); bLast for its last part.
    // FALSE, and the reader broken, when what is held unread would grow beyond a process, or
    // the answer goes on after its last part.
    BOOL Add(std::string_view bytes, BOOL bLast);
    // The head, whole: whether the helper could list the processes, and their ids.
    Step ReadIds(BOOL& bListed, std::vector<DWORD>& ids);
    // The next process, once ReadIds has read the head; it has the id that the ids give it.
    // Once all were read, it only looks for the answer's end, and leaves `process` alone.
    Step ReadProcess(ProcessFiles& process);
    BOOL AllRead() const { return m_head && m_nRead == m_count; }

private:
    Step Want(); // HELPER_WANT_PART, or HELPER_BROKEN once the last part has come
    Step Broken();
    std::string_view Left() const { return std::string_view(m_bytes).substr(m_at); }

    std::string m_bytes; // what has come and is not read yet, from m_at on
    std::size_t m_at = 0;
    bool m_last = false;
    bool m_broken = false;
    bool m_head = false; // status, listed and count were read
    BOOL m_bListed = FALSE;
    DWORD m_count = 0;
    std::vector<DWORD> m_ids;
    std::size_t m_nRead = 0; // processes read
};
