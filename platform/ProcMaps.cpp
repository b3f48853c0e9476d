/*
 * Turns the text of a process's maps file into fields, and reads that text in the first place.
 * EnumProcessModules fills a buffer with ReadWholeFile, drops lines with the cheap
 * IsExecutableLine and gives the others to ParseMapsLine. The path that comes out is a view into
 * the buffer, so it is good only until the buffer is filled again or grows. Paths with an escaped
 * newline go through DecodeMapsPath when the mapping's link can't be read.
 */
#include "platform/ProcMaps.h"

#include <cerrno>
#include <charconv>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Moves past one field and the spaces after it; false when the line ends first. find() is
// memchr underneath, which matters: every line of every process passes through here.
bool SkipField(std::string_view line, std::size_t& i) {
    const std::size_t end = line.find(' ', i);
    if (end == std::string_view::npos || end == i)
        return false;
    i = line.find_first_not_of(' ', end);
    if (i == std::string_view::npos)
        i = line.size();
    return true;
}

// A whole field [from, to) as a number in `base`.
template <class T>
bool ParseNumber(std::string_view line, std::size_t from, std::size_t to, int base, T& value) {
    const char* first = line.data() + from;
    const char* last = line.data() + to;
    const auto result = std::from_chars(first, last, value, base);
    // from_chars stops at the first character that is no digit, so "12g" parses as 12; only
    // reaching `last` proves the whole field was a number.
    return from < to && result.ec == std::errc() && result.ptr == last;
}

// "start-end", both in hexadecimal.
bool ParseRange(std::string_view line, std::size_t to, MapsLine& out) {
    const std::size_t dash = line.find('-');
    // npos is the largest size_t, so this one test rejects both a missing dash and one in a later
    // field.
    return dash < to && ParseNumber(line, 0, dash, 16, out.start) &&
           ParseNumber(line, dash + 1, to, 16, out.end);
}

// "major:minor", both in hexadecimal.
bool ParseDevice(std::string_view line, std::size_t from, std::size_t to, MapsLine& out) {
    const std::size_t colon = line.find(':', from);
    return colon < to && ParseNumber(line, from, colon, 16, out.major) &&
           ParseNumber(line, colon + 1, to, 16, out.minor);
}

std::size_t FieldEnd(std::string_view line, std::size_t i) {
    const std::size_t end = line.find(' ', i);
    return end == std::string_view::npos ? line.size() : end;
}

} // namespace

// Fields go into `out` as they are parsed: after false it may hold part of the line.
bool ParseMapsLine(std::string_view line, MapsLine& out) {
    std::size_t i = 0;
    if (!SkipField(line, i) || !ParseRange(line, FieldEnd(line, 0), out)) // address range
        return false;
    const std::size_t perms = i;
    // The difference counts the spaces after the field too; at least four keeps perms + 2 inside
    // the line.
    if (!SkipField(line, i) || i - perms < 4)
        return false;
    out.executable = line[perms + 2] == 'x';
    if (!SkipField(line, i)) // offset
        return false;
    const std::size_t device = i;
    if (!SkipField(line, i) || !ParseDevice(line, device, FieldEnd(line, device), out))
        return false;
    // The inode may be the last field of the line.
    const std::size_t inode = i;
    const std::size_t inodeEnd = FieldEnd(line, inode);
    if (!ParseNumber(line, inode, inodeEnd, 10, out.inode))
        return false;
    i = inodeEnd;
    while (i < line.size() && line[i] == ' ')
        ++i;
    // Taken to the end of the line, since a path may hold spaces, as in "/tmp/a b (deleted)".
    out.path = line.substr(i);
    return true;
}

bool IsExecutableLine(std::string_view line) {
    std::size_t i = 0;
    return SkipField(line, i) && i + 2 < line.size() && line[i + 2] == 'x';
}

bool IsLoadedFilePath(std::string_view path) {
    // A memfd shows as "/memfd:name (deleted)", so the leading slash alone does not tell a file on
    // disk.
    return path.starts_with('/') && !path.starts_with("/memfd:");
}

bool HasEscapedNewline(std::string_view path) {
    return path.find("\\012") != std::string_view::npos;
}

std::string DecodeMapsPath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        // compare() clips the four characters at the end of the path, so a cut escape such as
        // "\01" is copied as it stands.
        if (path.compare(i, 4, "\\012") == 0) {
            out += '\n';
            // The loop's own step skips the fourth byte.
            i += 3;
        } else {
            out += path[i];
        }
    }
    return out;
}

bool ReadWholeFile(int dirfd, const char* name, std::vector<char>& buffer, std::size_t& length) {
    const int fd = openat(dirfd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (buffer.size() < 65536)
        buffer.resize(65536);
    length = 0;
    for (;;) {
        // Keeps room for each read: with none, read() would return 0 and pass for the end of the
        // file. A buffer of 65536 doubles once more than 61440 bytes are filled.
        if (buffer.size() - length < 4096)
            buffer.resize(buffer.size() * 2);
        const ssize_t n = read(fd, buffer.data() + length, buffer.size() - length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            close(fd);
            return false;
        }
        // A short read is not the end, as /proc hands out its text in pieces; only 0 is.
        if (n == 0)
            break;
        length += static_cast<std::size_t>(n);
    }
    close(fd);
    return true;
}
