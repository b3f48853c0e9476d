// libFuzzer target: any bytes as a maps line must parse or be refused without a fault, and a
// parsed path must lie inside the line.
#include "platform/ProcMaps.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    MapsLine entry;
    if (ParseMapsLine(line, entry)) {
        if (entry.path.data() < line.data() ||
            entry.path.data() + entry.path.size() > line.data() + line.size())
            std::abort();
        const std::string decoded = DecodeMapsPath(entry.path);
        if (decoded.size() > entry.path.size())
            std::abort();
        (void)IsLoadedFilePath(entry.path);
        if (entry.executable && !IsExecutableLine(line))
            std::abort(); // the quick test must never drop a line the parser takes
    }
    return 0;
}
