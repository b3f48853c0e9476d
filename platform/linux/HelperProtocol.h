// What the window and its privileged helper (kovalin-helper, started through polkit) say to
// each other over the socket the helper inherits: a SOCK_SEQPACKET socket, one message per
// request. HACKING.md describes the protocol; this is its one definition, used by both sides.
//
// Numbers are the machine's own (both ends run on it), fixed-size and unaligned. A request is
// a verb and its fields, nothing more; an answer is sent in one or more parts, each a part
// header and a slice of the answer's bytes, the last marked so.
#pragma once

#include "framework/Types.h"
#include "platform/FileIdentity.h"
#include "platform/ProcessStatus.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The helper's first message, once it runs as root: this word and the protocol's version.
constexpr DWORD HELPER_HELLO = 0x6b766c68; // "hlvk"
constexpr DWORD HELPER_VERSION = 2;

enum HELPERVERB : DWORD {
    // Every process with its loaded files and start time: ProcessStatus's listing, whole. The
    // ids come first, then each process as the helper reads it (CHelperSnapshotReader).
    HELPER_SNAPSHOT = 1,
    // One process (an id) with its loaded files and start time.
    HELPER_LOADED_FILES = 2,
    // Ends a process, only if the id still names the process that started at that time.
    HELPER_END_PROCESS = 3,
    // Opens a file the process maps (id, the mapping's range and identity in maps) for
    // reading, as the process sees it, and passes the descriptor back (SCM_RIGHTS).
    HELPER_OPEN_FILE = 4,
    // The own identity of the file the process maps at a range that one of its loaded files
    // has.
    HELPER_MAPPED_IDENTITY = 5,
    // The identity of the file at one of the process's loaded files' paths, in its root.
    HELPER_FILE_IDENTITY = 6,
};

// Bounds: nothing the peer sends is taken whole beyond them, and no allocation is sized by
// the peer without them.
constexpr std::size_t HELPER_MAX_PATH = 4096;                    // a path, its NUL not counted
constexpr std::size_t HELPER_MAX_REQUEST = 16 + HELPER_MAX_PATH; // the longest request
constexpr std::size_t HELPER_MAX_PART = std::size_t{60} * 1024;  // one message of an answer
constexpr std::size_t HELPER_MAX_ANSWER = 256u << 20; // a whole answer, however many parts

// A part's header: HELPER_PART when more parts follow, HELPER_LAST for the answer's last.
constexpr DWORD HELPER_PART = 1;
constexpr DWORD HELPER_LAST = 2;

// An answer's first word.
enum HELPERSTATUS : DWORD {
    HELPER_OK = 0,      // the request was valid; what became of it follows
    HELPER_REFUSED = 1, // an unknown verb, a malformed or oversized request, or one the
                        // helper does not do (a file the process did not load)
};

// A request, as the helper takes it apart. Which fields a verb has is in ParseHelperRequest.
struct HELPERREQUEST {
    DWORD dwVerb = 0;
    DWORD dwProcessId = 0;
    ULONGLONG ullStartTime = 0; // HELPER_END_PROCESS
    LOADEDFILE mapping;         // HELPER_OPEN_FILE (range and identity), _MAPPED_IDENTITY (range)
    std::string_view path;      // HELPER_FILE_IDENTITY: absolute, without a NUL
};

// Takes a request apart: FALSE unless it is exactly one of the verbs' shapes, with a process
// id that is not 0, a mapping range that is not empty, a path that is absolute, shorter than
// HELPER_MAX_PATH and has no NUL. The path points into `message`.
BOOL ParseHelperRequest(std::string_view message, HELPERREQUEST& request);

// The requests, as the window writes them.
std::string HelperSnapshotRequest();
std::string HelperLoadedFilesRequest(DWORD dwProcessId);
std::string HelperEndProcessRequest(DWORD dwProcessId, ULONGLONG ullStartTime);
std::string HelperOpenFileRequest(DWORD dwProcessId, const LOADEDFILE& mapping);
std::string HelperMappedIdentityRequest(DWORD dwProcessId, ULONGLONG ullMapStart,
                                        ULONGLONG ullMapEnd);
std::string HelperFileIdentityRequest(DWORD dwProcessId, std::string_view path);

