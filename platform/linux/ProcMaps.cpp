#include "platform/linux/ProcMaps.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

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
    return from < to && result.ec == std::errc() && result.ptr == last;
}

// "start-end", both in hexadecimal.
bool ParseRange(std::string_view line, std::size_t to, MapsLine& out) {
    const std::size_t dash = line.find('-');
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

bool ParseMapsLine(std::string_view line, MapsLine& out) {
    std::size_t i = 0;
    if (!SkipField(line, i) || !ParseRange(line, FieldEnd(line, 0), out)) // address range
        return false;
    const std::size_t perms = i;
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
    out.path = line.substr(i);
    return true;
}

bool IsExecutableLine(std::string_view line) {
    std::size_t i = 0;
    return SkipField(line, i) && i + 2 < line.size() && line[i + 2] == 'x';
}

bool IsLoadedFilePath(std::string_view path) {
    return path.starts_with('/') && !IsKernelSharedMemoryPath(path);
}

bool IsMemoryFilePath(std::string_view path) { return path.starts_with("/memfd:"); }

bool IsDeletedFilePath(std::string_view path) {
    return path.ends_with(kDeletedSuffix) && !IsMemoryFilePath(path) &&
           !IsKernelSharedMemoryPath(path);
}

bool IsKernelSharedMemoryPath(std::string_view path) {
    if (!path.ends_with(kDeletedSuffix))
        return false;
    const std::string_view name = path.substr(0, path.size() - kDeletedSuffix.size());
    if (name == "/dev/zero" || name == "/anon_hugepage")
        return true;
    // The segment's key, as "%08x" prints it.
    constexpr std::string_view kSysV = "/SYSV";
    return name.size() == kSysV.size() + 8 && name.starts_with(kSysV) &&
           name.find_first_not_of("0123456789abcdef", kSysV.size()) == std::string_view::npos;
}

bool HasEscapedNewline(std::string_view path) {
    return path.find("\\012") != std::string_view::npos;
}

std::string DecodeMapsPath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path.compare(i, 4, "\\012") == 0) {
            out += '\n';
            i += 3;
        } else {
            out += path[i];
        }
    }
    return out;
}

LineReader::~LineReader() {
    if (m_fd >= 0)
        close(m_fd);
}

bool LineReader::Open(int dirfd, const char* name) {
    if (m_fd >= 0)
        close(m_fd);
    m_fd = openat(dirfd, name, O_RDONLY | O_CLOEXEC);
    m_begin = m_end = 0;
    m_atEnd = m_failed = false;
    return m_fd >= 0;
}

bool LineReader::Next(std::string_view& line) {
    for (std::size_t from = m_begin;;) {
        const char* newline =
            from < m_end
                ? static_cast<const char*>(std::memchr(m_buffer + from, '\n', m_end - from))
                : nullptr;
        if (newline) {
            const std::size_t end = static_cast<std::size_t>(newline - m_buffer);
            line = std::string_view(m_buffer + m_begin, end - m_begin);
            m_begin = end + 1;
            return true;
        }
        from = m_end - m_begin; // where the search goes on once Fill has moved the rest
        if (!Fill()) {
            if (m_failed || m_begin == m_end)
                return false;
            line = std::string_view(m_buffer + m_begin, m_end - m_begin); // no newline
            m_begin = m_end;
            return true;
        }
    }
}

// Moves the unfinished line to the front and reads after it; false at the end or on failure.
bool LineReader::Fill() {
    if (m_fd < 0 || m_atEnd || m_failed)
        return false;
    const std::size_t kept = m_end - m_begin;
    if (kept + kReadSize / 4 > m_capacity) {
        // A line too long for the buffer: the only growth, doubled until the line fits.
        std::unique_ptr<char[]> grown(new char[m_capacity * 2]);
        std::memcpy(grown.get(), m_buffer + m_begin, kept);
        m_grown = std::move(grown);
        m_buffer = m_grown.get();
        m_capacity *= 2;
    } else if (m_begin > 0 && kept > 0) {
        std::memmove(m_buffer, m_buffer + m_begin, kept);
    }
    m_begin = 0;
    m_end = kept;
    for (;;) {
        const ssize_t n = read(m_fd, m_buffer + m_end, m_capacity - m_end);
        if (n > 0) {
            m_end += static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) {
            m_atEnd = true;
            return false;
        }
        if (errno != EINTR) {
            m_failed = true;
            return false;
        }
    }
}
