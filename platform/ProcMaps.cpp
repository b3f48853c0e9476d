#include "platform/ProcMaps.h"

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

} // namespace

bool ParseMapsLine(std::string_view line, MapsLine& out) {
    std::size_t i = 0;
    if (!SkipField(line, i)) // address range
        return false;
    const std::size_t perms = i;
    if (!SkipField(line, i) || i - perms < 4)
        return false;
    out.executable = line[perms + 2] == 'x';
    // offset and device; the inode may be the last field of the line
    if (!SkipField(line, i) || !SkipField(line, i))
        return false;
    while (i < line.size() && line[i] != ' ')
        ++i;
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
    return path.starts_with('/') && !path.starts_with("/memfd:");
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
