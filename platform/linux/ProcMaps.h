// Reading and parsing /proc/<id>/maps; the parser takes lines, so that tests and the fuzzer
// feed it lines directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct MapsLine {
    std::uint64_t start = 0; // the mapping's address range, [start, end)
    std::uint64_t end = 0;
    bool executable = false;
    unsigned major = 0; // the device and inode of the mapped file, as the kernel reports them
    unsigned minor = 0;
    std::uint64_t inode = 0;
    std::string_view path; // as the kernel wrote it; empty for an anonymous mapping
};

// Reads a /proc text file (a maps file) line by line in bounded memory: its buffer holds one
// read's worth and grows only to hold a longer line, whatever the file's size. A process with
// thousands of mappings under long paths has a maps file of megabytes; nothing of it is kept
// once the reader is gone. The first buffer is the reader's own (on the stack, as it is used):
// a snapshot reads one file per process, and an allocation for each shows in its time.
class LineReader {
public:
    LineReader() = default;
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The file `name`, relative to the folder `dirfd` (or AT_FDCWD). False when it cannot be
    // opened.
    bool Open(int dirfd, const char* name);
    // The next line, without its newline; it stays valid until the next call. False at the
    // end of the file, or when a read failed (Failed()).
    bool Next(std::string_view& line);
    bool Failed() const { return m_failed; }
    // The buffer's size: a read's worth, or the longest line and its newline if that is more.
    std::size_t Capacity() const { return m_capacity; }

    static constexpr std::size_t kReadSize = 65536;

private:
    bool Fill();

    int m_fd = -1;
    // Not cleared: only what was read is looked at.
    char m_first[kReadSize];
    std::unique_ptr<char[]> m_grown; // for a line longer than a quarter of the first
    char* m_buffer = m_first;
    std::size_t m_capacity = kReadSize;
    std::size_t m_begin = 0; // [m_begin, m_end) is read and not yet taken
    std::size_t m_end = 0;
    bool m_atEnd = false;
    bool m_failed = false;
};

// The first line of `rest`, without its newline; `rest` then starts after it.
inline std::string_view TakeLine(std::string_view& rest) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

// One line, without its newline: "start-end perms offset dev inode [path]". False when the
// line does not have that shape.
bool ParseMapsLine(std::string_view line, MapsLine& out);

// Whether the line maps something executable, looking no further than its permissions: most
// lines are not, and skipping them early halves the cost of a snapshot. Agrees with
// ParseMapsLine on every line that one accepts.
bool IsExecutableLine(std::string_view line);

// A file a process may load code from: one on disk, or code loaded from memory (a memfd), as
// opposed to pseudo entries ([heap], [vdso], anon_inode:...) and the kernel's shared memory.
bool IsLoadedFilePath(std::string_view path);

// A file made in memory (memfd_create): "/memfd:NAME (deleted)", whatever became of it. No
// file on disk holds it, so it is never stale.
bool IsMemoryFilePath(std::string_view path);

// A loaded file that was deleted, or replaced by a rename, since it was mapped: its path ends
// with the kernel's mark (or the file's own name does: only a look at that path tells), and it
// is a file on disk.
bool IsDeletedFilePath(std::string_view path);

// The kernel's shared memory, which maps shows as a file of an internal file system that no
// path reaches: "/dev/zero (deleted)" (a shared anonymous mapping), "/SYSV%08x (deleted)" (a
// System V segment), "/anon_hugepage (deleted)" (shared anonymous huge pages). None is a
// loaded file, nor ever stale.
bool IsKernelSharedMemoryPath(std::string_view path);

// The kernel writes a newline in a path as the four bytes "\012"; so does a name that holds
// those four bytes itself, which only the mapping's own link can tell apart.
bool HasEscapedNewline(std::string_view path);
std::string DecodeMapsPath(std::string_view path);

// The suffix the kernel appends to the path of a file that was deleted, or replaced by a
// rename, since it was opened.
constexpr std::string_view kDeletedSuffix = " (deleted)";
