// libFuzzer target: any bytes as a request to the privileged helper must be taken apart or
// refused without a fault, and a request taken apart is exactly what the window would have
// written for it (nothing left over, nothing read beyond it). The same bytes as an answer
// about processes, and as a snapshot's answer cut into parts (of a size the first byte
// chooses), must be read or refused without a fault or an allocation the bytes do not pay for.
#include "platform/linux/HelperProtocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Rewritten(const HELPERREQUEST& request) {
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
        return HelperMappedIdentityRequest(request.dwProcessId, request.mapping.ullMapStart,
                                           request.mapping.ullMapEnd);
    case HELPER_FILE_IDENTITY:
        return HelperFileIdentityRequest(request.dwProcessId, request.path);
    default:
        std::abort(); // no other verb is ever taken
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    HELPERREQUEST request;
    if (ParseHelperRequest(bytes, request)) {
        if (Rewritten(request) != bytes)
            std::abort();
        if (!request.path.empty() &&
            (request.path.data() < bytes.data() ||
             request.path.data() + request.path.size() > bytes.data() + bytes.size()))
            std::abort();
    }
    const auto check = [](const PROCESSFILES& process) {
        for (const PROCESSFILES::File& file : process.files)
            if (file.offset + file.length > process.paths.size())
                std::abort();
    };
    CHelperReader reader(bytes);
    PROCESSFILES process;
    while (ReadProcessFiles(reader, process))
        check(process);

    if (bytes.empty())
        return 0;
    const std::size_t partSize = static_cast<std::uint8_t>(bytes.front()) + 1;
    std::string_view answer = bytes.substr(1);
    CHelperSnapshotReader snapshot;
    const auto more = [&] {
        const std::string_view part = answer.substr(0, partSize);
        answer.remove_prefix(part.size());
        return snapshot.Add(part, answer.empty());
    };
    BOOL bListed = FALSE;
    std::vector<DWORD> ids;
    CHelperSnapshotReader::Step step;
    while ((step = snapshot.ReadIds(bListed, ids)) == CHelperSnapshotReader::HELPER_WANT_PART)
        if (!more())
            return 0;
    if (step != CHelperSnapshotReader::HELPER_READ)
        return 0;
    std::size_t nRead = 0;
    for (;;) {
        step = snapshot.ReadProcess(process);
        if (step == CHelperSnapshotReader::HELPER_WANT_PART) {
            if (!more())
                return 0;
        } else if (step == CHelperSnapshotReader::HELPER_READ) {
            check(process);
            // Each process is the id's that the head gave it, and no more than they.
            if (nRead >= ids.size() || process.dwProcessId != ids[nRead++])
                std::abort();
        } else {
            if (step == CHelperSnapshotReader::HELPER_FINISHED && nRead != ids.size())
                std::abort();
            return 0;
        }
    }
}
