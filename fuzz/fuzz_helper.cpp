// libFuzzer target: any bytes as a request to the privileged helper must be taken apart or
// refused without a fault, and a request taken apart is exactly what the window would have
// written for it (nothing left over, nothing read beyond it). The same bytes as an answer
// about processes must be read or refused without a fault or an allocation the bytes do not
// pay for.
#include "platform/HelperProtocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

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
    CHelperReader reader(bytes);
    PROCESSFILES process;
    while (ReadProcessFiles(reader, process)) {
        for (const PROCESSFILES::File& file : process.files)
            if (file.offset + file.length > process.paths.size())
                std::abort();
    }
    return 0;
}