// One message on the socket: `head` and `body` end to end, with the descriptor passFd unless
// it is -1. The bytes sent, or -1 (errno).
long SendHelperMessage(int fd, std::string_view head, std::string_view body, int passFd);
// One message into `buffer` (at most `capacity` bytes), the descriptors it carried appended to
// `fds` (the caller closes them), its recvmsg flags (MSG_TRUNC, MSG_CTRUNC) in *pnFlags. Its
// size, 0 at the end of the socket, or -1 (errno).
long ReceiveHelperMessage(int fd, char* buffer, std::size_t capacity, std::vector<int>& fds,
                          int* pnFlags);

// Appends numbers and bytes to an answer or a request.
class CHelperWriter {
public:
    explicit CHelperWriter(std::string& out) : m_out(out) {}
    CHelperWriter& U32(DWORD value);
    CHelperWriter& U64(ULONGLONG value);
    // A length (U32) and the bytes.
    CHelperWriter& Bytes(std::string_view bytes);

private:
    std::string& m_out;
};

// Reads them back, never past the end: each call FALSE (and the reader failed) when what it
// asks for is not there.
class CHelperReader {
public:
    explicit CHelperReader(std::string_view in) : m_in(in) {}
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

// One process as an answer describes it: its id, whether its loaded files were listed (and,
// when not, whether it is another user's), its start time and the files, their paths end to
// end in one string.
struct PROCESSFILES {
    DWORD dwProcessId = 0;
    BOOL bListed = FALSE;
    BOOL bDenied = FALSE;
    ULONGLONG ullStartTime = 0;
    struct File {
        std::size_t offset;
        std::size_t length;
        LOADEDFILE info;
    };
    std::string paths;
    std::vector<File> files;

    std::string_view Path(const File& file) const {
        return std::string_view(paths).substr(file.offset, file.length);
    }
    void AddFile(std::string_view path, const LOADEDFILE& info) {
        files.push_back(File{paths.size(), path.size(), info});
        paths.append(path);
    }
};

// A process in an answer, as the helper writes it: its header, then each of its nFiles files.
void WriteProcessHeader(CHelperWriter& writer, DWORD dwProcessId, BOOL bListed, BOOL bDenied,
                        ULONGLONG ullStartTime, DWORD nFiles);
void WriteProcessFile(CHelperWriter& writer, std::string_view path, const LOADEDFILE& info);
// And as the window reads it back. Every length is checked against what is left, and FALSE
// leaves `process` unspecified.
BOOL ReadProcessFiles(CHelperReader& reader, PROCESSFILES& process);

// A snapshot's answer as the window reads it while it comes: `status, listed, count`, the
// count ids (ascending), then that many processes in the ids' order, each a U32 size and a
// process of that many bytes. The helper sends each part once it is full, so the window reads
// one part while the helper reads the processes of the next; a part may end anywhere, even
// inside a number.
class CHelperSnapshotReader {
public:
    enum Step {
        HELPER_WANT_PART, // what comes next is not all here yet: Add the next part
        HELPER_READ,      // the ids, or the next process, were read
        HELPER_FINISHED,  // every process was read, and the answer ended just after the last
        HELPER_BROKEN,    // the answer breaks the protocol: read no more of it
    };
    // Adds the bytes of the answer's next part (after its header); bLast for its last part.
    // FALSE, and the reader broken, when the answer grows beyond HELPER_MAX_ANSWER or goes on
    // after its last part.
    BOOL Add(std::string_view bytes, BOOL bLast);
    // The head, whole: whether the helper could list the processes, and their ids.
    Step ReadIds(BOOL& bListed, std::vector<DWORD>& ids);
    // The next process, once ReadIds has read the head; it has the id that the ids give it.
    // Once all were read, it only looks for the answer's end, and leaves `process` alone.
    Step ReadProcess(PROCESSFILES& process);
    BOOL AllRead() const { return m_head && m_nRead == m_count; }

private:
    Step Want(); // HELPER_WANT_PART, or HELPER_BROKEN once the last part has come
    Step Broken();
    std::string_view Left() const { return std::string_view(m_bytes).substr(m_at); }

    std::string m_bytes; // what has come and is not read yet, from m_at on
    std::size_t m_at = 0;
    std::size_t m_total = 0; // the answer's bytes so far
    bool m_last = false;
    bool m_broken = false;
    bool m_head = false; // status, listed and count were read
    BOOL m_bListed = FALSE;
    DWORD m_count = 0;
    std::vector<DWORD> m_ids;
    std::size_t m_nRead = 0; // processes read
};
