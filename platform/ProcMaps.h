// Reading and parsing /proc/<id>/maps; the parser takes lines, so that tests and the fuzzer
// feed it lines directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct MapsLine {
    std::uint64_t start = 0; // the mapping's address range, [start, end)
    std::uint64_t end = 0;
    bool executable = false;
    unsigned major = 0; // the device and inode of the mapped file, as the kernel reports them
    unsigned minor = 0;
    std::uint64_t inode = 0;
    std::string_view path; // as the kernel wrote it; empty for an anonymous mapping
};

// Reads the file `name` (relative to the folder `dirfd`, or AT_FDCWD) whole into `buffer`,
// which keeps its size from call to call: maps files are read for every process of every
// snapshot, and clearing a fresh buffer each time shows in the benchmark. The text is the
// first `length` bytes.
bool ReadWholeFile(int dirfd, const char* name, std::vector<char>& buffer, std::size_t& length);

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

// A file on disk, as opposed to pseudo entries ([heap], [vdso], anon_inode:..., memfd files).
bool IsLoadedFilePath(std::string_view path);

// The kernel writes a newline in a path as the four bytes "\012"; so does a name that holds
// those four bytes itself, which only the mapping's own link can tell apart.
bool HasEscapedNewline(std::string_view path);
std::string DecodeMapsPath(std::string_view path);

// The suffix the kernel appends to the path of a file that was deleted, or replaced by a
// rename, since it was opened.
constexpr std::string_view kDeletedSuffix = " (deleted)";
