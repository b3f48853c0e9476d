// libFuzzer target: any bytes as a maps line must parse or be refused without a fault, and a
// parsed path must lie inside the line. The same bytes as a file, read line by line, must come
// back whole, however their lines fall across the reader's reads.
#include "platform/linux/ProcMaps.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void CheckLine(std::string_view line) {
    MapsLine entry;
    if (ParseMapsLine(line, entry)) {
        if (entry.path.data() < line.data() ||
            entry.path.data() + entry.path.size() > line.data() + line.size())
            std::abort();
        const std::string decoded = DecodeMapsPath(entry.path);
        if (decoded.size() > entry.path.size())
            std::abort();
        if (IsKernelSharedMemoryPath(entry.path) && IsLoadedFilePath(entry.path))
            std::abort(); // shared memory is never a loaded file
        if (entry.executable && !IsExecutableLine(line))
            std::abort(); // the quick test must never drop a line the parser takes
    }
}

void CheckLineReader(std::string_view text) {
    const int fd = memfd_create("maps", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        std::abort();
    LineReader reader;
    if (!reader.Open(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd)).c_str()))
        std::abort();
    close(fd);
    std::string joined;
    std::size_t longest = 0;
    for (std::string_view line; reader.Next(line);) {
        joined.append(line).push_back('\n');
        longest = std::max(longest, line.size() + 1);
    }
    if (reader.Failed())
        std::abort();
    // A last line without its newline comes back all the same.
    if (!text.empty() && text.back() != '\n')
        joined.pop_back();
    if (joined != text)
        std::abort();
    if (reader.Capacity() >
        std::max(LineReader::kReadSize, 2 * (longest + LineReader::kReadSize / 4)))
        std::abort(); // the buffer follows the longest line, never the file
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckLine(bytes);
    // Inputs are short: half of them are repeated over more than one read of the reader.
    std::string text(bytes);
    while (size > 0 && data[0] % 2 == 0 && text.size() < 3 * LineReader::kReadSize / 2)
        text.append(bytes);
    CheckLineReader(text);
    return 0;
}
